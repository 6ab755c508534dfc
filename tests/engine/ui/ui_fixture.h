#pragma once
// A screen of 800 x 600 pixels with one overlay canvas (scale 1) and an event system.

#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"

namespace torvo::testing {

class UiTest : public WorldTest {
 protected:
  UiTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<EventSystem>();
    Step();
  }

  /// An image centred at `centre` (canvas units from the canvas centre) of the given size.
  std::shared_ptr<Image> AddImage(const std::string& name, SceneObject* parent, Vec2 centre, Vec2 size) {
    auto o = world_->CreateObject(name, parent ? parent : canvas_->object());
    auto img = o->AddComponent<Image>();
    auto rt = RectTransform::Of(*o);
    rt->set_size_delta(size);
    rt->set_anchored_position(centre);
    return img;
  }
  /// Screen pixel of a canvas point (canvas centre is the screen centre).
  static Vec2 Screen(Vec2 canvas_point) { return canvas_point + Vec2(400.0f, 300.0f); }

  std::shared_ptr<Canvas> canvas_;
  std::shared_ptr<EventSystem> events_;
};

}  // namespace torvo::testing
