#pragma once
// Command buffers: drawing commands kept until cleared, run at a camera event or at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torvo/core/math.h"
#include "torvo/core/object.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_texture.h"

namespace torvo {

class Camera;
class Device;

/// Where a command draws: a texture, the camera's own target, or a temporary made by
/// GetTemporaryRT under a property id.
struct RenderTargetIdentifier {
  enum class Kind : std::uint8_t { kTexture, kCameraTarget, kTemporary };
  Kind kind = Kind::kCameraTarget;
  std::shared_ptr<RenderTexture> texture;
  int temporary_id = 0;

  static RenderTargetIdentifier CameraTarget() { return {}; }
  static RenderTargetIdentifier Temporary(int id) { return {Kind::kTemporary, nullptr, id}; }
  RenderTargetIdentifier() = default;
  RenderTargetIdentifier(Kind k, std::shared_ptr<RenderTexture> t, int id) : kind(k), texture(std::move(t)), temporary_id(id) {}
  RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : kind(Kind::kTexture), texture(std::move(t)) {}  // NOLINT
};

enum class CameraEvent : std::uint8_t {
  kBeforeForwardOpaque,
  kAfterForwardOpaque,
  kBeforeForwardAlpha,
  kAfterForwardAlpha,
  kBeforeImageEffects,
  kAfterImageEffects,
  kAfterEverything,
};

/// A list of drawing commands kept until cleared; run by a camera at its event or at once
/// with Graphics::ExecuteCommandBuffer. Materials and meshes are held until Clear().
class CommandBuffer final : public Object {
 public:
  explicit CommandBuffer(std::string name = "CommandBuffer") : Object(std::move(name)) {}
  const char* type_name() const override { return "CommandBuffer"; }

  void SetRenderTarget(RenderTargetIdentifier target);
  void ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color);
  /// Pass -1 draws every pass; a null material copies with the built-in blit shader.
  void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest,
            std::shared_ptr<Material> material = nullptr, int pass = -1);
  void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material,
                int submesh = 0, int pass = -1);
  /// A pooled texture under a property id, also set as the global texture of that id; freed by
  /// ReleaseTemporaryRT, else when the camera running the buffer has finished (so the camera's
  /// later buffers and draws can read it), else when the buffer finishes running. A width or
  /// height of -n (n >= 1) is the pixel width or height of the camera running the buffer (the
  /// screen's outside camera rendering) divided by n, at least 1: -2 is half the camera's size,
  /// taken anew each run so that it follows the screen.
  void GetTemporaryRT(int id, const RenderTextureDesc& desc);
  void ReleaseTemporaryRT(int id);
  void SetGlobalFloat(int id, float v);
  void SetGlobalVector(int id, const Vec4& v);
  void SetGlobalColor(int id, const Color& c) { SetGlobalVector(id, c.ToVec4()); }
  void SetGlobalMatrix(int id, const Mat4& m);
  void SetGlobalTexture(int id, RenderTargetIdentifier t);
  void EnableShaderKeyword(std::string keyword);
  void DisableShaderKeyword(std::string keyword);
  void Clear() { commands_.clear(); }
  std::size_t size() const { return commands_.size(); }

  /// Runs the commands; `camera` (may be null) gives the camera target and matrices.
  void Execute(Device& device, Camera* camera) const;

 private:
  struct Command;
  std::vector<std::shared_ptr<const Command>> commands_;
};

}  // namespace torvo
