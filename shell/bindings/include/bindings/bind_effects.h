#pragma once
// The particle systems of the engine under Native.Torvo, and the effects part of
// shell/graphics/effects under Native.Vantrel (and Native for the classes without a namespace),
// for the scripts (part of BindShell).
#include "torvo/lua/lua.h"

namespace Vantrel {
/// Binds ParticleSystem's playback (Play, Pause, Stop, Clear, Emit, Simulate, isPlaying,
/// isPaused, isStopped, particleCount, time) beside its described fields, every component of
/// the effects part, and the trails' operations (SetHostInfo, StartTrail, EndTrail, ClearTrail,
/// IsUpdating) on WeaponTrailBase and both trail kinds.
void BindEffects(torvo::lua::State& state);
}  // namespace Vantrel
