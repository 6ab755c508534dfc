#pragma once
// Navigation meshes: the walkable surface of a scene baked from its triangles, and the queries
// characters need on it (the nearest walkable point, a straight walk along the surface).
//
// Areas: every walkable polygon belongs to one area, 0..31, and every query takes an area mask
// (bit n admits area n; 0xFFFFFFFF admits all). A mesh holds at most kMaxAreas different areas.
//
// Threads: a mesh is immutable once baked or decoded; its queries may run on any one thread at a
// time (the main thread in practice). Units are metres, positions are world space.
//
// Asset form (AssetType::kNavMesh, ".navmesh"), little-endian:
//   "TNAV", u32 version (1), f32[7] the bake settings in their order below, u8[16] the area each
//   polygon flag bit stands for (255: unused), u32 n, n bytes of the library's tile data
// Decode checks every count, index and size of the tile data before the mesh is used.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/math.h"
#include "torvo/core/status.h"

class dtNavMesh;

namespace torvo {

/// Every area admitted.
inline constexpr std::uint32_t kAllAreas = 0xFFFFFFFFu;

/// How finely the surface is sampled and the agent it is made for. Defaults suit a person-sized
/// agent on a few hundred metres of ground.
struct NavMeshBakeSettings {
  float cell_size = 0.2f;     // horizontal sampling, metres
  float cell_height = 0.1f;   // vertical sampling, metres
  float agent_radius = 0.4f;  // the surface keeps this far from walls
  float agent_height = 2.0f;  // lower ceilings are not walkable
  float agent_climb = 0.4f;   // steps up to this height are walked over
  float max_slope = 45.0f;    // degrees; steeper triangles are not walkable
  /// Islands smaller than this (square metres) are dropped.
  float min_region_area = 2.0f;
};

/// Triangles in world space that the bake rasterises: the walkable ones (flat enough) become
/// surface of `area` (0..31), the others obstacles.
struct NavMeshSource {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> triangles;  // three indices per triangle
  int area = 0;
};

/// What a walk along the surface found.
struct NavMeshRayHit {
  /// Where the walk stopped: at an obstacle (on the surface), or the end point as given.
  Vec3 position{0.0f};
  /// True when something stopped the walk before the end point, a start off the surface
  /// included.
  bool hit = false;
  /// False when no surface of the masked areas lies under the start (then position is the
  /// start and hit is true).
  bool started_on_mesh = false;
  /// Horizontal distance walked, metres.
  float distance = 0.0f;
};

class NavMesh final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kNavMesh;
  /// At most this many different areas in one mesh.
  static constexpr int kMaxAreas = 16;
  /// A bake covers at most this many cells along each horizontal side.
  static constexpr int kMaxCellsPerSide = 2048;

  /// Bakes the sources into one mesh. Invalid argument for bad settings, an index out of range,
  /// a non-finite vertex, an area outside 0..31, more than kMaxAreas areas, or a bounds too
  /// large for the cell size; not found when nothing is walkable.
  static Result<std::shared_ptr<NavMesh>> Bake(std::string name, std::span<const NavMeshSource> sources,
                                               const NavMeshBakeSettings& settings = {});
  /// The asset form back into a mesh; damaged ("NavMesh.Decode(name): ...") for bytes that are
  /// not a whole, consistent mesh. Never crashes on bad data; never null on success.
  static Result<std::shared_ptr<NavMesh>> Decode(std::string name, std::span<const std::uint8_t> bytes);
  /// The asset form; Decode(Encode()) queries alike.
  std::vector<std::uint8_t> Encode() const;
  /// Makes DecodeAsset and bundles read AssetType::kNavMesh. Idempotent; any thread.
  static void RegisterDecoder();

  ~NavMesh() override;
  const char* type_name() const override { return "NavMesh"; }

  /// The walkable point nearest to `position` (straight-line distance) within `max_distance`
  /// on the areas of `area_mask`; none when there is no such point. An infinite distance
  /// searches the whole mesh; a NaN or negative one, a non-finite position, or one more than
  /// 1,000 km from the mesh, finds nothing.
  std::optional<Vec3> SamplePosition(const Vec3& position, float max_distance, std::uint32_t area_mask) const;
  /// Walks in a straight line over the surface of the areas of `area_mask` from `from` towards
  /// `to`, stopping at the first edge it cannot cross. The start must lie on that surface
  /// (within the agent radius sideways and the agent height up or down); from anywhere else
  /// the walk stops at once. A `to` with infinite coordinates walks that way until stopped; a
  /// NaN in either point stops at once. Never answers a non-finite position for finite input.
  NavMeshRayHit Raycast(const Vec3& from, const Vec3& to, std::uint32_t area_mask) const;

  /// The box the mesh was baked in: every polygon lies inside.
  Bounds bounds() const;
  int polygon_count() const;
  /// Bit n set when some polygon is of area n.
  std::uint32_t areas() const;
  const NavMeshBakeSettings& settings() const;
  /// The library's mesh, for code that queries it directly (benchmarks); lives as long as this.
  const dtNavMesh& detour_mesh() const;

  struct Impl;
  /// Made by Bake and Decode only.
  NavMesh(std::string name, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvo
