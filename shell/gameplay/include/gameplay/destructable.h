#pragma once
// Destructable: an object that stands whole, seen by the physics only through its own trigger
// colliders, with its pieces (colliders below it with a body) frozen and switched off; damage
// breaks it into those pieces and pushes them. The set-up happens when the component is created,
// so damage in the same frame is kept. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {
class Collider;
class SkinnedMeshRenderer;
}  // namespace torvo

class Destructable final : public torvo::Component {
 public:
  const char* type_name() const override { return "Destructable"; }

  /// The colliders on the object itself, all made triggers.
  std::vector<std::shared_ptr<torvo::Collider>> triggers;
  /// The pieces: every other collider of the hierarchy with a body on it or above it.
  std::vector<std::shared_ptr<torvo::Collider>> destrbs;
  /// The first skinned mesh renderer of the hierarchy, or null.
  std::shared_ptr<torvo::SkinnedMeshRenderer> skinnedMeshRenderer;

  /// Breaks the object: the pieces are switched on, let loose and pushed by an explosion of
  /// `force` newtons at `pos` falling off to `radius` metres; the triggers are switched off. A
  /// second call pushes the pieces again.
  void ApplyDamage(float force, const torvo::Vec3& pos, float radius);

  void OnCreate() override;
};
