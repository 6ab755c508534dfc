#pragma once
// Cameras: what they see, where they draw, their hooks and command buffers.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/command_buffer.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"

namespace torvo {

class World;

enum class CameraClearFlags : std::uint8_t { kSkybox, kSolidColor, kDepth, kNothing };

/// A camera on a scene object. Rendering a camera runs, on the components of its object:
/// OnPreCull → culling (OnWillRenderObject on the rendered objects' components) → OnPreRender →
/// opaque → transparent → image effects (each component with HasImageEffect(), in component
/// order; the last one writes the camera's target, the others pooled intermediates; without
/// effects, a camera forced into a render texture copies its intermediate to its target here) →
/// OnPostRender. Command buffers run at their events; from the image effects on, the camera
/// target they name is the final one.
class Camera final : public Component {
 public:
  Camera() = default;
  /// For Clone(): every setting, command buffers included.
  Camera(const Camera&) = default;
  const char* type_name() const override { return "Camera"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  CameraClearFlags clear_flags = CameraClearFlags::kSkybox;
  Color background_color{0.19f, 0.30f, 0.47f, 0.0f};
  std::uint32_t culling_mask = 0xFFFFFFFFu;
  /// Cameras render in increasing depth.
  float depth = 0.0f;
  /// Normalised viewport rectangle within the target.
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000.0f;
  float field_of_view = 60.0f;  // vertical, degrees
  bool orthographic = false;
  float orthographic_size = 5.0f;  // half height in world units
  /// Null renders to the screen.
  std::shared_ptr<RenderTexture> target_texture;
  bool allow_hdr = true;
  bool allow_msaa = true;
  bool use_occlusion_culling = true;
  /// Culls front faces instead of back faces (and the reverse): a mirrored view, as a reflection
  /// camera's matrix makes it, turns the winding of every triangle around.
  bool invert_culling = false;
  /// Draws the scene into a pooled intermediate even without image effects, copied to the
  /// camera's rectangle of its target at the end, so that command buffers can read the camera
  /// target. Without it a camera drawing to the screen has no texture to read (its target reads
  /// as white).
  bool force_into_render_texture = false;
  /// Draws the depth of the opaque queue into a depth texture before the scene, published while
  /// the camera renders as the global texture "_CameraDepthTexture" with "torvo_ZBufferParams"
  /// (near, far, 0, 0) to undo the projection; the texture goes back to the pool after the
  /// camera (image effects that blur by distance read it).
  bool depth_texture = false;
  /// Per-layer maximum distance; 0 uses the far plane.
  std::array<float, 32> layer_cull_distances{};

  /// Pixel size of the viewport in its target (the screen size comes from the Application).
  int pixel_width() const;
  int pixel_height() const;
  Rect pixel_rect() const;
  /// The target's width / height in pixels (or the value set).
  float aspect() const;
  void set_aspect(float aspect) { aspect_ = aspect; }
  void ResetAspect() { aspect_ = 0.0f; }

  /// GL-style matrices: camera space looks down -z, clip z in -1..1. The view follows the
  /// transform unless set (reflection cameras), until ResetWorldToCameraMatrix.
  Mat4 world_to_camera_matrix() const;
  void set_world_to_camera_matrix(const Mat4& m);
  void ResetWorldToCameraMatrix() { custom_view_ = false; }
  /// The projection with its near plane replaced by `clip_plane` (camera space, (n, d) with
  /// n · p + d = 0), for reflections that must not show what lies below the mirror.
  Mat4 CalculateObliqueMatrix(const Vec4& clip_plane) const;
  Mat4 projection_matrix() const;
  /// Replaces the automatic projection until ResetProjectionMatrix.
  void set_projection_matrix(const Mat4& m);
  void ResetProjectionMatrix() { custom_projection_ = false; }
  /// The automatic projection from the fields above.
  Mat4 NonCustomProjection() const;

  /// x, y in the camera's viewport (0..1), z the distance in front of the camera.
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  Ray ViewportPointToRay(const Vec2& viewport) const;
  Ray ScreenPointToRay(const Vec2& screen) const;

  /// Draws every renderer with `shader` instead of its own, keeping the material's values.
  /// With a tag (such as "RenderType"), each renderer is drawn with the passes of `shader` whose
  /// value of that tag (the pass's own, else the shader's) equals the value its own shader has;
  /// a renderer no pass matches is left out. The shader is held until reset.
  void SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag);
  void ResetReplacementShader() { replacement_.reset(); replacement_tag_.clear(); }
  const std::shared_ptr<Shader>& replacement_shader() const { return replacement_; }
  const std::string& replacement_tag() const { return replacement_tag_; }

  void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
  void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent event);
  void RemoveAllCommandBuffers();
  std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent event) const;

  /// Renders this camera now through the current device (its hooks run as in a frame), also
  /// when the component is disabled (cameras rendered by hand); nothing once destroyed.
  void Render();

  /// The first enabled camera tagged "MainCamera" in the world; null if none.
  static std::shared_ptr<Camera> main(World& world);
  /// Enabled cameras of the world, in render order (depth, then creation).
  static std::vector<std::shared_ptr<Camera>> AllCameras(World& world);

 private:
  float aspect_ = 0.0f;
  bool custom_projection_ = false;
  bool custom_view_ = false;
  Mat4 view_{1.0f};
  Mat4 projection_{1.0f};
  std::shared_ptr<Shader> replacement_;
  std::string replacement_tag_;
  std::multimap<CameraEvent, std::shared_ptr<CommandBuffer>> command_buffers_;
};

}  // namespace torvo
