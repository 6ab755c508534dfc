#pragma once
// Renderers: the components that draw a mesh with materials.

#include <cstddef>
#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"

namespace torvo {

class SceneRenderer;
struct StaticBatchPart;
namespace detail {
struct RenderAccess;
struct StaticBatchAccess;
}

/// What draws in the scene: materials (one per sub-mesh; the last repeats), sorting order,
/// lightmap index (-1 none) and scale-offset (scale x, y, offset z, w).
class Renderer : public Component {
 public:
  const char* type_name() const override { return "Renderer"; }
  std::vector<std::shared_ptr<Material>> shared_materials;
  /// Among transparent objects, lower orders draw first (before the render queue and the distance
  /// decide); a camera canvas draws after the objects of its own sorting order and below.
  int sorting_order = 0;
  int lightmap_index = -1;
  Vec4 lightmap_scale_offset{1.0f, 1.0f, 0.0f, 0.0f};

  const std::shared_ptr<Material>& shared_material() const;
  void set_shared_material(std::shared_ptr<Material> m);
  /// The renderer's own copy of the first material, made on first use.
  std::shared_ptr<Material> material();
  /// The renderer's own copies of every material slot, each made on first use of its slot (a
  /// slot holding a material the renderer did not copy itself, shared or newly assigned, is
  /// copied). Null slots stay null. Changing a copy changes only this renderer.
  std::vector<std::shared_ptr<Material>> materials();
  /// The mesh drawn; null draws nothing.
  virtual std::shared_ptr<Mesh> mesh() const = 0;
  /// World-space bounds of the mesh as drawn (culling uses them).
  virtual Bounds bounds() const;
  /// Seen by some camera in the last rendered frame.
  bool is_visible() const { return visible_; }

 protected:
  Renderer() = default;
  /// For Clone(): the settings; a copy is not visible yet and instances its own material anew.
  Renderer(const Renderer& other)
      : Component(other),
        shared_materials(other.shared_materials),
        sorting_order(other.sorting_order),
        lightmap_index(other.lightmap_index),
        lightmap_scale_offset(other.lightmap_scale_offset) {}

 private:
  friend class SceneRenderer;
  friend struct detail::RenderAccess;
  friend struct detail::StaticBatchAccess;
  bool visible_ = false;
  /// Set by CombineStaticBatches (static_batching.h); a copy starts without one.
  std::shared_ptr<const StaticBatchPart> static_batch_;
  bool seen_this_frame_ = false;
  /// The copies this renderer made, by slot: a slot is its own while it still holds that copy.
  std::vector<const Material*> instances_;
  std::shared_ptr<Material> InstanceSlot(std::size_t slot);
};

class MeshFilter final : public Component {
 public:
  const char* type_name() const override { return "MeshFilter"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> mesh;
};

/// Draws the MeshFilter's mesh of its object.
class MeshRenderer final : public Renderer {
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer&) = default;
  const char* type_name() const override { return "MeshRenderer"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> mesh() const override;
};

/// Draws `shared_mesh` posed by `bones` (one transform per bind pose of the mesh), skinned on
/// the GPU: each vertex follows up to four bones by its weights. A mesh without bone weights,
/// or with more than kMaxSkinBones bind poses, draws in its bind pose.
class SkinnedMeshRenderer final : public Renderer {
 public:
  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer&) = default;
  const char* type_name() const override { return "SkinnedMeshRenderer"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> shared_mesh;
  std::vector<std::weak_ptr<Transform>> bones;
  /// Keep the pose current while no camera sees the renderer (pieces of a broken object fly out
  /// of view and back).
  bool update_when_offscreen = false;
  std::shared_ptr<Mesh> mesh() const override { return shared_mesh; }
  /// Bounds of the posed mesh: the mesh's bounds under each skin matrix, together (a vertex
  /// blends those positions, so it lies inside); the bind pose's when it cannot be skinned.
  Bounds bounds() const override;

  /// The skin matrices of the current pose, one per bind pose: renderer world-to-local x bone
  /// local-to-world x bind pose (identity for a missing or destroyed bone). Empty when the mesh
  /// cannot be skinned (no bone weights, no bind poses, too many bones).
  std::vector<Mat4> SkinMatrices() const;
  /// The same into `out` (replaced whole): a caller that keeps `out` from frame to frame reuses
  /// its storage and allocates nothing.
  void SkinMatrices(std::vector<Mat4>& out) const;
};

}  // namespace torvo
