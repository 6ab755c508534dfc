/*
 * Exposes the post effects to Lua scripts at three levels: single effects, the per-camera effect
 * stack with its proxy, and the manager that scripts address with a camera. BindPostEffects
 * registers the component types, lets BindComponents handle them, and then runs three helpers that
 * add properties and operations. Most switches are getter and setter pairs, so a script's
 * assignment runs the C++ setter instead of writing a field directly. Cameras and textures arrive
 * as shared pointers, which keeps them alive for the length of a call.
 */
#include "bindings/bind_posteffects.h"

#include "graphics/posteffects/full_screen.h"
#include "graphics/posteffects/image_effects.h"
#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "graphics/posteffects/post_effects_manager.h"
#include "graphics/posteffects/register_posteffects_components.h"
#include "graphics/posteffects/scene_distort.h"
#include "graphics/posteffects/ui_post_process.h"

namespace Vantrel {
namespace {

using torvo::lua::ClassBinder;

// Binds the stack from the inside out: the effect component, the proxy in front of it, the manager
// that creates and finds proxies by camera, and the full-screen blit.
void BindStack(torvo::lua::State& s) {
  using ImageEffect::OrinPostEffect;
  using ImageEffect::OrinPostEffectProxy;
  torvo::lua::BindEnum(s, "Vantrel.ImageEffect.ScreenBlendMode", {{"Screen", 0}, {"Add", 1}});
  // The switches are properties with setters, while Init and EnableShaderKeywords stay separate
  // calls that a script makes itself. Exp2 is a static and needs no effect instance.
  ClassBinder<OrinPostEffect>(s, "Vantrel.ImageEffect.OrinPostEffect")
      .Property("SunShaftsEnabled", &OrinPostEffect::SunShaftsEnabled, &OrinPostEffect::SetSunShaftsEnabled)
      .Property("BloomEnabled", &OrinPostEffect::BloomEnabled, &OrinPostEffect::SetBloomEnabled)
      .Property("RadialBlurEnabled", &OrinPostEffect::RadialBlurEnabled, &OrinPostEffect::SetRadialBlurEnabled)
      .Property("LutEnabled", &OrinPostEffect::LutEnabled, &OrinPostEffect::SetLutEnabled)
      .Property("VignettingEnabled", &OrinPostEffect::VignettingEnabled, &OrinPostEffect::SetVignettingEnabled)
      .Property("SaturationEnable", &OrinPostEffect::SaturationEnable, &OrinPostEffect::SetSaturationEnable)
      .Function("Init", &OrinPostEffect::Init)
      .Function("EnableShaderKeywords", &OrinPostEffect::EnableShaderKeywords)
      .StaticFunction("Exp2", &OrinPostEffect::Exp2);
  using P = OrinPostEffectProxy;
  // The proxy repeats the six switches of OrinPostEffect and adds a second set with the Optn
  // prefix. Each pair has its own getter and setter, so writing BloomEnabled and writing
  // OptnBloomEnabled are separate calls. An effect added to the component's switches needs an
  // entry in both sets here to be reachable in the same way.
  ClassBinder<P>(s, "Vantrel.ImageEffect.OrinPostEffectProxy")
      .Property("Enabled", &P::Enabled, &P::SetEnabled)
      .Property("SunShaftsEnabled", &P::SunShaftsEnabled, &P::SetSunShaftsEnabled)
      .Property("BloomEnabled", &P::BloomEnabled, &P::SetBloomEnabled)
      .Property("RadialBlurEnabled", &P::RadialBlurEnabled, &P::SetRadialBlurEnabled)
      .Property("LutEnabled", &P::LutEnabled, &P::SetLutEnabled)
      .Property("VignettingEnabled", &P::VignettingEnabled, &P::SetVignettingEnabled)
      .Property("SaturationEnable", &P::SaturationEnable, &P::SetSaturationEnable)
      .Property("OptnSunShaftsEnabled", &P::OptnSunShaftsEnabled, &P::SetOptnSunShaftsEnabled)
      .Property("OptnBloomEnabled", &P::OptnBloomEnabled, &P::SetOptnBloomEnabled)
      .Property("OptnRadialBlurEnabled", &P::OptnRadialBlurEnabled, &P::SetOptnRadialBlurEnabled)
      .Property("OptnLutEnabled", &P::OptnLutEnabled, &P::SetOptnLutEnabled)
      .Property("OptnVignettingEnabled", &P::OptnVignettingEnabled, &P::SetOptnVignettingEnabled)
      .Property("OptnSaturationEnable", &P::OptnSaturationEnable, &P::SetOptnSaturationEnable)
      .Property("RadialBlurWidth", &P::RadialBlurWidth, &P::SetRadialBlurWidth)
      .Property("RadialBlurRange", &P::RadialBlurRange, &P::SetRadialBlurRange)
      .Property("VignettingIntensity", &P::VignettingIntensity, &P::SetVignettingIntensity)
      .Function("OnChangeQualityLevel", &P::OnChangeQualityLevel)
      .Function("DisableAllEffects", &P::DisableAllEffects)
      .Function("RevertAllEffects", &P::RevertAllEffects)
      .Function("Optimization", &P::Optimization)
      .Function("CheckEffectEnabled", &P::CheckEffectEnabled);
  using M = PostEffectsManager;
  using Cam = std::shared_ptr<torvo::Camera>;
  // Instance passes the address of the single manager, so scripts work on that object and not on a
  // copy. Most operations name their camera on each call; EndRadialBlur, HandleRadialBlur and
  // Update are bound directly to the member functions. In SetDOFEnabled the switch comes before
  // the camera, and the three numbers follow in the order d, sm, w.
  ClassBinder<M>(s, "Vantrel.PostEffectsManager")
      .StaticProperty("Instance", [] { return &M::Instance(); })
      .Function("CreatePostEffectProxy", [](M& m, Cam c) { return m.CreatePostEffectProxy(c); })
      .Function("GetPostEffectProxy", [](M& m, Cam c) { return m.GetPostEffectProxy(c); })
      .Function("StartRadialBlur", [](M& m, Cam c, float t) { m.StartRadialBlur(c, t); })
      .Function("EndRadialBlur", &M::EndRadialBlur)
      .Function("HandleRadialBlur", &M::HandleRadialBlur)
      .Function("Update", &M::Update)
      .Function("SetDOFEnabled", [](M& m, bool e, Cam c, float d, float sm, float w) { m.SetDOFEnabled(e, c, d, sm, w); })
      .Function("SetVignettingEnabled", [](M& m, bool e, Cam c) { m.SetVignettingEnabled(e, c); })
      .Function("DisableAllPostEffects", [](M& m, Cam c) { m.DisableAllPostEffects(c); })
      .Function("RevertAllPostEffects", [](M& m, Cam c) { m.RevertAllPostEffects(c); });
  ClassBinder<FullScreen>(s, "Vantrel.FullScreen")
      .StaticProperty("fullscreenTriangle", [] { return FullScreen::fullscreenTriangle(); })
      .StaticFunction("Blit", [](std::shared_ptr<torvo::RenderTexture> src, std::shared_ptr<torvo::RenderTexture> dst,
                                 std::shared_ptr<torvo::Material> mat, int pass) {
        // Blit takes the material by reference, so a null one must be stopped before it is
        // dereferenced; the call then does nothing and raises no error. Source and destination are
        // passed as raw pointers and may be null here, since get() on an empty shared pointer
        // gives nullptr.
        if (!torvo::IsNull(mat)) FullScreen::Blit(src.get(), dst.get(), *mat, pass);
      });
}

// Covers the interface's own post process and the scene transitions, which scripts drive
// separately from the stack above.
void BindScreen(torvo::lua::State& s) {
  using ImageEffect::UIPostProcess;
  ClassBinder<UIPostProcess>(s, "Vantrel.ImageEffect.UIPostProcess")
      .Property("BloomEnabled", &UIPostProcess::BloomEnabled, &UIPostProcess::SetBloomEnabled)
      .Property("ToneEnabled", &UIPostProcess::ToneEnabled, &UIPostProcess::SetToneEnabled)
      .Property("GrayEnabled", &UIPostProcess::GrayEnabled, &UIPostProcess::SetGrayEnabled)
      .Function("UpdateKeywords", &UIPostProcess::UpdateKeywords)
      .Function("BloomEnabledInternal", &UIPostProcess::BloomEnabledInternal)
      .StaticFunction("Exp2", &UIPostProcess::Exp2);
  using Cam = std::shared_ptr<torvo::Camera>;
  // Scripts get two levels of control. FadeIn, FadeOut, Close and ActiveSceneDistort are statics
  // and need no instance, and the static FadeIn takes both a source and a target camera. The
  // Internal variants and Capture act on one SceneDistort object, with FadeInInternal and Capture
  // taking a single camera.
  ClassBinder<SceneDistort>(s, "SceneDistort")
      .StaticFunction("FadeIn", [](Cam source, Cam target) { SceneDistort::FadeIn(source, target); })
      .StaticFunction("FadeOut", &SceneDistort::FadeOut)
      .StaticFunction("Close", &SceneDistort::Close)
      .StaticFunction("ActiveSceneDistort", &SceneDistort::ActiveSceneDistort)
      .Function("Capture", [](SceneDistort& d, Cam c) { return d.Capture(c); })
      .Function("FadeInInternal", [](SceneDistort& d, Cam c) { d.FadeInInternal(c); })
      .Function("FadeOutInternal", &SceneDistort::FadeOutInternal);
  ClassBinder<SceneFade>(s, "SceneFade").Function("Fade", &SceneFade::Fade).Function("Capture", &SceneFade::Capture);
}

// These effects can be bound without qualifying each name because of the using directive, which
// ends with this function and so does not affect the helpers above.
void BindSingleEffects(torvo::lua::State& s) {
  using namespace ImageEffect;
  ClassBinder<RadialBlur>(s, "Vantrel.ImageEffect.RadialBlur")
      .Property("BlurSpread", &RadialBlur::BlurSpread, &RadialBlur::SetBlurSpread)
      .Property("BlurRange", &RadialBlur::BlurRange, &RadialBlur::SetBlurRange);
  ClassBinder<ColorSaturation>(s, "Vantrel.ImageEffect.ColorSaturation")
      .Property("Saturation", &ColorSaturation::Saturation, &ColorSaturation::SetSaturation);
  // A static on the base class, so a script can check a lookup texture before it has any colour
  // effect to give it to.
  ClassBinder<ColorLutBase>(s, "Vantrel.ImageEffect.MirvaneColor.ColorLutBase")
      .StaticFunction("CheckLutDimensions",
                      [](std::shared_ptr<torvo::Texture2D> lut) { return ColorLutBase::CheckLutDimensions(lut); });
}

}  // namespace

// Registration, then BindComponents, then the helpers: the binders extend classes whose component
// types must already be known. The three helpers can run in any order among themselves, since they
// bind different paths.
void BindPostEffects(torvo::lua::State& s) {
  RegisterPostEffectComponents();
  torvo::lua::BindComponents(s);
  BindStack(s);
  BindScreen(s);
  BindSingleEffects(s);
}

}  // namespace Vantrel
