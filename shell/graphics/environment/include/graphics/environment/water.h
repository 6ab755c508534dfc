#pragma once
// Water: a flat horizontal surface with a planar reflection rendered by a private mirrored
// camera per viewing camera, optional refraction of the scene behind it (the scene copy) and a
// depth-based edge (the custom depth). Its material's shader is "Hiden/Vantrel/Nature/Water".
// Main thread only, inside the frame and the camera's render hooks.

#include <cstdint>
#include <map>
#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/camera.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/renderer.h"
#include "torvo/render/shader.h"

namespace Vantrel::Water {

enum class WaterMode { Low = 0, High = 1 };
/// The reflection texture's side is the value times 256.
enum class ReflectResolution { Size256 = 1, Size512 = 2 };

/// The water surface. Before each camera draws it (camera above the surface only): for a
/// refractive water with depth at the High mode, a custom depth request to that camera; then the
/// reflection: the camera's mirror image about the plane y = height + m_ClipPlaneOffset renders
/// the layers m_ReflectLayers, clipped at that same plane, with culling inverted and (for the
/// main camera) the scene fog off, into "_ReflectionTex" of the material. A reflection camera
/// drawing water renders no reflection of its own (one water at a time renders one).
class Water final : public torvo::Component {
 public:
  const char* type_name() const override { return "Water"; }

  ReflectResolution reflectResolution = ReflectResolution::Size256;
  WaterMode m_WaterMode = WaterMode::High;
  /// Moves the mirror and clip plane up (positive) from the surface, in world units.
  float m_ClipPlaneOffset = 0.0f;
  /// The layers the reflection shows (0: none; the scene sets them).
  int m_ReflectLayers = 0;
  bool IsRefractive = false;
  bool useDepth = false;

  WaterMode CurrentMode() const { return m_WaterMode; }
  /// Stores the mode and updates the keywords.
  void SetCurrentMode(WaterMode mode);
  /// On the renderer's shared material: REFRACTIVE with IsRefractive; USE_DEPTH with
  /// IsRefractive, useDepth and the High mode. Nothing without renderer or material.
  void UpdateKeywords();

  /// The reflection texture (while enabled) and the reflection camera made for `viewer` (null
  /// before its first reflection and after the water was disabled).
  const std::shared_ptr<torvo::RenderTexture>& reflection_texture() const { return m_ReflectionTexture; }
  std::shared_ptr<torvo::Camera> ReflectionCameraFor(const torvo::Camera& viewer) const;
  /// The plane both mirror and clip use: (normal, w) with normal · x + w = 0 for its points.
  torvo::Vec4 ReflectionPlane() const;

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnWillRenderObject(torvo::Camera& camera) override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;

 private:
  using CameraMap = std::map<std::int64_t, torvo::Handle<torvo::Camera>>;
  torvo::Camera& PrivateCamera(CameraMap& map, const torvo::Camera& viewer, const char* kind);
  void DepthStep(torvo::Camera& camera);
  void ReflectionStep(torvo::Camera& camera);
  void CreateReflectionTexture();
  void CreateDepthTexture();
  void DestroyCameras(CameraMap& map);

  CameraMap m_ReflectionCameras;
  CameraMap m_DepthCameras;
  std::shared_ptr<torvo::RenderTexture> m_ReflectionTexture;
  std::shared_ptr<torvo::RenderTexture> m_DepthTexture;
  std::shared_ptr<torvo::Shader> m_DepthShader;
  torvo::Handle<torvo::Renderer> _renderer;
  bool usingSceneCopy_ = false;
};

/// The planar reflection about the plane (n, w) (n · x + w = 0, n of unit length), row by row
/// (1 - 2nx², -2nx·ny, -2nx·nz, -2w·nx), ... as a column-major matrix.
torvo::Mat4 ReflectionMatrix(const torvo::Vec4& plane);
/// A world plane through `point` with `normal` in the space of `world_to_camera`, facing
/// `side_sign`; a transformed normal of length 1e-5 or less gives the zero vector.
torvo::Vec4 CameraSpacePlane(const torvo::Mat4& world_to_camera, const torvo::Vec3& point, const torvo::Vec3& normal,
                             float side_sign);

}  // namespace Vantrel::Water
