#pragma once
// OrinPostEffect: the scene camera's post-effect stack. Sun shafts, the bloom pyramid, radial
// blur, colour lookup, vignetting and saturation are composed by one full-screen pass of the
// shader "Hidden/Vantrel/Image Effects/OrinPostEffect" whose variant the material keywords
// choose; sun shafts and bloom prepare their textures in passes of their own first. Which
// effects may run is the companion OrinPostEffectProxy's business (orin_post_effect_proxy.h).
//
// Main thread only; rendering runs inside the camera's image-effect call. Temporary textures
// come from the engine's pool and go back after the frame's composite.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"

namespace Vantrel::ImageEffect {

/// How sun shafts are laid over the frame.
enum class ScreenBlendMode : int { Screen = 0, Add = 1 };
/// "Screen", "Add", or the number of a value outside the enumeration.
std::string ToString(ScreenBlendMode mode);

class OrinPostEffect final : public torvo::Component {
 public:
  static constexpr int maxPyramidBlurLevel = 16;
  static constexpr std::string_view kShaderName = "Hidden/Vantrel/Image Effects/OrinPostEffect";
  static constexpr std::string_view kBloomShaderName = "Hidden/Vantrel/Image Effects/Bloom";

  const char* type_name() const override { return "OrinPostEffect"; }
  ~OrinPostEffect() override;

  // --- parameters (script-visible; the defaults of a new component) ---
  bool _sunShaftsEnabled = false;
  ScreenBlendMode _sunShaftsScreenBlendMode = ScreenBlendMode::Screen;
  std::weak_ptr<torvo::Transform> _sunTransform;
  torvo::Color _sunColor{1.0f, 1.0f, 1.0f, 1.0f};
  float _sunShaftsBlurRadius = 2.5f;
  float _sunShaftsIntensity = 1.15f;
  float _sunShaftsMaxRadius = 0.75f;
  bool _bloomEnabled = false;
  /// 0 gives no visible bloom (and the pyramid is then skipped).
  float _bloomIntensity = 0.0f;
  /// Gamma space.
  float _bloomThreshhold = 1.0f;
  float _bloomSoftKnee = 0.5f;
  /// Sets the pyramid depth.
  float _bloomDiffusion = 7.0f;
  bool _radialBlurEnabled = false;
  float _radialBlurWidth = 0.5f;
  float _radialBlurRange = 5.0f;
  bool _lutEnabled = false;
  /// A strip of N slices of N x N (width N * N, height N). Without one, or with another shape,
  /// the lookup is off.
  std::shared_ptr<torvo::Texture2D> _lutTexture;
  bool _vignettingEnabled = false;
  /// Sent x 0.1.
  float _vignettingIntensity = 5.0f;
  bool _saturationEnable = false;
  float _saturation = 1.0f;

  // --- switches: a different value is stored and that effect's keywords refreshed ---
  bool SunShaftsEnabled() const { return _sunShaftsEnabled; }
  void SetSunShaftsEnabled(bool value);
  bool BloomEnabled() const { return _bloomEnabled; }
  /// Also sets the camera's HDR permission to (value and bloom supported).
  void SetBloomEnabled(bool value);
  bool RadialBlurEnabled() const { return _radialBlurEnabled; }
  void SetRadialBlurEnabled(bool value);
  bool LutEnabled() const { return _lutEnabled; }
  void SetLutEnabled(bool value);
  bool VignettingEnabled() const { return _vignettingEnabled; }
  void SetVignettingEnabled(bool value);
  bool SaturationEnable() const { return _saturationEnable; }
  void SetSaturationEnable(bool value);

  /// Once (guarded by `inited`): takes the camera, switches its multisampling off, adds the proxy
  /// when the object has none, and checks bloom support.
  void Init();
  /// Applies all six effects' keywords to the composite material (nothing without one).
  void EnableShaderKeywords();
  /// 2 to the power x, as e^(x ln 2).
  static float Exp2(float x);

  /// The composite material (null until the first rendered frame), the bloom material (null
  /// while bloom is unsupported); for tests and tools.
  const std::shared_ptr<torvo::Material>& composite_material() const { return _material; }
  bool bloom_supported() const { return _bloomSupported; }
  bool inited() const { return inited_; }
  /// Passes drawn by the last rendered frame, the composite included (benchmarks count them).
  int last_pass_count() const { return passes_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;
  bool HasImageEffect() const override { return true; }
  void OnRenderImage(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) override;

 private:
  void BloomSupportCheck();
  void ApplyKeywords(int effect);
  void SunShafts(torvo::Camera& camera, torvo::RenderTexture& source);
  void Bloom(torvo::Camera& camera, torvo::RenderTexture& source);
  void Draw(torvo::RenderTexture* source, torvo::RenderTexture* dest, torvo::Material& mat, int pass);
  bool LutUsable() const;

  std::string _shaderName{kShaderName};
  std::shared_ptr<torvo::Shader> _shader;
  std::shared_ptr<torvo::Material> _material;
  bool _supported = false;
  torvo::Handle<torvo::Camera> _camera;
  std::vector<std::shared_ptr<torvo::RenderTexture>> _tempRTList;
  bool inited_ = false;
  std::array<std::shared_ptr<torvo::RenderTexture>, maxPyramidBlurLevel> m_BloomBuffer1{};
  std::array<std::shared_ptr<torvo::RenderTexture>, maxPyramidBlurLevel> m_BloomBuffer2{};
  torvo::Vec4 bloomParam{0.0f};
  torvo::Vec4 radialBlurParam{0.0f};
  bool _bloomSupported = false;
  std::shared_ptr<torvo::Material> _bloomMaterial;
  int passes_ = 0;
};

}  // namespace Vantrel::ImageEffect
