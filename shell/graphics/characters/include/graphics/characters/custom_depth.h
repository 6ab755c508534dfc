#pragma once
// The custom depth pre-pass: a cheap depth texture for water depth effects. Only meshes marked
// with CustomDepthObject (terrain above all) are drawn, depth only, into a small texture
// published as the global "_CustomDepthTex", and only when a render was asked for and the
// picture would differ from the last one. Main thread only, inside the camera's render hooks.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_texture.h"

namespace Vantrel {

/// Marks its object's mesh for the custom depth. The object is treated as static: the mesh of
/// the MeshFilter and the local-to-world matrix are taken once, when the component starts; an
/// object without a MeshFilter takes no part. Whenever a camera with a CustomDepthRenderer is
/// about to draw the object, the mesh and matrix join that renderer's collection.
class CustomDepthObject : public torvo::Component {
 public:
  const char* type_name() const override { return "CustomDepthObject"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Null until the start, and for an object without a mesh filter.
  std::shared_ptr<torvo::Mesh> mesh;
  torvo::Mat4 matrix{1.0f};

  void OnStart() override;
  void OnWillRenderObject(torvo::Camera& camera) override;
};

/// On a camera: renders the collected marked meshes into the depth texture "CustomDepth" of
/// max(screen / resolutionScale, 256) pixels a side (16-bit depth, depth-only format) before
/// the camera renders, when forceRender is set or a render was requested (IsNeedRender) and the
/// camera moved or turned since the last render, the marked meshes it collected differ from the
/// last rendered ones, or the screen size changed (the texture is then made anew at the new size
/// and published again). A request is used up by the frame, drawn or not; the collection is
/// emptied before every camera render. Without the depth shader "Hidden/Vantrel/Render Depth"
/// nothing is drawn.
class CustomDepthRenderer final : public torvo::Component {
 public:
  const char* type_name() const override { return "CustomDepthRenderer"; }

  /// Render whenever something changed, without a request.
  bool forceRender = false;
  /// Divisor of the screen size (values below 1 count as 1).
  int resolutionScale = 3;

  /// Requests a render this frame (write-only to the scripts, as IsNeedRender).
  void SetIsNeedRender(bool need) { isNeedRender = need; }
  bool IsNeedRender() const { return isNeedRender; }
  /// Appends one mesh with its matrix to this frame's collection (kept until the camera renders).
  void AddMesh(std::shared_ptr<torvo::Mesh> mesh, const torvo::Mat4& matrix);

  /// The texture, owned by the renderer (null before creation and after destruction).
  const std::shared_ptr<torvo::RenderTexture>& depthTexture() const { return depthTexture_; }
  /// Renders done since creation (tests and benchmarks count them).
  int render_count() const { return renders_; }

  void OnCreate() override;
  void OnPreRender(torvo::Camera& camera) override;
  void OnDestroy() override;

 private:
  struct Drawn {
    std::weak_ptr<torvo::Mesh> mesh;
    torvo::Mat4 matrix;
  };
  /// Makes the texture for the current screen size, if it has another size or none; true when made.
  bool EnsureTexture();
  bool CollectionChanged() const;
  void Render(torvo::Camera& camera);

  torvo::Handle<torvo::Camera> camera_;
  std::shared_ptr<torvo::Material> depthMaterial_;
  std::shared_ptr<torvo::RenderTexture> depthTexture_;
  std::vector<std::shared_ptr<torvo::Mesh>> meshes_;
  std::vector<torvo::Mat4> matrices_;
  std::vector<Drawn> drawn_;
  bool isNeedRender = false;
  bool stale_ = true;  // the texture holds no picture of the current size yet
  torvo::Vec3 lastCameraPos{0.0f};
  torvo::Vec3 lastCameraDir{0.0f};
  int renders_ = 0;
};

}  // namespace Vantrel
