#include "gameplay/destructable.h"

#include "torvo/core/scene_object.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/rigidbody.h"
#include "torvo/render/renderer.h"

using torvo::Collider;
using torvo::Rigidbody;

// Runs while the tree may still be switched off (documents build it whole before activating
// it), so the lookups include inactive objects and take the body from the hierarchy itself.
void Destructable::OnCreate() {
  triggers.clear();
  destrbs.clear();
  for (const auto& c : object()->GetComponents<Collider>()) {
    c->set_is_trigger(true);
    triggers.push_back(c);
  }
  for (const auto& c : object()->GetComponentsInChildren<Collider>(true)) {
    if (c->is_trigger()) continue;
    auto body = c->object()->GetComponentInParent<Rigidbody>();
    if (!body) continue;
    body->set_is_kinematic(true);
    c->set_enabled(false);
    destrbs.push_back(c);
  }
  skinnedMeshRenderer = object()->GetComponentInChildren<torvo::SkinnedMeshRenderer>(true);
}

void Destructable::ApplyDamage(float force, const torvo::Vec3& pos, float radius) {
  for (const auto& piece : destrbs) {
    if (torvo::IsNull(piece)) continue;
    piece->set_enabled(true);
    if (auto body = piece->object()->GetComponentInParent<Rigidbody>()) {
      body->set_is_kinematic(false);
      body->AddExplosionForce(force, pos, radius, 0.0f, torvo::ForceMode::kForce);
    }
  }
  for (const auto& t : triggers)
    if (!torvo::IsNull(t)) t->set_enabled(false);
  if (!torvo::IsNull(skinnedMeshRenderer)) skinnedMeshRenderer->update_when_offscreen = true;
}
