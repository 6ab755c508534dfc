#pragma once
// Makes the scene copy's component creatable from scene documents and templates, copyable and
// reachable from scripts, and its shaders known to the engine.

namespace Vantrel {
/// Registers HeatDistortion (Native.HeatDistortion) with its one description in
/// torvo::ComponentRegistry, and the part's shaders (post_effect_shaders.h). Idempotent; main
/// thread, before the first document is read and before the Lua state is made.
void RegisterSceneCopyComponents();
}  // namespace Vantrel
