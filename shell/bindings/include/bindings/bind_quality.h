#pragma once
// The quality tiers and shader cache of shell/graphics/quality under Native.Vantrel (and the
// classes without a namespace under Native) for the scripts (part of BindShell).
#include "torvo/lua/lua.h"

namespace Vantrel {
/// Binds GraphicsSetup, GraphicsDetails, ShaderQuality, PostEffectsQuality, VegetationQuality,
/// WaterQuality, DBOPMgr, Benchmark, ShaderCache, GraphicsManager, MainLight and
/// TemplateLightmapData; then pushes the stored quality level (GraphicsSetup::PushStoredLevel),
/// since the scripts' start is when the first frame's level must be on.
void BindQuality(torvo::lua::State& state);
}  // namespace Vantrel
