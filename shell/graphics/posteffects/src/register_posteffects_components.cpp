// The post-effect part's components: their one description each.
#include "graphics/posteffects/register_posteffects_components.h"

#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "graphics/posteffects/post_effect_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace {

using torvo::ComponentRegistry;

void RegisterStack() {
  using ImageEffect::OrinPostEffect;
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

void RegisterAll() {
  RegisterStack();
}

}  // namespace

void RegisterPostEffectComponents() {
  static const bool registered = (RegisterAll(), true);
  (void)registered;
  RegisterPostEffectShaders();
}

}  // namespace Vantrel
