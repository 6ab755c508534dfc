/*
 * Builds a trigger volume on demand and forwards contacts with tagged objects to the callbacks.
 * The first accepted set_Radius or Rect call fixes the shape and adds the collider and body; later
 * calls of the same kind only resize it. Destroy just sets a flag, which silences Report at once
 * and lets Finish remove the object from whichever hook runs first.
 */
#include "gameplay/table_trigger.h"

#include <cmath>
#include <string>

#include "gameplay/table_physical.h"
#include "launch/l.h"
#include "torvo/core/world.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/rigidbody.h"

namespace {
bool Usable(float v) { return std::isfinite(v) && v > 0.0f; }
}  // namespace

void TableTrigger::OnCreate() {
  const int layer = world().layers().NameToLayer("Trigger");
  if (layer < 0) {
    L::LogError("TableTrigger: the package names no layer \"Trigger\"; '" + object()->name() + "' stays on layer " +
                std::to_string(object()->layer()));
    return;
  }
  object()->set_layer(layer);
}

void TableTrigger::AddBody() {
  auto body = object()->GetComponent<torvo::Rigidbody>();
  // A body already on the object is reused, and its gravity and kinematic settings are overwritten
  // below.
  if (!body) body = object()->AddComponent<torvo::Rigidbody>();
  body->set_use_gravity(false);
  body->set_is_kinematic(false);
}

void TableTrigger::set_Radius(float radius) {
  if (_boxCollider) return;
  if (!Usable(radius)) {
    L::LogError("TableTrigger.Radius: " + std::to_string(radius) + " is not a finite positive radius; ignored");
    return;
  }
  if (!_sphereCollider) {
    _sphereCollider = object()->AddComponent<torvo::SphereCollider>();
    _sphereCollider->set_is_trigger(true);
    AddBody();
  }
  _sphereCollider->set_radius(radius);
}

void TableTrigger::Rect(float x, float y, float z) {
  if (_sphereCollider) return;
  // Checked before anything is added, so a refused first call leaves no collider behind and either
  // shape can still be chosen.
  if (!Usable(x) || !Usable(y) || !Usable(z)) {
    L::LogError("TableTrigger.Rect: (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
                ") is not a finite positive size; ignored");
    return;
  }
  if (!_boxCollider) {
    _boxCollider = object()->AddComponent<torvo::BoxCollider>();
    _boxCollider->set_is_trigger(true);
    AddBody();
  }
  _boxCollider->set_size({x, y, z});
}

void TableTrigger::Destroy() { _isDestroy = true; }

void TableTrigger::Finish() {
  // Both hooks can run in one frame, so finished_ keeps the object from being handed to the world
  // for destruction twice.
  if (!_isDestroy || finished_) return;
  finished_ = true;
  world().Destroy(SharedFrom(object()));
}

void TableTrigger::OnPhysicsStep() { Finish(); }
// At time scale 0 no physics step comes: the frame's end finishes the job instead.
void TableTrigger::OnLateUpdate() { Finish(); }

void TableTrigger::Report(torvo::Collider& other, const EventUtils::EventPhysical& event) {
  if (_isDestroy || !other.object() || !event) return;
  // The tag must sit on the collider's own object; contacts with untagged objects are dropped
  // without a message.
  if (auto tag = other.object()->GetComponent<TablePhysical>()) event(tag);
}

void TableTrigger::OnTriggerEnter(torvo::Collider& other) { Report(other, EnterEvent); }
void TableTrigger::OnTriggerExit(torvo::Collider& other) { Report(other, ExitEvent); }
