#pragma once
// The character rendering of shell/graphics/characters for the scripts (part of BindShell):
// Native.Vantrel.RoleVision, Native.Vantrel.SceneBlockTransparent and Native.PJShadow.
#include "torvo/lua/lua.h"

namespace Vantrel {
/// Registers the part's components (their fields become properties when BindShell binds the
/// described components) and binds RoleVision's operations and EffectFlags, its companions'
/// operations (RoleTransparentRenderer's SetColor, SetAlpha and GetReplacementShader,
/// RoleMaterialReplacement's SetReplacementMaterial and RevertMaterials), the write-only
/// SceneBlockTransparent.Origin, and PJShadow's setShadowSize, SetScissorRect (the rectangle as
/// x, y, width, height or a Vector4 of them) and OnUpdate.
void BindCharacters(torvo::lua::State& state);
}  // namespace Vantrel
