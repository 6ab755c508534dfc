#pragma once
// What a NavMesh holds: the library's mesh and query object over one tile, and the table that
// turns area masks into the library's 16 polygon flag bits.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "torvo/nav/nav_mesh.h"

namespace torvo {

inline constexpr std::uint8_t kUnusedFlag = 255;

struct DetourMeshDeleter {
  void operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
};
struct DetourQueryDeleter {
  void operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }
};

struct NavMesh::Impl {
  NavMeshBakeSettings settings;
  /// flag_area[b]: the area (0..31) polygon flag bit b stands for, or kUnusedFlag.
  std::array<std::uint8_t, kMaxAreas> flag_area{};
  /// The tile data as stored (the library keeps its own copy).
  std::vector<std::uint8_t> tile;
  std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh;
  std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query;
  Bounds bounds;
  int polygons = 0;
  std::uint32_t areas = 0;

  /// The library's include flags for an area mask.
  std::uint16_t FlagsFor(std::uint32_t area_mask) const {
    std::uint16_t flags = 0;
    for (int b = 0; b < kMaxAreas; ++b)
      if (flag_area[b] != kUnusedFlag && (area_mask >> flag_area[b]) & 1u) flags |= static_cast<std::uint16_t>(1u << b);
    return flags;
  }
};

/// Checks `tile` (the library's tile data) against itself and the flag table, then opens it.
/// Damaged, naming the first inconsistency, for data the library must not see.
Result<std::unique_ptr<NavMesh::Impl>> OpenTile(const NavMeshBakeSettings& settings,
                                                const std::array<std::uint8_t, NavMesh::kMaxAreas>& flag_area,
                                                std::vector<std::uint8_t> tile);

/// Invalid argument, naming the setting, for sizes that are not finite and positive or a slope
/// outside (0, 90) degrees.
Status CheckBakeSettings(const NavMeshBakeSettings& settings);

/// The library's area id of our area n: 0 is its "not walkable".
inline std::uint8_t DetourArea(int area) { return static_cast<std::uint8_t>(area + 1); }

}  // namespace torvo
