/*
 * Registers the gameplay components with torvo::ComponentRegistry, each under one name that is
 * also its script path, after the physics components.
 */
#include "gameplay/register_gameplay_components.h"

#include "gameplay/destructable.h"
#include "gameplay/destructor.h"
#include "gameplay/ragdoll.h"
#include "gameplay/table_destruction.h"
#include "gameplay/table_physical.h"
#include "gameplay/table_trigger.h"
#include "torvo/assets/component_registry.h"
#include "torvo/physics/physics_components.h"

namespace {

using torvo::ComponentRegistry;

void RegisterAll() {
  torvo::RegisterPhysicsComponents();
  ComponentRegistry::Register<Destructable>("Destructable").ScriptPath("Destructable");
  ComponentRegistry::Register<Destructor>("Destructor")
      .ScriptPath("Destructor")
      .Field("explosionForce", &Destructor::explosionForce)
      .Field("explosionRadius", &Destructor::explosionRadius);
  // The collider and body lists get no Field, because OnCreate fills them from the hierarchy.
  ComponentRegistry::Register<Ragdoll>("Ragdoll")
      .ScriptPath("Ragdoll")
      .Field("force", &Ragdoll::force)
      .Field("up", &Ragdoll::up);
  ComponentRegistry::Register<TableDestruction>("TableDestruction").ScriptPath("TableDestruction");
  ComponentRegistry::Register<TableTrigger>("TableTrigger").ScriptPath("TableTrigger");
  ComponentRegistry::Register<TablePhysical>("TablePhysical").ScriptPath("TablePhysical").Field("Tag", &TablePhysical::Tag);
}

}  // namespace

void RegisterGameplayComponents() {
  // The initialiser of a function-local static runs only on the first call, so later calls
  // register nothing again; the comma expression runs RegisterAll and yields true.
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}
