// Destructable, Destruction, Ragdoll, TableDestruction, TableTrigger and TablePhysical for the
// scripts; their fields come from their descriptions.
#include "bind_gameplay.h"

#include <memory>
#include <optional>

#include "gameplay/destructable.h"
#include "gameplay/destruction.h"
#include "gameplay/ragdoll.h"
#include "gameplay/register_gameplay_components.h"
#include "gameplay/table_destruction.h"
#include "gameplay/table_physical.h"
#include "gameplay/table_trigger.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/physics_components.h"

using torvo::lua::ClassBinder;
using torvo::Vec3;

namespace {

// What scripts assign to EnterEvent / ExitEvent, and read back.
using ScriptEvent = std::function<void(std::shared_ptr<TablePhysical>)>;

// Wraps a copy of the event, so a function a script has read keeps calling the old handler after
// the event is reassigned. The wrapper itself is never empty: reading an unset event gives a
// function that does nothing when called.
ScriptEvent ToScript(const EventUtils::EventPhysical& e) {
  return [e](std::shared_ptr<TablePhysical> p) {
    // The emptiness test is needed because calling an empty std::function throws
    // std::bad_function_call.
    if (e) e(p);
  };
}
// The reverse of ToScript. An empty script function still becomes a non-empty event that does
// nothing, so C++ code cannot tell a cleared event from a set one by testing it. Reading an event
// and assigning it back adds one wrapper in each direction.
EventUtils::EventPhysical FromScript(ScriptEvent e) {
  return [e = std::move(e)](const std::shared_ptr<TablePhysical>& p) {
    if (e) e(p);
  };
}

}  // namespace

void BindGameplay(torvo::lua::State& s) {
  // Must precede BindPhysics, which builds the script classes from the descriptions registered
  // here; the binders below then add operations to those classes.
  RegisterGameplayComponents();
  torvo::BindPhysics(s);  // also makes the classes of the gameplay descriptions
  ClassBinder<Destructable>(s, "Destructable").Function("ApplyDamage", &Destructable::ApplyDamage);
  struct DestructionTable {};
  // The three ApplyDamage overloads differ in argument count: 3 for position, radius and force, 6
  // for the form with x, y and z, and 5 for the one with radius and angle. A new overload with one
  // of these counts would have to be told apart by argument types. DestructionTable is an empty
  // type that only carries the statics.
  ClassBinder<DestructionTable>(s, "Destruction")
      .StaticFunction("ApplyDamage", [](const Vec3& p, float radius, float force) { Destruction::ApplyDamage(p, radius, force); })
      .StaticFunction("ApplyDamage", [](const Vec3& p, const torvo::Quat& q, float x, float y, float z, float force) {
        Destruction::ApplyDamage(p, q, x, y, z, force);
      })
      .StaticFunction("ApplyDamage", [](const Vec3& p, const torvo::Quat& q, float radius, float angle, float force) {
        Destruction::ApplyDamage(p, q, radius, angle, force);
      })
      .StaticProperty("destructableMask", [] { return torvo::lua::Mask{Destruction::destructableMask}; });
  ClassBinder<Ragdoll>(s, "Ragdoll")
      .Function("EnablePhysics", &Ragdoll::EnablePhysics)
      .Function("ApplyForce", &Ragdoll::ApplyForce)
      .Function("Stop", &Ragdoll::Stop);
  ClassBinder<TableDestruction>(s, "TableDestruction")
      .Function("Radius", &TableDestruction::Radius)
      .Function("Rect", &TableDestruction::Rect)
      .Function("Sector", &TableDestruction::Sector)
      .Function("Move", &TableDestruction::Move)
      .Function("Destroy", &TableDestruction::Destroy);
  ClassBinder<TableTrigger>(s, "TableTrigger")
      // Written by the scripts; reads give the sphere's radius, or nil before one is made.
      .Property("Radius",
                [](TableTrigger& t) {
                  return t._sphereCollider ? std::optional<float>(t._sphereCollider->radius()) : std::nullopt;
                },
                [](TableTrigger& t, float radius) { t.set_Radius(radius); })
      .Function("Rect", &TableTrigger::Rect)
      .Function("Destroy", &TableTrigger::Destroy)
      .Property("EnterEvent", [](TableTrigger& t) { return ToScript(t.EnterEvent); },
                [](TableTrigger& t, ScriptEvent e) { t.EnterEvent = FromScript(std::move(e)); })
      .Property("ExitEvent", [](TableTrigger& t) { return ToScript(t.ExitEvent); },
                [](TableTrigger& t, ScriptEvent e) { t.ExitEvent = FromScript(std::move(e)); });
  // Table holds a reference to a Lua value, so scripts read back the same table they assigned and
  // not a copy of its contents.
  ClassBinder<TablePhysical>(s, "TablePhysical")
      .Property("Table", [](TablePhysical& p) { return p.Table; },
                [](TablePhysical& p, torvo::lua::Ref table) { p.Table = std::move(table); });
}
