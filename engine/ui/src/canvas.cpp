/*
 * Sizes canvases and converts points between screen pixels and canvas units. UpdateLayout on a
 * root canvas derives the scale factor from the screen size and stores it; a nested canvas copies
 * its root's factor. The conversions use the root's stored factor, so lay out the root first after
 * a screen or scale change. Canvas units have their origin at the screen centre.
 */
#include "torvo/ui/canvas.h"

#include <cmath>

#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"

namespace torvo {

void Canvas::OnCreate() { RectTransform::Ensure(*object()); }

bool Canvas::is_root() const {
  for (SceneObject* p = object() ? object()->parent() : nullptr; p; p = p->parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

// Each canvas met on the way up replaces the last, so the topmost wins; without one above, this
// canvas is its own root.
Canvas& Canvas::root_canvas() {
  Canvas* root = this;
  for (SceneObject* p = object() ? object()->parent() : nullptr; p; p = p->parent())
    if (auto c = p->GetComponent<Canvas>()) root = c.get();
  return *root;
}

int Canvas::effective_sorting_order() const {
  // With a root at 0 and an overriding canvas at 5 between, a plain inner canvas gets 5.
  if (override_sorting || is_root()) return sorting_order;
  for (SceneObject* p = object()->parent(); p; p = p->parent())
    if (auto c = p->GetComponent<Canvas>())
      if (c->override_sorting || c->is_root()) return c->sorting_order;
  return sorting_order;
}

Vec2 Canvas::ScreenToCanvas(Vec2 screen) const {
  const Canvas& root = const_cast<Canvas*>(this)->root_canvas();
  const Application& app = root.object()->world().application();
  Vec2 half{app.screen_width() * 0.5f, app.screen_height() * 0.5f};
  float s = root.scale_factor_ > 0.0f ? root.scale_factor_ : 1.0f;
  // With a 1920x1080 screen and factor 2, pixel (1160, 640) becomes (200, 100) / 2 = (100, 50).
  return (screen - half) / s;
}

Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  const Canvas& root = const_cast<Canvas*>(this)->root_canvas();
  const Application& app = root.object()->world().application();
  Vec2 half{app.screen_width() * 0.5f, app.screen_height() * 0.5f};
  return p * root.scale_factor_ + half;
}

void Canvas::UpdateLayout() {
  if (!object()) return;
  auto rt = RectTransform::Ensure(*object());
  if (is_root()) {
    const Application& app = world().application();
    float w = static_cast<float>(std::max(app.screen_width(), 1));
    float h = static_cast<float>(std::max(app.screen_height(), 1));
    float s = constant_scale_factor;
    if (scale_mode == ScaleMode::kScaleWithScreenSize && reference_resolution.x > 0 && reference_resolution.y > 0) {
      float m = Clamp01(match_width_or_height);
      float lw = std::log2(w / reference_resolution.x), lh = std::log2(h / reference_resolution.y);
      // Blending logarithms lets opposite ratios cancel: twice the reference width and half its
      // height at match 0.5 give 2^0 = 1.
      s = std::pow(2.0f, LerpUnclamped(lw, lh, m));
    }
    // The negated test also catches NaN.
    if (!(s > 0.0f)) s = 1.0f;
    scale_factor_ = s;
    // Equal anchors span nothing, so the size delta alone is the canvas size.
    if (rt->anchor_min() != Vec2(0.0f)) rt->set_anchor_min({0.0f, 0.0f});
    if (rt->anchor_max() != Vec2(0.0f)) rt->set_anchor_max({0.0f, 0.0f});
    if (rt->pivot() != Vec2(0.5f)) rt->set_pivot({0.5f, 0.5f});
    Vec2 size{w / s, h / s};
    if (rt->size_delta() != size) rt->set_size_delta(size);
    if (render_mode == RenderMode::kScreenSpaceOverlay) {
      // World space becomes screen pixels; the canvas is placed in world terms so that a plain
      // parent above it changes nothing.
      Transform& t = transform();
      Vec3 centre{w * 0.5f, h * 0.5f, 0.0f};
      if (t.rotation() != kIdentityQuat) t.set_rotation(kIdentityQuat);
      Vec3 parent_scale = t.parent() ? t.parent()->lossy_scale() : Vec3(1.0f);
      // Dividing by the parent's scale cancels it: s = 1.5 under a parent scaled by 2 gives 0.75.
      Vec3 local_scale{s / parent_scale.x, s / parent_scale.y, 1.0f / parent_scale.z};
      if (t.local_scale() != local_scale) t.set_local_scale(local_scale);
      if (glm::length(t.position() - centre) > 1e-4f) t.set_position(centre);
    }
  } else {
    // Takes what the root last stored, so the root must be laid out before its nested canvases.
    scale_factor_ = root_canvas().scale_factor_;
  }
  rt->ApplyTree();
}

std::vector<std::shared_ptr<Graphic>> Canvas::CollectGraphics() const {
  std::vector<std::shared_ptr<Graphic>> out;
  if (!object()) return out;
  for (auto& g : object()->GetComponentsInChildren<Graphic>())
    if (g->is_active_and_enabled()) out.push_back(std::move(g));
  return out;
}

}  // namespace torvo
