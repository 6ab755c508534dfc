/*
 * Holds a value inside a range, shows it through the anchors of a fill and a handle, and changes
 * it from presses and drags. A pointer position becomes a fraction of the track, which
 * set_normalized_value maps to the range and hands to set_value. That stores it through
 * SetValueWithoutNotify, which clamps and redraws, and then tells the listeners if the value
 * changed.
 */
#include "torvo/ui/slider.h"

#include <cmath>

#include "torvo/core/scene_object.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/rect_transform.h"
#include "ui_space.h"

namespace torvo {

void Slider::OnCreate() {
  RectTransform::Ensure(*object());
  UpdateVisuals();
}

float Slider::normalized_value() const {
  // An empty range would divide by zero, so it counts as 0.
  return max_value == min_value ? 0.0f : InverseLerp(min_value, max_value, value_);
}

void Slider::set_normalized_value(float n) { set_value(LerpUnclamped(min_value, max_value, Clamp01(n))); }

void Slider::SetValueWithoutNotify(float v) {
  if (std::isnan(v)) return;  // a script's 0/0 keeps the value it had
  // The range may run backwards, and std::clamp is undefined when its low bound exceeds its high
  // one.
  float lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
  value_ = std::clamp(v, lo, hi);
  UpdateVisuals();
}

void Slider::set_value(float v) {
  float before = value_;
  SetValueWithoutNotify(v);
  // Compared after clamping: at a maximum of 10, setting 12 stores 10 again and nobody is called.
  if (value_ == before) return;
  // Iterates over a copy so that a listener may change the list while it runs.
  auto listeners = listeners_;
  for (auto& fn : listeners)
    if (fn) fn(value_);
}

void Slider::set_fill_rect(const std::shared_ptr<RectTransform>& r) {
  fill_rect_ = r;
  UpdateVisuals();
}

void Slider::set_handle_rect(const std::shared_ptr<RectTransform>& r) {
  handle_rect_ = r;
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  const float n = normalized_value();
  const bool horizontal = direction == Direction::kLeftToRight || direction == Direction::kRightToLeft;
  const bool reversed = direction == Direction::kRightToLeft || direction == Direction::kTopToBottom;
  const int axis = horizontal ? 0 : 1;
  if (auto fill = fill_rect_.lock(); fill && !IsNull(fill)) {
    Vec2 lo = fill->anchor_min(), hi = fill->anchor_max();
    // At 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed; the other axis keeps its anchors.
    lo[axis] = reversed ? 1.0f - n : 0.0f;
    hi[axis] = reversed ? 1.0f : n;
    fill->set_anchor_min(lo);
    fill->set_anchor_max(hi);
  }
  if (auto handle = handle_rect_.lock(); handle && !IsNull(handle)) {
    Vec2 lo = handle->anchor_min(), hi = handle->anchor_max();
    lo[axis] = hi[axis] = reversed ? 1.0f - n : n;
    handle->set_anchor_min(lo);
    handle->set_anchor_max(hi);
  }
}

void Slider::SetFromPointer(const PointerEventData& e) {
  if (!interactable || !CanvasGroup::InteractableOf(*object())) return;
  // The fill's parent is the track the value runs along; without a fill, the slider itself.
  auto fill = fill_rect_.lock();
  SceneObject* track_object = fill && !IsNull(fill) && fill->object()->parent() ? fill->object()->parent() : object();
  auto track = RectTransform::Of(*track_object);
  auto canvas_root = object()->GetComponentInParent<Canvas>();
  if (!track || !canvas_root) return;
  Vec2 local = ui_space::FromCanvas(track_object->transform(), canvas_root->ScreenToCanvas(e.position));
  Rect r = track->rect();
  const bool horizontal = direction == Direction::kLeftToRight || direction == Direction::kRightToLeft;
  const bool reversed = direction == Direction::kRightToLeft || direction == Direction::kTopToBottom;
  // On a track from x = -100 with width 200, a local x of -50 gives 0.25, or 0.75 reversed. Drags
  // past the ends are clamped by set_normalized_value.
  float n = horizontal ? (r.width > 0 ? (local.x - r.x) / r.width : 0.0f) : (r.height > 0 ? (local.y - r.y) / r.height : 0.0f);
  set_normalized_value(reversed ? 1.0f - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) { SetFromPointer(e); }
void Slider::OnDrag(PointerEventData& e) { SetFromPointer(e); }

}  // namespace torvo
