#pragma once
// Drawing of UI canvases: overlay canvases after every camera, camera canvases inside the
// rendering of their camera, among its transparent objects by sorting order. Vertices come from the UI toolkit's
// graphics; glyph quads get their UVs from the render layer's own glyph atlases.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "torvo/render/render.h"

namespace torvo {
class Canvas;
class Graphic;

class UiPass {
 public:
  /// Collects the world's root canvases for this frame.
  void BeginFrame(World& world);
  /// The canvases whose camera is `camera`, in sorting order (valid until EndFrame).
  std::vector<Canvas*> CanvasesFor(const Camera& camera) const;
  /// Draws one of them into the current target.
  void DrawCameraCanvas(Canvas& canvas, Device& device) { DrawCanvas(canvas, device); }
  /// Draws the overlay canvases onto the screen.
  void DrawOverlay(Device& device);
  /// Forgets graphics that no longer exist.
  void EndFrame();

 private:
  struct Cached {
    std::weak_ptr<Object> graphic;
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;  // one per glyph atlas for text
  };
  void DrawCanvas(Canvas& canvas, Device& device);
  void DrawGraphic(Graphic& graphic, const Mat4& canvas_to_screen, const Mat4& projection, Device& device);
  GlyphAtlas* AtlasFor(const std::string& path, int pixel_size);

  std::vector<std::shared_ptr<Canvas>> canvases_;
  std::unordered_map<std::int64_t, Cached> cache_;
  std::map<std::pair<std::string, int>, std::unique_ptr<GlyphAtlas>> atlases_;
};

}  // namespace torvo
