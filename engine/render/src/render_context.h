#pragma once
// What the render layer knows about the camera being rendered right now (process-wide, main
// thread), so Graphics calls and command buffers inside camera hooks draw with its matrices.
#include <map>
#include <memory>

#include "torvo/render/render.h"

namespace torvo::detail {

struct CameraContext {
  Camera* camera = nullptr;
  /// Where the camera's scene is being drawn (null: the screen).
  RenderTexture* scene_target = nullptr;
  Rect viewport{};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  /// The camera's own invert_culling (Graphics::invert_culling applies on top).
  bool invert_culling = false;
  /// Temporaries the camera's command buffers made, by property id; they live until the camera
  /// has finished (null outside camera rendering: a buffer then frees its own at its end).
  std::map<int, std::shared_ptr<RenderTexture>>* temporaries = nullptr;
};

/// Whether draws issued now cull front faces: the current camera's setting, inverted again by
/// the process-wide Graphics::invert_culling.
bool InvertCulling();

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
