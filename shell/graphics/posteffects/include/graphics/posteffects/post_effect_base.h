#pragma once
// PostEffectBase: what every single-purpose camera image effect shares (image_effects.h): its
// shader found by name through ShaderCache, a material made once, the device's support asked
// once, and the frame copied unchanged whenever the effect cannot run. Main thread only,
// inside the camera's image-effect call.

#include <memory>
#include <string>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"

namespace Vantrel::ImageEffect {

class PostEffectBase : public torvo::Component {
 public:
  const char* type_name() const override { return "PostEffectBase"; }
  ~PostEffectBase() override;

  /// True once support was confirmed; otherwise false without image effects on the device,
  /// else the shader's own support (cached).
  virtual bool Supported();
  /// Finds the shader by name (once), checks support and makes the material once; false when
  /// the effect cannot run.
  virtual bool CreateResources();

  const std::shared_ptr<torvo::Material>& effect_material() const { return _material; }
  const std::string& shader_name() const { return _shaderName; }

  void OnCreate() override;
  bool HasImageEffect() const override { return true; }
  /// Copies the frame when CreateResources() fails; otherwise Render().
  void OnRenderImage(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) final;
  /// The disable step: the material is destroyed at once (made again on the next frame).
  void OnDisable() override;

 protected:
  /// The effect's own drawing, with resources present.
  virtual void Render(torvo::Camera& camera, torvo::RenderTexture& source, torvo::RenderTexture* destination) = 0;
  /// The frame unchanged.
  static void Copy(torvo::RenderTexture& source, torvo::RenderTexture* destination);

  std::shared_ptr<torvo::Shader> _shader;
  std::shared_ptr<torvo::Material> _material;
  std::string _shaderName;
  bool _supported = false;
  torvo::Handle<torvo::Camera> _camera;
};

}  // namespace Vantrel::ImageEffect
