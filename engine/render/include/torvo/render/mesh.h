#pragma once
// Meshes: vertex arrays and triangle lists per sub-mesh, and their asset form.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/math.h"
#include "torvo/core/status.h"
#include "torvo/render/device_resource.h"

namespace torvo {

/// The bones a vertex follows: indices into the mesh's bind poses with their weights (summing to
/// 1; a weight of 0 leaves its index unused).
struct BoneWeight {
  std::array<std::uint32_t, 4> index{};
  std::array<float, 4> weight{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A skinned draw takes at most this many bones (the vertex stage's uniform space is small on
/// the weakest GPUs).
inline constexpr int kMaxSkinBones = 48;

/// Vertex arrays (each empty or as long as `positions`), triangle lists per sub-mesh.
///
/// Asset JSON form (AssetType::kMesh): flat number lists
///   {"name": "Cube", "positions": [x, y, z, ...], "normals": [...3], "tangents": [...4],
///    "colors": [...4], "uv0": [...2], "uv1": [...2], "submeshes": [[0, 1, 2, ...], ...]}
///    "boneIndices": [...4], "boneWeights": [...4], "bindPoses": [16 numbers per pose, column by column]}
/// Only positions and at least one sub-mesh are required; lengths and indices are checked.
class Mesh final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kMesh;
  explicit Mesh(std::string name = "Mesh");
  const char* type_name() const override { return "Mesh"; }

  /// A 1x1 quad in the XY plane centred on the origin, facing -z (seen by a default camera).
  static std::shared_ptr<Mesh> Quad();
  /// A 1x1x1 cube centred on the origin: 24 vertices (a flat normal and 0..1 UVs per face).
  static std::shared_ptr<Mesh> Cube();
  /// The clip-space triangle (-1,-1), (-1,3), (3,-1) covering the whole target.
  static const std::shared_ptr<Mesh>& FullScreenTriangle();

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;
  std::vector<Color> colors;
  std::vector<Vec2> uv0;
  std::vector<Vec2> uv1;
  /// For skinning: per vertex (empty or as long as positions), and the bind poses (mesh space to
  /// each bone's space at bind time) that the indices name.
  std::vector<BoneWeight> bone_weights;
  std::vector<Mat4> bind_poses;

  /// Sets the triangle indices of one sub-mesh (grows the sub-mesh count as needed).
  void SetTriangles(std::vector<std::uint32_t> indices, int submesh = 0);
  const std::vector<std::uint32_t>& triangles(int submesh = 0) const;
  int submesh_count() const { return static_cast<int>(submeshes_.size()); }
  void set_submesh_count(int count);
  /// Local bounds of the positions.
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  /// Damaged when an array's length differs from positions or an index (triangle or bone) is out
  /// of range; the detail names the mesh and the fault.
  Status Validate() const;
  /// Call after editing the arrays so devices upload again (SetTriangles does it itself).
  void MarkChanged() { ++revision_; }
  std::uint64_t revision() const { return revision_; }

  DeviceResource* device_resource() const { return gpu_.get(); }
  void set_device_resource(std::unique_ptr<DeviceResource> r) const { gpu_ = std::move(r); }

 private:
  std::vector<std::vector<std::uint32_t>> submeshes_;
  Bounds bounds_;
  std::uint64_t revision_ = 1;
  mutable std::unique_ptr<DeviceResource> gpu_;
};

}  // namespace torvo
