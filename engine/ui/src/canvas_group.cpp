/*
 * Combines the canvas groups on an object and its ancestors into one answer per query. Each query
 * starts from a neutral value, so an object under no group gets alpha 1 and true.
 */
#include "torvo/ui/canvas_group.h"

#include <cmath>

#include "torvo/core/scene_object.h"

namespace torvo {
namespace {

// Walks the groups that apply to `object`, nearest first, until one ignores its parents.
template <class Fn>
void ForEachGroup(const SceneObject& object, Fn fn) {
  for (const SceneObject* o = &object; o; o = o->parent()) {
    bool stop = false;
    for (const auto& g : o->GetComponents<CanvasGroup>()) {
      if (!g->is_active_and_enabled()) continue;
      fn(*g);
      // Takes effect only after this object's other groups have run; the ignoring group itself
      // still counts.
      stop = stop || g->ignore_parent_groups;
    }
    if (stop) return;
  }
}

}  // namespace

void CanvasGroup::set_alpha(float a) { alpha_ = std::isnan(a) ? 0.0f : Clamp01(a); }

float CanvasGroup::AlphaOf(const SceneObject& object) {
  float a = 1.0f;
  // Alphas multiply: 0.5 inside 0.5 gives 0.25.
  ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha_; });
  return a;
}

bool CanvasGroup::InteractableOf(const SceneObject& object) {
  bool on = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { on = on && g.interactable; });
  return on;
}

bool CanvasGroup::BlocksRaycastsOf(const SceneObject& object) {
  bool on = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { on = on && g.blocks_raycasts; });
  return on;
}

}  // namespace torvo
