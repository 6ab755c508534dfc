#pragma once
// UIPostProcess: on the camera that draws the user interface. The camera renders into an
// off-screen texture, which one pass of "Hidden/Vantrel/Image Effects/UIPostProcess" then lays
// over the screen, optionally with bloom (the stack's pyramid, on its own material), tone
// mapping and a grey picture, cut off by alpha. Main thread only, inside the camera's hooks.

#include <array>
#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/render_texture.h"

namespace Vantrel::ImageEffect {

class UIPostProcess final : public torvo::Component {
 public:
  static constexpr int maxPyramidBlurLevel = 16;
  static constexpr const char* kShaderName = "Hidden/Vantrel/Image Effects/UIPostProcess";
  const char* type_name() const override { return "UIPostProcess"; }
  ~UIPostProcess() override;

  // Script-visible fields (a direct write changes no keyword).
  float intensity = 1.0f;
  /// Gamma space.
  float threshhold = 1.0f;
  float softKnee = 0.5f;
  float diffusion = 7.0f;
  /// Sent as "_Cutoff": pixels with less alpha are left out.
  float cutoff = 0.0f;
  /// How much the glow covers what lies under the UI (the y of "_BloomParam").
  float blendFactor = 4.0f;
  bool bloomEnabled = false;
  bool tonemapEnabled = false;
  bool grayEnabled = false;

  /// A different value is stored and, with a material, its keyword switched ("BLOOM_ON" only
  /// where bloom is supported).
  bool BloomEnabled() const { return bloomEnabled; }
  void SetBloomEnabled(bool value);
  bool ToneEnabled() const { return tonemapEnabled; }
  void SetToneEnabled(bool value);
  bool GrayEnabled() const { return grayEnabled; }
  void SetGrayEnabled(bool value);
  /// All three keywords from the fields (nothing else applies the fields to a new material).
  void UpdateKeywords();
  /// Bloom wanted, supported and not grey: whether the bloom passes run (and the texture is
  /// half float).
  bool BloomEnabledInternal() const { return bloomEnabled && supportBloom && !grayEnabled; }
  static float Exp2(float x);

  /// The off-screen texture (null while disabled or before the first frame); for tests.
  const std::shared_ptr<torvo::RenderTexture>& render_texture() const { return renderTexture; }
  const std::shared_ptr<torvo::Material>& ui_material() const { return material; }
  bool support_bloom() const { return supportBloom; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnPreCull(torvo::Camera& camera) override;
  void OnPostRender(torvo::Camera& camera) override;

 private:
  void Bloom();
  void ReleasePyramid();

  std::shared_ptr<torvo::Material> material;
  bool supportBloom = false;
  torvo::Handle<torvo::Camera> camera;
  std::shared_ptr<torvo::RenderTexture> renderTexture;
  std::array<std::shared_ptr<torvo::RenderTexture>, maxPyramidBlurLevel> bloomBuffer1{};
  std::array<std::shared_ptr<torvo::RenderTexture>, maxPyramidBlurLevel> bloomBuffer2{};
  torvo::Vec4 bloomParam{0.0f};
};

}  // namespace Vantrel::ImageEffect
