#pragma once
// FullScreen: one full-screen triangle drawn with a material pass, for the post effects.
// Main thread only.

#include <memory>

#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_texture.h"

namespace Vantrel {

class FullScreen {
 public:
  /// "Fullscreen Triangle": clip-space vertices (-1, -1, 0), (-1, 3, 0), (3, -1, 0), indices 0, 1,
  /// 2; made on first use and kept for the process. Shaders drawn with it derive their texture
  /// coordinates from the positions.
  static const std::shared_ptr<torvo::Mesh>& fullscreenTriangle();
  /// Makes `dest` the target (null: the screen, or the camera's rectangle of it while a camera
  /// renders), sets "_MainTex" of `mat` to `source` (may be null) and draws pass `pass` over the
  /// whole target. The material keeps `source` bound until the next Blit with it.
  static void Blit(torvo::RenderTexture* source, torvo::RenderTexture* dest, torvo::Material& mat, int pass);
};

}  // namespace Vantrel
