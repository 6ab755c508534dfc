#pragma once
// The post effects of shell/graphics/posteffects under Native.Vantrel (part of BindShell).
#include "torvo/lua/lua.h"

namespace Vantrel {
/// Registers the post-effect components (and shaders) and binds their script-facing operations:
/// OrinPostEffect, OrinPostEffectProxy, PostEffectsManager and FullScreen, UIPostProcess,
/// SceneDistort, SceneFade and the single image effects' properties.
void BindPostEffects(torvo::lua::State& state);
}  // namespace Vantrel
