/*
 * Registers the render and effects component types, then gives Lua scripts the particle system and
 * the weapon trails. Registration comes first, then BindComponents handles the registered types as
 * a batch, and the bindings written out by hand follow. One template supplies the trail operations
 * to the base and to both concrete kinds, so an operation added there reaches all three classes.
 */
#include "bindings/bind_effects.h"

#include "graphics/effects/procedural_simple.h"
#include "graphics/effects/procedural_simple_new.h"
#include "graphics/effects/register_effects_components.h"
#include "torvo/anim/particle_system.h"
#include "torvo/render/render_components.h"

namespace Vantrel {

using torvo::lua::ClassBinder;
namespace {

// The operations scripts call on any trail, on the base and on both kinds.
template <class T>
void BindTrailOperations(torvo::lua::State& s, const char* path) {
  ClassBinder<T>(s, path)
      .Function("SetHostInfo", [](T& t, std::shared_ptr<torvo::Transform> root, std::shared_ptr<torvo::Animation> animation) {
        // Both pointers arrive by value, so moving them passes on this call's own references
        // instead of making further copies.
        t.SetHostInfo(std::move(root), std::move(animation));
      })
      .Function("StartTrail", [](T& t) { t.StartTrail(); })
      .Function("EndTrail", [](T& t) { t.EndTrail(); })
      .Function("ClearTrail", [](T& t) { t.ClearTrail(); })
      .Property("IsUpdating", [](const T& t) { return t.IsUpdating(); });
}

}  // namespace

void BindEffects(torvo::lua::State& s) {
  torvo::RegisterRenderComponents();
  RegisterEffectsComponents();
  // Has to follow both registrations: a component type registered after this call would not be
  // there for it to bind.
  torvo::lua::BindComponents(s);

  using torvo::ParticleSystem;
  ClassBinder<ParticleSystem>(s, "Torvo.ParticleSystem")
      .Function("Play", &ParticleSystem::Play)
      .Function("Pause", &ParticleSystem::Pause)
      .Function("Stop", &ParticleSystem::Stop)
      .Function("Clear", &ParticleSystem::Clear)
      .Function("Emit", &ParticleSystem::Emit)
      .Function("Simulate", &ParticleSystem::Simulate)
      .Property("isPlaying", &ParticleSystem::is_playing)
      .Property("isPaused", &ParticleSystem::is_paused)
      .Property("isStopped", &ParticleSystem::is_stopped)
      .Property("particleCount", &ParticleSystem::particle_count)
      .Property("time", &ParticleSystem::time);

  using WeaponTrail::WeaponTrailBase;
  ClassBinder<WeaponTrailBase>(s, "Vantrel.WeaponTrail.WeaponTrailBase")
      .Base<torvo::Component>()
      .Field("_time", &WeaponTrailBase::_time);
  // Opens the same path as the binder just above, so the operations join _time on one class. A
  // path may therefore be bound in several steps, each adding members.
  BindTrailOperations<WeaponTrailBase>(s, "Vantrel.WeaponTrail.WeaponTrailBase");
  BindTrailOperations<WeaponTrail::ProceduralSimpleNew>(s, "Vantrel.WeaponTrail.ProceduralSimpleNew");
  BindTrailOperations<WeaponTrail::ProceduralSimple>(s, "Vantrel.WeaponTrail.ProceduralSimple");
}

}  // namespace Vantrel
