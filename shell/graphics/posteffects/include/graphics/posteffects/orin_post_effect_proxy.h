#pragma once
// OrinPostEffectProxy: decides which effects of the OrinPostEffect on the same object may run.
// It remembers what the scene configured (the raw flags, captured once when it is created), what
// the post-effect quality level allows (the Optn flags) and applies run-time switches within
// those limits. Main thread only.

#include <memory>

#include "graphics/posteffects/orin_post_effect.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"

namespace Vantrel::ImageEffect {

class OrinPostEffectProxy final : public torvo::Component {
 public:
  const char* type_name() const override { return "OrinPostEffectProxy"; }

  /// The effect component's enabled state (false without one).
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // Run-time switches. False switches the effect off (if on) and runs Optimization; true acts
  // only where the allowed flag is set: the effect component is enabled and the effect switched
  // on. Reading returns the effect's current flag.
  bool SunShaftsEnabled() const;
  void SetSunShaftsEnabled(bool value);
  bool BloomEnabled() const;
  void SetBloomEnabled(bool value);
  bool RadialBlurEnabled() const;
  void SetRadialBlurEnabled(bool value);
  bool LutEnabled() const;
  void SetLutEnabled(bool value);
  bool VignettingEnabled() const;
  void SetVignettingEnabled(bool value);
  bool SaturationEnable() const;
  void SetSaturationEnable(bool value);

  // Allowed flags. Writing stores it; false switches the effect off as above, true switches it
  // on (and enables the component) only when the scene configured the stack enabled with it.
  bool OptnSunShaftsEnabled() const { return _optnSunShaftsEnabled; }
  void SetOptnSunShaftsEnabled(bool value);
  bool OptnBloomEnabled() const { return _optnBloomEnabled; }
  void SetOptnBloomEnabled(bool value);
  bool OptnRadialBlurEnabled() const { return _optnRadialBlurEnabled; }
  void SetOptnRadialBlurEnabled(bool value);
  bool OptnLutEnabled() const { return _optnLutEnabled; }
  void SetOptnLutEnabled(bool value);
  bool OptnVignettingEnabled() const { return _optnVignettingEnabled; }
  void SetOptnVignettingEnabled(bool value);
  bool OptnSaturationEnable() const { return _optnSaturationEnable; }
  void SetOptnSaturationEnable(bool value);

  /// The effect's fields, read and written directly (0 without an effect).
  float RadialBlurWidth() const;
  void SetRadialBlurWidth(float value);
  float RadialBlurRange() const;
  void SetRadialBlurRange(float value);
  float VignettingIntensity() const;
  void SetVignettingIntensity(float value);

  /// Sets the allowed flags from PostEffectsQuality's level and GraphicsSetup::View3D.
  void OnChangeQualityLevel();
  /// Switches every effect off through the run-time switches (the component ends disabled).
  void DisableAllEffects();
  /// Restores the scene's enabled state and, when enabled, each effect to (allowed and raw).
  void RevertAllEffects();
  /// Disables the effect component when none of sun shafts, bloom, lookup, radial blur and
  /// vignetting is on (saturation does not count).
  void Optimization();
  /// Enables the effect component when `enabled` is true; nothing otherwise.
  void CheckEffectEnabled(bool enabled);

  /// The stack this proxy decides for; null when none.
  std::shared_ptr<OrinPostEffect> effect() const { return _postEffect.Get(); }

  void OnCreate() override;

 private:
  // The six effects in the order the switches and the level table use.
  enum Effect { kSunShafts, kBloom, kRadialBlur, kLut, kVignetting, kSaturation, kEffectCount };
  bool IsOn(Effect e) const;
  void SwitchOn(Effect e, bool on);
  void SwitchOffAndOptimize(Effect e);
  void EnableWith(Effect e);
  void RunTimeSwitch(Effect e, bool value);
  void AllowedFlag(Effect e, bool value);
  bool& Optn(Effect e);
  bool Raw(Effect e) const;

  torvo::Handle<OrinPostEffect> _postEffect;
  bool _rawEnabled = false;
  bool _rawSunShaftsEnabled = false;
  bool _rawBloomEnabled = false;
  bool _rawRadialBlurEnabled = false;
  bool _rawLutEnabled = false;
  bool _rawVignettingEnabled = false;
  bool _rawSaturationEnable = false;
  bool _optnSunShaftsEnabled = false;
  bool _optnBloomEnabled = false;
  bool _optnRadialBlurEnabled = false;
  bool _optnLutEnabled = false;
  bool _optnVignettingEnabled = false;
  bool _optnSaturationEnable = false;
};

}  // namespace Vantrel::ImageEffect
