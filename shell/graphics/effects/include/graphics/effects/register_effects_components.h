#pragma once
// Makes the effects part's components creatable from scene documents and templates, copyable,
// and reachable from scripts (Native.Vantrel.<name>, Native.Vantrel.WeaponTrail.<name>, or
// Native.<name> for those without a namespace).

namespace Vantrel {
/// Registers EffectDelay, TextureSheetAnimation, SmoothYMove, SmoothYRotate,
/// ChangeMaterialColor, ScaleModifier, TransformModifier, ProceduralSimpleNew, ProceduralSimple,
/// WeaponTrailController and AutoWeaponTrailController (and the Animation they use), each with
/// its one description in torvo::ComponentRegistry, and the part's shaders. Idempotent; main
/// thread, before the first document is read and before the Lua state is made.
void RegisterEffectsComponents();
/// Makes the part's shaders known by name: "Vantrel/Effects/WeaponTrail" (additive; "_Color"
/// times "_Brightness", dying away along the ribbon's U). Safe to call again.
void RegisterEffectsShaders();
}  // namespace Vantrel
