// The post-effect part's components: their one description each.
#include "graphics/posteffects/register_posteffects_components.h"

#include "graphics/posteffects/displacement.h"
#include "graphics/posteffects/image_effects.h"
#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "graphics/posteffects/post_effect_shaders.h"
#include "graphics/posteffects/post_effect_volume.h"
#include "graphics/posteffects/scene_distort.h"
#include "graphics/posteffects/ui_post_process.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace {

using torvo::ComponentRegistry;

// Each description ties a field name to a member pointer. The name is a plain string the compiler
// doesn't compare with the member: renaming the member leaves the registered name as it was, and
// two swapped members still compile.
void RegisterStack() {
  using ImageEffect::OrinPostEffect;
  // The four bloom values, from _bloomIntensity to _bloomDiffusion, are the ones PostEffectVolume
  // swaps while the main camera is in its box, so a value read there may be the volume's and not
  // the one set on the component. The double h in _bloomThreshhold is part of the registered name.
  ComponentRegistry::Register<OrinPostEffect>("OrinPostEffect")
      .ScriptPath("Vantrel.ImageEffect.OrinPostEffect")
      .Field("_sunShaftsEnabled", &OrinPostEffect::_sunShaftsEnabled)
      .Field("_sunShaftsScreenBlendMode", &OrinPostEffect::_sunShaftsScreenBlendMode)
      .Field("_sunTransform", &OrinPostEffect::_sunTransform)
      .Field("_sunColor", &OrinPostEffect::_sunColor)
      .Field("_sunShaftsBlurRadius", &OrinPostEffect::_sunShaftsBlurRadius)
      .Field("_sunShaftsIntensity", &OrinPostEffect::_sunShaftsIntensity)
      .Field("_sunShaftsMaxRadius", &OrinPostEffect::_sunShaftsMaxRadius)
      .Field("_bloomEnabled", &OrinPostEffect::_bloomEnabled)
      .Field("_bloomIntensity", &OrinPostEffect::_bloomIntensity)
      .Field("_bloomThreshhold", &OrinPostEffect::_bloomThreshhold)
      .Field("_bloomSoftKnee", &OrinPostEffect::_bloomSoftKnee)
      .Field("_bloomDiffusion", &OrinPostEffect::_bloomDiffusion)
      .Field("_radialBlurEnabled", &OrinPostEffect::_radialBlurEnabled)
      .Field("_radialBlurWidth", &OrinPostEffect::_radialBlurWidth)
      .Field("_radialBlurRange", &OrinPostEffect::_radialBlurRange)
      .Field("_lutEnabled", &OrinPostEffect::_lutEnabled)
      .Field("_lutTexture", &OrinPostEffect::_lutTexture)
      .Field("_vignettingEnabled", &OrinPostEffect::_vignettingEnabled)
      .Field("_vignettingIntensity", &OrinPostEffect::_vignettingIntensity)
      .Field("_saturationEnable", &OrinPostEffect::_saturationEnable)
      .Field("_saturation", &OrinPostEffect::_saturation);
  // The proxy's state is its own: what it remembers comes from the effect when it is created.
  ComponentRegistry::Register<ImageEffect::OrinPostEffectProxy>("OrinPostEffectProxy")
      .ScriptPath("Vantrel.ImageEffect.OrinPostEffectProxy");
}

// The script paths follow the C++ scopes: UIPostProcess sits in Vantrel::ImageEffect and has the
// long path, while the scene distortion and fade types are global and go by their bare names.
void RegisterScreen() {
  using ImageEffect::UIPostProcess;
  ComponentRegistry::Register<UIPostProcess>("UIPostProcess")
      .ScriptPath("Vantrel.ImageEffect.UIPostProcess")
      .Field("intensity", &UIPostProcess::intensity)
      .Field("threshhold", &UIPostProcess::threshhold)
      .Field("softKnee", &UIPostProcess::softKnee)
      .Field("diffusion", &UIPostProcess::diffusion)
      .Field("cutoff", &UIPostProcess::cutoff)
      .Field("blendFactor", &UIPostProcess::blendFactor)
      .Field("bloomEnabled", &UIPostProcess::bloomEnabled)
      .Field("tonemapEnabled", &UIPostProcess::tonemapEnabled)
      .Field("grayEnabled", &UIPostProcess::grayEnabled);
  // Only the tuning values are described. The picture, the material, the fade state and the
  // progress are set while running. Both times are in seconds, and 0 or less is allowed.
  ComponentRegistry::Register<SceneDistort>("SceneDistort")
      .ScriptPath("SceneDistort")
      .Field("fadeInTime", &SceneDistort::fadeInTime)
      .Field("fadeOutTime", &SceneDistort::fadeOutTime)
      .Field("distortStrength", &SceneDistort::distortStrength)
      .Field("distortRadius", &SceneDistort::distortRadius)
      .Field("width", &SceneDistort::width);
  // SceneDistort::FadeInInternal overwrites this material when it takes the renderer into use, so
  // a value set here lasts only until then.
  ComponentRegistry::Register<SceneDistortRenderer>("SceneDistortRenderer")
      .ScriptPath("SceneDistortRenderer")
      .Field("material", &SceneDistortRenderer::material);
  // Unlike SceneDistort, this has one time and an alpha curve: its single fade sets distortion and
  // alpha together, where SceneDistort distorts on the way in and lowers alpha on the way out.
  ComponentRegistry::Register<SceneFade>("SceneFade")
      .ScriptPath("SceneFade")
      .Field("fadeTime", &SceneFade::fadeTime)
      .Field("distortStrength", &SceneFade::distortStrength)
      .Field("distortRadius", &SceneFade::distortRadius)
      .Field("alphaCurve", &SceneFade::alphaCurve)
      .Field("width", &SceneFade::width);
  ComponentRegistry::Register<Displacement>("Displacement")
      .ScriptPath("Displacement")
      .Field("textureSize", &Displacement::textureSize);
}

// Field names count per component, so the short _intensity can recur below, while the combined
// OrinPostEffect needs a prefix for each effect, as in _vignettingIntensity.
void RegisterSingleEffects() {
  using namespace ImageEffect;
  // These two names have a capital B after the underscore, unlike _blurWidth in the effects
  // further down.
  ComponentRegistry::Register<RadialBlur>("RadialBlur")
      .ScriptPath("Vantrel.ImageEffect.RadialBlur")
      .Field("_BlurSpread", &RadialBlur::_BlurSpread)
      .Field("_BlurRange", &RadialBlur::_BlurRange);
  ComponentRegistry::Register<ColorSaturation>("ColorSaturation")
      .ScriptPath("Vantrel.ImageEffect.ColorSaturation")
      .Field("_saturation", &ColorSaturation::_saturation);
  ComponentRegistry::Register<Vignetting>("Vignetting")
      .ScriptPath("Vantrel.ImageEffect.Vignetting")
      .Field("_intensity", &Vignetting::_intensity);
  // Close to SunShafts but not interchangeable with it: the colour is _color here and _sunColor
  // there, and there is no blur radius.
  ComponentRegistry::Register<SunScattering>("SunScattering")
      .ScriptPath("Vantrel.ImageEffect.SunScattering")
      .Field("_screenBlendMode", &SunScattering::_screenBlendMode)
      .Field("_sunTransform", &SunScattering::_sunTransform)
      .Field("_color", &SunScattering::_color)
      .Field("_intensity", &SunScattering::_intensity)
      .Field("_maxRadius", &SunScattering::_maxRadius);
  // The script path of the two lookup-table effects has one more level, MirvaneColor, than the
  // others in this function. Each lists _lutTexture for itself.
  ComponentRegistry::Register<ColorLutBase>("ColorLutBase")
      .ScriptPath("Vantrel.ImageEffect.MirvaneColor.ColorLutBase")
      .Field("_lutTexture", &ColorLutBase::_lutTexture);
  ComponentRegistry::Register<ColorLutEffect>("ColorLutEffect")
      .ScriptPath("Vantrel.ImageEffect.MirvaneColor.ColorLutEffect")
      .Field("_lutTexture", &ColorLutEffect::_lutTexture);
  // Bloom and GlowEffect share three field names, and AgonyTint is Bloom's own. Neither has the
  // soft knee and diffusion of the combined effect's bloom; they have a blur width instead.
  ComponentRegistry::Register<Bloom>("Bloom")
      .ScriptPath("Vantrel.ImageEffect.Bloom")
      .Field("_intensity", &Bloom::_intensity)
      .Field("_threshhold", &Bloom::_threshhold)
      .Field("_blurWidth", &Bloom::_blurWidth)
      .Field("AgonyTint", &Bloom::AgonyTint);
  ComponentRegistry::Register<GlowEffect>("GlowEffect")
      .ScriptPath("Vantrel.ImageEffect.GlowEffect")
      .Field("_intensity", &GlowEffect::_intensity)
      .Field("_threshhold", &GlowEffect::_threshhold)
      .Field("_blurWidth", &GlowEffect::_blurWidth);
  ComponentRegistry::Register<DepthOfField>("DepthOfField")
      .ScriptPath("Vantrel.ImageEffect.DepthOfField")
      .Field("_foregroundBlur", &DepthOfField::_foregroundBlur)
      .Field("_focalDistance", &DepthOfField::_focalDistance)
      .Field("_smoothness", &DepthOfField::_smoothness)
      .Field("_blurWidth", &DepthOfField::_blurWidth)
      .Field("_focalObject", &DepthOfField::_focalObject);
  // The names differ from the combined effect's by more than a prefix: _sunShaftBlurRadius here is
  // _sunShaftsBlurRadius there, and _maxRadius is _sunShaftsMaxRadius. Copying field names from
  // one to the other would not match.
  ComponentRegistry::Register<SunShafts>("SunShafts")
      .ScriptPath("Vantrel.ImageEffect.SunShafts")
      .Field("_screenBlendMode", &SunShafts::_screenBlendMode)
      .Field("_sunTransform", &SunShafts::_sunTransform)
      .Field("_sunColor", &SunShafts::_sunColor)
      .Field("_sunShaftBlurRadius", &SunShafts::_sunShaftBlurRadius)
      .Field("_sunShaftIntensity", &SunShafts::_sunShaftIntensity)
      .Field("_maxRadius", &SunShafts::_maxRadius);
  ComponentRegistry::Register<ColorCorrection>("ColorCorrection")
      .ScriptPath("Vantrel.ImageEffect.ColorCorrection")
      .Field("_redChannel", &ColorCorrection::_redChannel)
      .Field("_greenChannel", &ColorCorrection::_greenChannel)
      .Field("_blueChannel", &ColorCorrection::_blueChannel)
      .Field("_updateTexturesOnStartup", &ColorCorrection::_updateTexturesOnStartup);
  // The value extends is half the box's size on each axis, measured from the object's position:
  // with the centre at x = 10 and extends.x = 5, the box covers x from 5 to 15, both ends
  // included. OnStart copies it, so a later change doesn't move the box. The backup values and the
  // inside and swapped flags are run-time state and aren't described.
  ComponentRegistry::Register<PostEffectVolume>("PostEffectVolume")
      .ScriptPath("Vantrel.ImageEffect.PostEffectVolume")
      .Field("extends", &PostEffectVolume::extends)
      .Field("blendTime", &PostEffectVolume::blendTime)
      .Field("bloomIntensity", &PostEffectVolume::bloomIntensity)
      .Field("bloomThreshhold", &PostEffectVolume::bloomThreshhold)
      .Field("bloomSoftKnee", &PostEffectVolume::bloomSoftKnee)
      .Field("bloomDiffusion", &PostEffectVolume::bloomDiffusion);
}

void RegisterAll() {
  RegisterStack();
  RegisterScreen();
  RegisterSingleEffects();
}

}  // namespace

// May be called repeatedly: the component descriptions are registered on the first call, the
// shaders on each one.
void RegisterPostEffectComponents() {
  // The comma expression runs RegisterAll and yields true. As the initializer of a local static it
  // runs once, even when several threads arrive together.
  static const bool registered = (RegisterAll(), true);
  (void)registered;
  // This stands outside the guard, and RegisterSceneCopyComponents calls it too, so the shader
  // registration has to bear being repeated.
  RegisterPostEffectShaders();
}

}  // namespace Vantrel
