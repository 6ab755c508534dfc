#pragma once
// The parts of BindCore, one per source file.

#include <stdexcept>

#include "torvo/core/world.h"
#include "torvo/lua/lua.h"

namespace torvo::lua::core_binding {

/// The live World; a Lua error (not an abort) when scripts run without one.
inline World& CurrentWorld() {
  if (!World::HasCurrent()) throw std::runtime_error("no live World");
  return World::Current();
}

void BindObjects(State& state);
void BindMath(State& state);
void BindServices(State& state);
/// Torvo.Asset, and the curve and gradient values.
void BindAnim(State& state);
/// AnimationClip, AnimationEvent, AnimationState, the Animation component's operations.
void BindAnimation(State& state);
/// Torvo.SceneManager, Resources, Template and Object.Instantiate (after BindAnim: Template is
/// an Asset).
void BindScenes(State& state);

}  // namespace torvo::lua::core_binding
