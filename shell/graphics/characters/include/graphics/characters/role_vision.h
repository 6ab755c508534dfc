#pragma once
// RoleVision: the material effects of one character, on its root object: see-through with a
// colour and alpha (and fades between alphas), a short highlight, one effect material in place
// of all its character materials, and a tint of its body by mask. A character material is one
// whose shader's name contains "Vantrel/Role/"; the renderers below the object that have one are
// the character's. Transparency and the material swap exclude each other: while a material is
// swapped in, transparency stays off. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/characters/role_material_replacement.h"
#include "graphics/characters/role_transparent_renderer.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/material.h"
#include "torvo/render/renderer.h"

namespace Vantrel {

class RoleVision final : public torvo::Component {
 public:
  enum class EffectFlags : std::uint32_t { None = 0, Transparent = 2, MaterialChanged = 4 };

  const char* type_name() const override { return "RoleVision"; }

  /// Transparency off, highlight off, own materials back; the flags become None.
  void DisableAllEffects();
  /// Alpha below 1 switches transparency on, exactly 1 off (above 1 leaves the mode alone); the
  /// colour is stored and, while transparent, given to every character renderer.
  void SetTransparentColor(const torvo::Color& c);
  /// Sets only the alpha, which switches transparency as SetTransparentColor does; each renderer
  /// keeps its own colour.
  void SetTransparentAlpha(float alpha);
  /// Fades the alpha to endAlpha over `time` seconds of game time, from startAlpha (applied at
  /// once) or, for a negative startAlpha, from the current alpha. A time of 0 or less (or not a
  /// number) applies endAlpha at once and runs no fade.
  void StartTransparentFade(float startAlpha, float endAlpha, float time);
  /// To be called after the character's mesh parts were exchanged: a transparent character makes
  /// its new renderers transparent too; any highlight ends.
  void OnUpdateMeshParts();
  /// Shows copies of `material` in place of every character material below the object (and sets
  /// MaterialChanged). Null is a warning and changes nothing.
  void SetMaterial(const std::shared_ptr<torvo::Material>& material);
  /// Gives every character renderer its own materials back and clears MaterialChanged.
  void RevertMaterial();
  /// Tints the body renderers (skinned renderers named "M-Body..." or "F-Body...") below the
  /// object's parent, or below the object itself when it is a root, by the three colours of their
  /// tint mask; three white colours switch the tint off.
  void SetTintColor(const torvo::Color& col0, const torvo::Color& col1, const torvo::Color& col2);
  /// Highlights the character's materials for `time` seconds: strength 1.2 for the first 40 %, then
  /// falling linearly to 0, when the highlight ends. A call during a highlight only restarts its
  /// timer; a time of 0 or less ends the highlight.
  void ApplyHighLight(float time);
  /// Ends a highlight at once (also when the component is disabled).
  void DisableHighLight();

  /// True when the material's shader is a character shader. Null is not one.
  static bool IsRoleMaterial(const torvo::Material* material);
  /// True when every slot of the renderer holds a material and one of them is a character
  /// material; an empty slot is logged as an error ("<object>: material is null! (index:<i>)").
  static bool IsRoleRenderer(const torvo::Renderer& renderer);

  EffectFlags effectFlags() const { return _effectFlags; }
  bool HasFlag(EffectFlags flag) const;
  /// The colour (and alpha) last set; white with alpha 1 at first.
  const torvo::Color& transparentColor() const { return _transparentColor; }
  /// True while a fade runs.
  bool IsFading() const { return _endFadedAlphaTime > 0.0; }
  /// The companions in use (those still alive).
  std::vector<std::shared_ptr<RoleTransparentRenderer>> transparentRenderers() const;
  std::size_t highLightMaterialCount() const { return highLightMaterials.size(); }

  /// Seconds left of the current highlight.
  float currentHighLightTime = 0.0f;
  /// Seconds the current highlight lasts in all.
  float highLightTime = 0.2f;
  /// The highlight's peak scale: the strength is min(left / length x this, 1.2).
  static constexpr float highLightStrength = 2.0f;

  void OnUpdate() override;
  void OnDisable() override;

 private:
  void ChangeTransparentMode(float a);
  void EnableTransparent();
  void DisableTransparent();
  void ResetAllTransparentRendererList();
  /// The active, enabled renderers below the object (itself included) that are character renderers.
  std::vector<std::shared_ptr<torvo::Renderer>> RoleRenderers() const;

  EffectFlags _effectFlags = EffectFlags::None;
  std::vector<torvo::Handle<RoleTransparentRenderer>> _transparentRenderers;
  torvo::Color _transparentColor{1.0f, 1.0f, 1.0f, 1.0f};
  float _alphaFadeSpeed = 0.0f;
  double _endFadedAlphaTime = 0.0;  // game time at which the fade ends; 0 while none runs
  std::vector<torvo::Handle<RoleMaterialReplacement>> _materialHolders;
  std::vector<torvo::Handle<torvo::Material>> highLightMaterials;
};

/// "None", "Transparent", "MaterialChanged", or the set names joined by ", ".
std::string ToString(RoleVision::EffectFlags flags);

}  // namespace Vantrel
