#pragma once
// The custom depth, the scene copy and the water (shell/graphics/characters, posteffects and
// environment) for the scripts (part of BindShell): their components under their names
// (Native.Vantrel.CustomDepthRenderer, Native.HeatDistortion, ...) and the static classes.
#include "torvo/lua/lua.h"

namespace Vantrel {
/// Registers the components of the three parts (their fields become properties when BindShell
/// binds the described components) and binds Vantrel.Water.WaterQuality, the water's
/// enumerations and UpdateKeywords, and UnderWater.IsUnderWater.
void BindEnvironment(torvo::lua::State& state);
}  // namespace Vantrel
