/*
 * Switches camera effects on and off through the proxy on the camera's object, and runs the timed
 * fade of the radial blur. StartRadialBlur and EndRadialBlur only set up the fade;
 * HandleRadialBlur, reached through a QualityLinks hook, applies the values and moves the clock.
 * One proxy and one clock serve the blur, so a new start takes over from the fade before it.
 */
#include "graphics/posteffects/post_effects_manager.h"

#include <algorithm>

#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/quality_links.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/time.h"
#include "torvo/core/world.h"

namespace Vantrel {

using ImageEffect::OrinPostEffect;
using ImageEffect::OrinPostEffectProxy;

PostEffectLinks& PostEffectLinks::Get() { return ShellServices::Current().Get<PostEffectLinks>(); }

void PostEffectLinks::InstallQualityLinks() {
  auto& links = QualityLinks::Get();
  // A hook that is already set stays, so repeated installs change nothing.
  if (!links.post_effect_proxies)
    links.post_effect_proxies = [] {
      if (!torvo::World::HasCurrent()) return;
      for (const auto& proxy : torvo::World::Current().FindObjectsOfType<OrinPostEffectProxy>())
        if (proxy->is_active_and_enabled()) proxy->OnChangeQualityLevel();
    };
  if (!links.handle_radial_blur) links.handle_radial_blur = [] { PostEffectsManager::Instance().HandleRadialBlur(); };
}

PostEffectsManager::PostEffectsManager() {
  PostEffectLinks::InstallQualityLinks();
  GraphicsManager::Init();
}

PostEffectsManager& PostEffectsManager::Instance() { return ShellServices::Current().Get<PostEffectsManager>(); }

// Makes sure the camera's object has the effect, then looks up the proxy. The result can still be
// null, so callers test it.
std::shared_ptr<OrinPostEffectProxy> PostEffectsManager::CreatePostEffectProxy(const std::shared_ptr<torvo::Camera>& cam) {
  if (torvo::IsNull(cam) || !cam->object()) return nullptr;
  torvo::SceneObject& o = *cam->object();
  if (!o.GetComponent<OrinPostEffect>()) o.AddComponent<OrinPostEffect>();
  return o.GetComponent<OrinPostEffectProxy>();
}

std::shared_ptr<OrinPostEffectProxy> PostEffectsManager::GetPostEffectProxy(const std::shared_ptr<torvo::Camera>& cam) {
  if (torvo::IsNull(cam) || !cam->object()) return nullptr;
  return cam->object()->GetComponent<OrinPostEffectProxy>();
}

void PostEffectsManager::StartRadialBlur(const std::shared_ptr<torvo::Camera>& cam, float fadeInTime) {
  if (torvo::IsNull(cam)) return;
  auto proxy = CreatePostEffectProxy(cam);
  _currentPostEffectProxy = proxy;
  if (proxy) {
    proxy->SetRadialBlurEnabled(true);
    proxy->SetRadialBlurWidth(0.0f);
    proxy->SetRadialBlurRange(0.0f);
  }
  // The fade is armed even without a proxy; HandleRadialBlur then returns before it uses these
  // values.
  _radialBlurFadeTime = fadeInTime;
  _radialBlurCurrentTime = 0.0f;
  _radialBlurFadeState = FadeState::FadeIn;
}

// The fade-out counts down from the full width and range, whatever the fade-in had reached.
void PostEffectsManager::EndRadialBlur(float fadeOutTime) {
  _radialBlurFadeTime = fadeOutTime;
  _radialBlurCurrentTime = 0.0f;
  _radialBlurFadeState = FadeState::FadeOut;
}

void PostEffectsManager::HandleRadialBlur() {
  auto proxy = _currentPostEffectProxy.Get();
  if (!proxy || _radialBlurFadeState == FadeState::None) return;
  // A fade time of 0 (or less) is over at once: p is 1, not a division by zero.
  const float p = _radialBlurFadeTime > 0.0f ? std::clamp(_radialBlurCurrentTime / _radialBlurFadeTime, 0.0f, 1.0f) : 1.0f;
  // With a fade time of 0 this is true on the first call, as 0 >= 0, and the end values are set at
  // once.
  const bool over = _radialBlurCurrentTime >= _radialBlurFadeTime;
  if (_radialBlurFadeState == FadeState::FadeIn) {
    if (!over) {
      proxy->SetRadialBlurWidth(MAX_RB_BLUR_SPREAD * p);
      proxy->SetRadialBlurRange(2.0f * p);
    } else {
      proxy->SetRadialBlurWidth(MAX_RB_BLUR_SPREAD);
      proxy->SetRadialBlurRange(2.0f);
      _radialBlurFadeState = FadeState::None;
    }
  } else {
    if (!over) {
      // With a fade time of 2 s and 0.5 s gone, p is 0.25: the width is three quarters of the
      // maximum and the range is 1.5.
      proxy->SetRadialBlurWidth(MAX_RB_BLUR_SPREAD - MAX_RB_BLUR_SPREAD * p);
      proxy->SetRadialBlurRange(2.0f - 2.0f * p);
    } else {
      _radialBlurFadeState = FadeState::None;
      proxy->SetRadialBlurEnabled(false);
      // Without a proxy, later calls leave at the top until the next StartRadialBlur.
      _currentPostEffectProxy.Reset();
    }
  }
  // Time is added after the values are applied, so the first call of a timed fade shows p = 0.
  if (torvo::World::HasCurrent()) _radialBlurCurrentTime += torvo::World::Current().time().delta_time();
}

void PostEffectsManager::SetDOFEnabled(bool, const std::shared_ptr<torvo::Camera>&, float, float, float) {}

void PostEffectsManager::SetVignettingEnabled(bool enable, const std::shared_ptr<torvo::Camera>& cam) {
  // Enabling may add the effect to the camera; disabling only looks for a proxy, so it adds
  // nothing just to turn it off.
  if (enable) {
    if (auto proxy = CreatePostEffectProxy(cam)) proxy->SetVignettingEnabled(true);
  } else if (auto proxy = GetPostEffectProxy(cam)) {
    proxy->SetVignettingEnabled(false);
  }
}

void PostEffectsManager::DisableAllPostEffects(const std::shared_ptr<torvo::Camera>& cam) {
  if (auto proxy = GetPostEffectProxy(cam)) proxy->DisableAllEffects();
}

void PostEffectsManager::RevertAllPostEffects(const std::shared_ptr<torvo::Camera>& cam) {
  if (auto proxy = GetPostEffectProxy(cam)) proxy->RevertAllEffects();
}

}  // namespace Vantrel
