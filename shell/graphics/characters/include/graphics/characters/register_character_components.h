#pragma once
// Makes the character part's components creatable from scene documents and templates, copyable,
// and reachable from scripts (Native.Vantrel.<name>), and its shaders known to the engine.

namespace Vantrel {
/// Registers CustomDepthObject, CustomDepthRenderer, RoleVision, its two companions,
/// SceneBlockTransparent and PJShadow, each with its one description in torvo::ComponentRegistry,
/// and the part's shaders (library_shaders.h); links the detail tier to the shadow's size
/// (QualityLinks). Idempotent; main thread, before the first document is read and before the Lua
/// state is made.
void RegisterCharacterComponents();
}  // namespace Vantrel
