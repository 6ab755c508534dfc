#pragma once
// SpinWithMouse: dragging over the element turns a target (a character preview) about its
// parent's up axis, half a degree per pixel of horizontal drag times Speed, and reports each
// drag delta to the scripts' CallBack. Main thread.

#include <memory>

#include "launch/event_utils.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/transform.h"
#include "torvo/ui/event_system.h"

class SpinWithMouse final : public torvo::Component, public torvo::DragHandler {
 public:
  const char* type_name() const override { return "SpinWithMouse"; }

  float Speed = 0.7f;
  /// False: drags are ignored.
  bool Active = true;
  /// Receives the drag delta (pixels) of every drag while Active, target or not.
  EventUtils::EventWithVector2 CallBack;

  /// The transform that turns; null turns nothing.
  void SetTarget(const std::shared_ptr<torvo::Transform>& target) { _target = target; }
  std::shared_ptr<torvo::Transform> target() const { return _target.Get(); }

  void OnDrag(torvo::PointerEventData& e) override;

 private:
  torvo::Handle<torvo::Transform> _target;
};
