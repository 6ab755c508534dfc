#pragma once
// The single-purpose camera image effects, each a component with its own shader (names begin
// with "Hidden/Vantrel/Image Effects/"), all on PostEffectBase (post_effect_base.h). Scenes
// carry them on their cameras; nothing attaches them by code. Main thread only.

#include <memory>

#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/post_effect_base.h"
#include "torvo/anim/curve.h"
#include "torvo/assets/texture.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"

namespace Vantrel::ImageEffect {

/// "Radial Blur": the frame blurred toward the centre.
class RadialBlur final : public PostEffectBase {
 public:
  const char* type_name() const override { return "RadialBlur"; }
  float _BlurSpread = 0.5f;
  float _BlurRange = 5.0f;
  float BlurSpread() const { return _BlurSpread; }
  void SetBlurSpread(float v) { _BlurSpread = v; }
  float BlurRange() const { return _BlurRange; }
  void SetBlurRange(float v) { _BlurRange = v; }
  void OnStart() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "ColorSaturation": 0 grey, 1 unchanged, up to 5.
class ColorSaturation final : public PostEffectBase {
 public:
  const char* type_name() const override { return "ColorSaturation"; }
  float _saturation = 1.0f;
  float Saturation() const { return _saturation; }
  /// Stores the value limited to 0..5.
  void SetSaturation(float v);
  void OnStart() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "Vignetting": darker towards the corners.
class Vignetting final : public PostEffectBase {
 public:
  const char* type_name() const override { return "Vignetting"; }
  float _intensity = 5.0f;
  void OnStart() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "Sun Scattering": a glow round the sun that fades in while the sun is seen (in the view, in
/// front, nothing in between) and out while it is not, at one intensity unit per second of
/// game time; at 0 the frame is copied unchanged.
class SunScattering final : public PostEffectBase {
 public:
  const char* type_name() const override { return "SunScattering"; }
  ScreenBlendMode _screenBlendMode = ScreenBlendMode::Screen;
  std::weak_ptr<torvo::Transform> _sunTransform;
  torvo::Color _color{1.0f, 1.0f, 1.0f, 1.0f};
  float _intensity = 1.15f;
  float _maxRadius = 0.75f;
  float _curIntensity = 0.0f;
  void OnStart() override;

 protected:
  void Render(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "Mirvane Color Base": a colour lookup through a strip of N slices of N x N.
class ColorLutBase : public PostEffectBase {
 public:
  const char* type_name() const override { return "ColorLutBase"; }
  std::shared_ptr<torvo::Texture2D> _lutTexture;
  /// No texture passes; a texture passes when its width is its height squared. Otherwise the
  /// warning "[MirvaneColor] Lut <name> has invalid dimensions." and false.
  static bool CheckLutDimensions(const std::shared_ptr<torvo::Texture2D>& lut);
  /// Sets the shader, checks the table and disables a ColorCorrection on the same object.
  void OnStart() override;

 protected:
  /// An invalid table copies the frame: sampled as a strip it would scramble every colour.
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

class ColorLutEffect final : public ColorLutBase {
 public:
  const char* type_name() const override { return "ColorLutEffect"; }
};

/// The classic bloom (`Bloom`) and glow (`GlowEffect`): a quarter-size threshold and two blur
/// passes added back. Their shader is "Bloom Classic": the stack owns "Bloom" with another pass
/// layout. Intensity 0 copies the frame.
class BloomClassicBase : public PostEffectBase {
 public:
  static constexpr const char* kShaderName = "Hidden/Vantrel/Image Effects/Bloom Classic";
  float _intensity = 1.0f;
  float _threshhold = 0.27f;
  float _blurWidth = 1.0f;

 protected:
  /// `tint` is taken off the threshold; `composite` is the final pass.
  void Draw(torvo::RenderTexture& source, torvo::RenderTexture* destination, float tint, int composite);
};

class Bloom final : public BloomClassicBase {
 public:
  const char* type_name() const override { return "Bloom"; }
  float AgonyTint = 0.0f;
  void OnStart() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

class GlowEffect final : public BloomClassicBase {
 public:
  const char* type_name() const override { return "GlowEffect"; }
  GlowEffect();
  void OnStart() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "DOF": blur by distance from the focal distance (or the focal object), read from the
/// camera's depth texture, which the effect switches on.
class DepthOfField final : public PostEffectBase {
 public:
  const char* type_name() const override { return "DepthOfField"; }
  bool _foregroundBlur = false;
  float _focalDistance = 50.0f;
  float _smoothness = 0.0f;
  float _blurWidth = 0.25f;
  std::weak_ptr<torvo::Transform> _focalObject;
  /// Also needs depth render textures.
  bool Supported() override;
  void OnStart() override;

 protected:
  void Render(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;

 private:
  bool depth_checked_ = false;
  bool depth_supported_ = false;
};

/// "Sun Shafts": light streaming from the sun through the gaps of the scene.
class SunShafts final : public PostEffectBase {
 public:
  const char* type_name() const override { return "SunShafts"; }
  ScreenBlendMode _screenBlendMode = ScreenBlendMode::Screen;
  std::weak_ptr<torvo::Transform> _sunTransform;
  torvo::Color _sunColor{1.0f, 1.0f, 1.0f, 1.0f};
  float _sunShaftBlurRadius = 2.5f;
  float _sunShaftIntensity = 1.15f;
  float _maxRadius = 0.75f;
  void OnStart() override;

 protected:
  void Render(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;
};

/// "Color Correction": a red, green and blue curve (identity by default) baked into a 256 x 4
/// table when asked for.
class ColorCorrection final : public PostEffectBase {
 public:
  const char* type_name() const override { return "ColorCorrection"; }
  torvo::AnimationCurve _redChannel = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  torvo::AnimationCurve _greenChannel = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  torvo::AnimationCurve _blueChannel = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  bool _updateTexturesOnStartup = false;
  /// The baked table (null until the first frame with resources).
  const std::shared_ptr<torvo::Texture2D>& rgb_channel_texture() const { return _rgbChannelTex; }
  /// Asks for the table to be baked again on the next frame (after a curve changed).
  void UpdateTextures() { update_ = true; }
  bool CreateResources() override;
  void OnStart() override;
  void OnDisable() override;

 protected:
  void Render(torvo::Camera&, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;

 private:
  std::shared_ptr<torvo::Texture2D> _rgbChannelTex;
  bool update_ = false;
};

}  // namespace Vantrel::ImageEffect
