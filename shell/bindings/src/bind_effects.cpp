#include "bindings/bind_effects.h"

#include "graphics/effects/register_effects_components.h"
#include "torvo/anim/particle_system.h"
#include "torvo/render/render_components.h"

namespace Vantrel {

using torvo::lua::ClassBinder;

void BindEffects(torvo::lua::State& s) {
  torvo::RegisterRenderComponents();
  RegisterEffectsComponents();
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
}

}  // namespace Vantrel
