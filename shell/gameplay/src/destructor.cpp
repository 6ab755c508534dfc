/*
 * Turns a trigger contact into explosion damage centred on this object's current position.
 */
#include "gameplay/destructor.h"

#include "gameplay/destructable.h"
#include "torvo/core/scene_object.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/rigidbody.h"

void Destructor::OnCreate() {
  if (auto body = object()->GetComponent<torvo::Rigidbody>()) body->set_is_kinematic(true);
}

void Destructor::OnTriggerEnter(torvo::Collider& other) {
  if (!other.object()) return;
  // Only the collider's own object is searched, so touching a child collider does not reach a
  // Destructable on its parent.
  if (auto destructable = other.object()->GetComponent<Destructable>())
    destructable->ApplyDamage(explosionForce, transform().position(), explosionRadius);
}
