#pragma once
// Canvas groups: alpha, interactivity and ray-cast blocking for an element and everything below
// it. Groups combine down the hierarchy (alphas multiply, the flags must all be true) until a
// group with ignore_parent_groups, which stops the walk up.

#include <memory>

#include "torvo/core/component.h"

namespace torvo {

class CanvasGroup final : public Component {
 public:
  const char* type_name() const override { return "CanvasGroup"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  float alpha() const { return alpha_; }
  /// Clamped to 0..1; NaN counts as 0.
  void set_alpha(float a);
  bool interactable = true;
  /// False lets ray casts pass through every graphic below.
  bool blocks_raycasts = true;
  bool ignore_parent_groups = false;

  /// The combined group alpha over `object` (1 without groups). Disabled groups count as absent.
  static float AlphaOf(const SceneObject& object);
  static bool InteractableOf(const SceneObject& object);
  static bool BlocksRaycastsOf(const SceneObject& object);

 private:
  float alpha_ = 1.0f;
};

}  // namespace torvo
