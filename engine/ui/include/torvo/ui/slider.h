#pragma once
// A slider: a value between min_value and max_value shown by a fill rectangle (stretched by its
// anchors along the slider's direction) and an optional handle; pressing or dragging on it sets
// the value from the pointer while it is interactable.

#include <functional>
#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/ui/event_system.h"

namespace torvo {

class RectTransform;

class Slider final : public Component, public PointerDownHandler, public DragHandler {
 public:
  enum class Direction { kLeftToRight, kRightToLeft, kBottomToTop, kTopToBottom };

  const char* type_name() const override { return "Slider"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  void OnCreate() override;

  float value() const { return value_; }
  /// Clamped to min..max (NaN is ignored); listeners run only when the value changes.
  void set_value(float v);
  /// Sets the value without calling the listeners.
  void SetValueWithoutNotify(float v);
  /// 0..1 across the range.
  float normalized_value() const;
  void set_normalized_value(float n);
  float min_value = 0.0f;
  float max_value = 1.0f;
  Direction direction = Direction::kLeftToRight;
  bool interactable = true;

  void set_fill_rect(const std::shared_ptr<RectTransform>& r);
  std::shared_ptr<RectTransform> fill_rect() const { return fill_rect_.lock(); }
  void set_handle_rect(const std::shared_ptr<RectTransform>& r);

  /// Called with the new value after every change.
  void AddListener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 private:
  void UpdateVisuals();
  void SetFromPointer(const PointerEventData& e);

  float value_ = 0.0f;
  std::weak_ptr<RectTransform> fill_rect_;
  std::weak_ptr<RectTransform> handle_rect_;
  std::vector<std::function<void(float)>> listeners_;
};

}  // namespace torvo
