#pragma once
// Displacement: a top-down orthographic camera that renders a two-channel half-float map of
// what displaces the world around it, published to all shaders as "_DisplaceTex" with
// "_DisplaceCameraSize", "_DisplaceCenter" and the global keyword "DISPLACEMENT" while enabled.
// Main thread only.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"
#include "torvo/render/render_texture.h"

class Displacement final : public torvo::Component {
 public:
  const char* type_name() const override { return "Displacement"; }
  ~Displacement() override;

  /// Side of the square map in pixels.
  int textureSize = 512;

  /// The map (null before the first frame, or on a device without RG half float).
  const std::shared_ptr<torvo::RenderTexture>& texture() const { return rt; }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnPostRender(torvo::Camera& camera) override;

 private:
  torvo::Handle<torvo::Camera> camera;
  std::shared_ptr<torvo::RenderTexture> rt;
};
