/*
 * Stands between callers and the effect stack on the same object, and decides which effects may
 * run. For each effect it keeps two flags besides the stack's own switch: whether it is allowed,
 * and whether it was on when the proxy was created. The quality level sets permissions, which can
 * switch effects off or bring original ones back, while runtime requests are checked against them.
 * Once the main effects are all off, the whole stack is disabled to save its draw.
 */
#include "graphics/posteffects/orin_post_effect_proxy.h"

#include "graphics/posteffects/post_effects_manager.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_setup.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace Vantrel::ImageEffect {

// --- the effect's flags -----------------------------------------------------------------------

bool OrinPostEffectProxy::IsOn(Effect e) const {
  // The stack is held through a handle that can come back empty, so each access tests it; without
  // a stack every effect counts as off.
  auto fx = _postEffect.Get();
  if (!fx) return false;
  switch (e) {
    case kSunShafts: return fx->SunShaftsEnabled();
    case kBloom: return fx->BloomEnabled();
    case kRadialBlur: return fx->RadialBlurEnabled();
    case kLut: return fx->LutEnabled();
    case kVignetting: return fx->VignettingEnabled();
    case kSaturation: return fx->SaturationEnable();
    default: return false;
  }
}

void OrinPostEffectProxy::SwitchOn(Effect e, bool on) {
  auto fx = _postEffect.Get();
  if (!fx) return;
  switch (e) {
    case kSunShafts: fx->SetSunShaftsEnabled(on); break;
    case kBloom: fx->SetBloomEnabled(on); break;
    case kRadialBlur: fx->SetRadialBlurEnabled(on); break;
    case kLut: fx->SetLutEnabled(on); break;
    case kVignetting: fx->SetVignettingEnabled(on); break;
    case kSaturation: fx->SetSaturationEnable(on); break;
    default: break;
  }
}

// Returns a reference, so AllowedFlag can write the permission through it. Values without a case
// of their own end at saturation.
bool& OrinPostEffectProxy::Optn(Effect e) {
  switch (e) {
    case kSunShafts: return _optnSunShaftsEnabled;
    case kBloom: return _optnBloomEnabled;
    case kRadialBlur: return _optnRadialBlurEnabled;
    case kLut: return _optnLutEnabled;
    case kVignetting: return _optnVignettingEnabled;
    default: return _optnSaturationEnable;
  }
}

// The state recorded in OnCreate. It is not changed by later switches, so it tells what to return
// to.
bool OrinPostEffectProxy::Raw(Effect e) const {
  switch (e) {
    case kSunShafts: return _rawSunShaftsEnabled;
    case kBloom: return _rawBloomEnabled;
    case kRadialBlur: return _rawRadialBlurEnabled;
    case kLut: return _rawLutEnabled;
    case kVignetting: return _rawVignettingEnabled;
    default: return _rawSaturationEnable;
  }
}

void OrinPostEffectProxy::SwitchOffAndOptimize(Effect e) {
  // The stack is tested for idleness even if the effect was already off.
  if (IsOn(e)) SwitchOn(e, false);
  Optimization();
}

void OrinPostEffectProxy::EnableWith(Effect e) {
  // The stack may have been disabled when its last effect went off, so it is enabled again before
  // the effect is switched on.
  if (auto fx = _postEffect.Get()) fx->set_enabled(true);
  if (!IsOn(e)) SwitchOn(e, true);
}

// Switching off always works, switching on only while the effect is allowed. A refused request is
// not remembered: allowing the effect later looks at the original state, not at this call.
void OrinPostEffectProxy::RunTimeSwitch(Effect e, bool value) {
  if (!_postEffect.Get()) return;
  if (!value) return SwitchOffAndOptimize(e);
  if (Optn(e)) EnableWith(e);
}

// Changes a permission and acts on it. Withdrawing it switches the effect off. Granting it
// switches the effect on only if both the stack and the effect were on originally, so a better
// quality level adds nothing that was not set up. The permission is stored even without a stack.
void OrinPostEffectProxy::AllowedFlag(Effect e, bool value) {
  Optn(e) = value;
  if (!_postEffect.Get()) return;
  if (!value) return SwitchOffAndOptimize(e);
  if (_rawEnabled && Raw(e)) EnableWith(e);
}

// --- properties -------------------------------------------------------------------------------

bool OrinPostEffectProxy::Enabled() const {
  auto fx = _postEffect.Get();
  return fx && fx->enabled();
}
// Acts on the stack directly, without looking at permissions or the recorded state.
void OrinPostEffectProxy::SetEnabled(bool enabled) {
  if (auto fx = _postEffect.Get()) fx->set_enabled(enabled);
}

bool OrinPostEffectProxy::SunShaftsEnabled() const { return IsOn(kSunShafts); }
void OrinPostEffectProxy::SetSunShaftsEnabled(bool v) { RunTimeSwitch(kSunShafts, v); }
bool OrinPostEffectProxy::BloomEnabled() const { return IsOn(kBloom); }
void OrinPostEffectProxy::SetBloomEnabled(bool v) { RunTimeSwitch(kBloom, v); }
bool OrinPostEffectProxy::RadialBlurEnabled() const { return IsOn(kRadialBlur); }
void OrinPostEffectProxy::SetRadialBlurEnabled(bool v) { RunTimeSwitch(kRadialBlur, v); }
bool OrinPostEffectProxy::LutEnabled() const { return IsOn(kLut); }
void OrinPostEffectProxy::SetLutEnabled(bool v) { RunTimeSwitch(kLut, v); }
bool OrinPostEffectProxy::VignettingEnabled() const { return IsOn(kVignetting); }
void OrinPostEffectProxy::SetVignettingEnabled(bool v) { RunTimeSwitch(kVignetting, v); }
bool OrinPostEffectProxy::SaturationEnable() const { return IsOn(kSaturation); }
void OrinPostEffectProxy::SetSaturationEnable(bool v) { RunTimeSwitch(kSaturation, v); }

void OrinPostEffectProxy::SetOptnSunShaftsEnabled(bool v) { AllowedFlag(kSunShafts, v); }
void OrinPostEffectProxy::SetOptnBloomEnabled(bool v) { AllowedFlag(kBloom, v); }
void OrinPostEffectProxy::SetOptnRadialBlurEnabled(bool v) { AllowedFlag(kRadialBlur, v); }
void OrinPostEffectProxy::SetOptnLutEnabled(bool v) { AllowedFlag(kLut, v); }
void OrinPostEffectProxy::SetOptnVignettingEnabled(bool v) { AllowedFlag(kVignetting, v); }
void OrinPostEffectProxy::SetOptnSaturationEnable(bool v) { AllowedFlag(kSaturation, v); }

float OrinPostEffectProxy::RadialBlurWidth() const {
  auto fx = _postEffect.Get();
  // Gives 0 when the stack is gone; the setter then drops its value.
  return fx ? fx->_radialBlurWidth : 0.0f;
}
void OrinPostEffectProxy::SetRadialBlurWidth(float v) {
  // Written straight into the stack, which reads it on its next frame if the effect is on.
  if (auto fx = _postEffect.Get()) fx->_radialBlurWidth = v;
}
float OrinPostEffectProxy::RadialBlurRange() const {
  auto fx = _postEffect.Get();
  return fx ? fx->_radialBlurRange : 0.0f;
}
void OrinPostEffectProxy::SetRadialBlurRange(float v) {
  if (auto fx = _postEffect.Get()) fx->_radialBlurRange = v;
}
float OrinPostEffectProxy::VignettingIntensity() const {
  auto fx = _postEffect.Get();
  return fx ? fx->_vignettingIntensity : 0.0f;
}
void OrinPostEffectProxy::SetVignettingIntensity(float v) {
  if (auto fx = _postEffect.Get()) fx->_vignettingIntensity = v;
}

// --- operations -------------------------------------------------------------------------------

void OrinPostEffectProxy::OnCreate() {
  PostEffectLinks::InstallQualityLinks();
  auto fx = object()->GetComponent<OrinPostEffect>();
  // Without a stack there is nothing to control, so the proxy removes itself.
  if (!fx) {
    world().Destroy(SharedFrom(static_cast<torvo::Object*>(this)));
    return;
  }
  _postEffect = fx;
  // Init comes first because it settles bloom support, which the bloom switch needs for the
  // camera's HDR permission. It returns at once if the stack has already run it.
  fx->Init();
  // The original state must be recorded before the quality level is applied below, which may
  // switch effects off. Recorded later, those effects could never be restored.
  _rawEnabled = fx->enabled();
  _rawSunShaftsEnabled = fx->SunShaftsEnabled();
  _rawBloomEnabled = fx->BloomEnabled();
  _rawRadialBlurEnabled = fx->RadialBlurEnabled();
  _rawLutEnabled = fx->LutEnabled();
  _rawVignettingEnabled = fx->VignettingEnabled();
  _rawSaturationEnable = fx->SaturationEnable();
  OnChangeQualityLevel();
}

// Translates the quality level into permissions. Low allows none of the five effects, Medium the
// lookup and vignetting, High adds radial blur, and Highest adds bloom. Sun shafts need High or
// Highest and also the 3D view. Saturation is not governed by the level and keeps its permission.
void OrinPostEffectProxy::OnChangeQualityLevel() {
  if (!_postEffect.Get()) return;
  bool sun = false, bloom = false, blur = false, lut = false, vign = false;
  switch (PostEffectsQuality::QualityLevel()) {
    case PostEffectsQuality::Quality::Low: break;
    case PostEffectsQuality::Quality::Medium: lut = vign = true; break;
    case PostEffectsQuality::Quality::High:
      sun = GraphicsSetup::View3D();
      blur = lut = vign = true;
      break;
    case PostEffectsQuality::Quality::Highest:
      sun = GraphicsSetup::View3D();
      bloom = blur = lut = vign = true;
      break;
    default: return;  // another value changes nothing
  }
  // Each call acts at once. The stack may be disabled by an early one and enabled again by a later
  // one, so only the state after the last call counts.
  SetOptnSunShaftsEnabled(sun);
  SetOptnBloomEnabled(bloom);
  SetOptnRadialBlurEnabled(blur);
  SetOptnLutEnabled(lut);
  SetOptnVignettingEnabled(vign);
}

// Switches the effects off but leaves permissions and the recorded state alone, so
// RevertAllEffects can bring them back. Once vignetting, the last of the five that Optimization
// checks, is off, the stack itself is disabled too.
void OrinPostEffectProxy::DisableAllEffects() {
  auto fx = _postEffect.Get();
  if (!fx || !fx->enabled()) return;
  for (Effect e : {kSunShafts, kBloom, kRadialBlur, kLut, kVignetting, kSaturation}) RunTimeSwitch(e, false);
}

// Returns to the original state as far as the current permissions allow. If the stack was off
// originally, only the stack is switched off and the single switches stay as they are.
void OrinPostEffectProxy::RevertAllEffects() {
  auto fx = _postEffect.Get();
  if (!fx) return;
  fx->set_enabled(_rawEnabled);
  if (!_rawEnabled) return;
  // An effect that stays off may disable the stack during the loop; the next one that comes on
  // enables it again through EnableWith. With only the lookup to restore, sun shafts disable the
  // stack and the lookup turns it back on.
  for (Effect e : {kSunShafts, kBloom, kRadialBlur, kLut, kVignetting, kSaturation})
    RunTimeSwitch(e, Optn(e) && Raw(e));
}

void OrinPostEffectProxy::Optimization() {
  auto fx = _postEffect.Get();
  if (!fx) return;
  // Saturation is not part of the test, so a stack with only saturation on is disabled as well
  // when this runs.
  if (!fx->SunShaftsEnabled() && !fx->BloomEnabled() && !fx->LutEnabled() && !fx->RadialBlurEnabled() &&
      !fx->VignettingEnabled())
    fx->set_enabled(false);
}

void OrinPostEffectProxy::CheckEffectEnabled(bool enabled) {
  // False is ignored: this call can enable the stack but not disable it.
  if (!enabled) return;
  if (auto fx = _postEffect.Get()) fx->set_enabled(true);
}

}  // namespace Vantrel::ImageEffect
