#pragma once
// What the render layer knows about the camera being rendered right now (process-wide, main
// thread), so Graphics calls and command buffers inside camera hooks draw with its matrices.
#include "torvo/render/render.h"

namespace torvo::detail {

struct CameraContext {
  Camera* camera = nullptr;
  /// Where the camera's scene is being drawn (null: the screen).
  RenderTexture* scene_target = nullptr;
  Rect viewport{};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
};

/// The innermost camera being rendered; camera == null outside camera rendering.
CameraContext& CurrentCamera();

/// Makes `ctx` current while it lives and restores the previous one after.
class CameraScope {
 public:
  explicit CameraScope(const CameraContext& ctx);
  ~CameraScope();
  CameraScope(const CameraScope&) = delete;
  CameraScope& operator=(const CameraScope&) = delete;

 private:
  CameraContext previous_;
};

struct QueuedMesh {
  std::shared_ptr<Mesh> mesh;
  Mat4 matrix{1.0f};
  std::shared_ptr<Material> material;
  int layer = 0;
  int submesh = 0;
};
/// Meshes queued by Graphics::DrawMesh for the cameras of the frame being rendered.
std::vector<QueuedMesh>& QueuedMeshes();

/// Full viewport of a target (null: the device's screen).
Rect FullViewport(const RenderTexture* target, const Device& device);

}  // namespace torvo::detail
