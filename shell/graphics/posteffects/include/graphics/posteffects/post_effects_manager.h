#pragma once
// PostEffectsManager: the scripts' entry to the post-effect stack. It attaches the stack to a
// camera, runs the timed radial-blur fade (driven once per frame by GraphicsManager), switches
// vignetting, and disables or restores all effects. A lazily made process-wide singleton (an
// entry of ShellServices); main thread only.

#include <functional>
#include <memory>

#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"

namespace Vantrel {

class PostEffectsManager {
 public:
  enum class FadeState { FadeIn = 0, FadeOut = 1, None = 2 };
  /// The peak radial-blur width of the fade.
  static constexpr float MAX_RB_BLUR_SPREAD = 0.5f;

  /// The manager, made on first use; making it runs GraphicsManager::Init() so that the
  /// per-frame drive exists. Valid until ShellServices::Release.
  static PostEffectsManager& Instance();

  /// The camera object's proxy, adding an OrinPostEffect (whose set-up adds the proxy) when the
  /// object has none. Null for a null camera.
  std::shared_ptr<ImageEffect::OrinPostEffectProxy> CreatePostEffectProxy(const std::shared_ptr<torvo::Camera>& cam);
  /// The camera object's proxy, or null.
  std::shared_ptr<ImageEffect::OrinPostEffectProxy> GetPostEffectProxy(const std::shared_ptr<torvo::Camera>& cam);

  /// Attaches the stack, switches radial blur on (where the level allows it) at width and range
  /// 0, and fades it in over `fadeInTime` seconds (scaled game time). Nothing for a null camera.
  void StartRadialBlur(const std::shared_ptr<torvo::Camera>& cam, float fadeInTime);
  /// Fades the blur out over `fadeOutTime` seconds, then switches it off.
  void EndRadialBlur(float fadeOutTime);
  /// One frame of the fade: width up to 0.5 and range up to 2.0 during the fade-in, back to 0
  /// during the fade-out.
  void HandleRadialBlur();
  /// The same as HandleRadialBlur().
  void Update() { HandleRadialBlur(); }
  /// Accepted and without effect.
  void SetDOFEnabled(bool enable, const std::shared_ptr<torvo::Camera>& cam, float focalDistance, float Smoothness,
                     float BlurWidth);
  /// True attaches the stack if needed and switches vignetting on through the proxy; false
  /// switches it off on an existing proxy only.
  void SetVignettingEnabled(bool enable, const std::shared_ptr<torvo::Camera>& cam);
  /// The existing proxy's DisableAllEffects / RevertAllEffects; nothing without one.
  void DisableAllPostEffects(const std::shared_ptr<torvo::Camera>& cam);
  void RevertAllPostEffects(const std::shared_ptr<torvo::Camera>& cam);

  FadeState radial_blur_fade_state() const { return _radialBlurFadeState; }
  std::shared_ptr<ImageEffect::OrinPostEffectProxy> current_proxy() const { return _currentPostEffectProxy.Get(); }

  PostEffectsManager();

 private:
  torvo::Handle<ImageEffect::OrinPostEffectProxy> _currentPostEffectProxy;
  float _radialBlurFadeTime = 0.0f;
  float _radialBlurCurrentTime = 0.0f;
  FadeState _radialBlurFadeState = FadeState::None;
};

/// Hooks of the post-effect part into parts built later (the water's under-water state). An
/// entry of ShellServices; an empty entry reads as "no".
struct PostEffectLinks {
  /// Whether the camera is under water (sun shafts are skipped then).
  std::function<bool(const torvo::Camera&)> camera_under_water;
  static PostEffectLinks& Get();
  /// Fills the quality chain's links to the proxies and the radial blur (idempotent).
  static void InstallQualityLinks();
};

}  // namespace Vantrel
