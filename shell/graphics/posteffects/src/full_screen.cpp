#include "graphics/posteffects/full_screen.h"

#include "torvo/render/graphics.h"

namespace Vantrel {

const std::shared_ptr<torvo::Mesh>& FullScreen::fullscreenTriangle() {
  static const std::shared_ptr<torvo::Mesh> mesh = [] {
    auto m = std::make_shared<torvo::Mesh>("Fullscreen Triangle");
    m->positions = {{-1.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}, {3.0f, -1.0f, 0.0f}};
    m->SetTriangles({0, 1, 2});
    m->RecalculateBounds();
    return m;
  }();
  return mesh;
}

void FullScreen::Blit(torvo::RenderTexture* source, torvo::RenderTexture* dest, torvo::Material& mat, int pass) {
  // The device's own full-screen draw is this triangle; it also knows the camera's rectangle.
  torvo::Graphics::Blit(source, dest, &mat, pass);
}

}  // namespace Vantrel
