#pragma once
// Makes the effects part's components creatable from scene documents and templates, copyable,
// and reachable from scripts (Native.Vantrel.<name>, Native.Vantrel.WeaponTrail.<name>, or
// Native.<name> for those without a namespace).

namespace Vantrel {
/// Registers EffectDelay, TextureSheetAnimation, SmoothYMove, SmoothYRotate,
/// ChangeMaterialColor, ScaleModifier and TransformModifier, each with its one description in
/// torvo::ComponentRegistry. Idempotent; main thread, before the first document is read and
/// before the Lua state is made.
void RegisterEffectsComponents();
}  // namespace Vantrel
