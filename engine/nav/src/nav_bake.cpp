// Baking: the sources' triangles are rasterised into a height field of cells, the walkable
// spans are shrunk by the agent radius, grouped into regions, traced into polygons and handed to
// the library as one tile.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>

#include "nav_mesh_impl.h"

namespace torvo {
namespace {

// Turns triangles into a navigation mesh of a single Detour tile. Bake checks the settings with
// CheckBakeSettings, merges the sources into one list with an area per triangle, and then runs the
// Recast stages in a fixed order, each needing what earlier ones built. Areas travel from
// triangles to polygons, where each polygon also gets the flag bit that flag_area assigns to its
// area. Bad input gives an invalid argument, an empty surface not found, and a failing library
// step an I/O error. The deleters free the Recast objects on every early return.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContoursDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Infinity is greater than zero, so the finite test is needed as well; NaN fails both.
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

Status CheckBakeSettings(const NavMeshBakeSettings& s) {
  // Climb and minimum region area may be zero, unlike the other sizes: no steps are climbed, or no
  // island is dropped for its size.
  if (!Positive(s.cell_size) || !Positive(s.cell_height) || !Positive(s.agent_radius) || !Positive(s.agent_height) ||
      !std::isfinite(s.agent_climb) || s.agent_climb < 0.0f || !std::isfinite(s.min_region_area) ||
      s.min_region_area < 0.0f)
    return Status::InvalidArgument("bake settings: sizes must be finite and positive");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(s.max_slope > 0.0f && s.max_slope < 90.0f)) return Status::InvalidArgument("bake settings: max_slope must lie in (0, 90) degrees");
  // The limits are in cells because the bake works in cells: a radius of 0.5 m at 0.25 m cells is
  // 2.
  if (s.agent_radius / s.cell_size > 100.0f) return Status::InvalidArgument("bake settings: agent_radius is over 100 cells");
  if (s.agent_height / s.cell_height > 1000.0f) return Status::InvalidArgument("bake settings: agent_height is over 1000 cells");
  return Status::Ok();
}

Result<std::shared_ptr<NavMesh>> NavMesh::Bake(std::string name, std::span<const NavMeshSource> sources,
                                               const NavMeshBakeSettings& settings) {
  if (Status ok = CheckBakeSettings(settings); !ok) return ok;
  // The vertical part of a unit normal is the cosine of the slope, so a triangle is flat enough at
  // or above this value, about 0.707 for 45 degrees.
  const float walkable_y = std::cos(settings.max_slope * kDeg2Rad);

  // One vertex and index list for the whole bake, with an area per triangle (0: obstacle).
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> tri_areas;
  // The set drops duplicates and sorts, so the same areas get the same flag bits whatever the
  // order of the sources.
  std::set<int> used_areas;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    const NavMeshSource& src = sources[s];
    const std::string which = "source " + std::to_string(s) + ": ";
    if (src.area < 0 || src.area > 31) return Status::InvalidArgument(which + "area " + std::to_string(src.area) + " is not one of 0..31");
    if (src.triangles.size() % 3 != 0) return Status::InvalidArgument(which + "the index count is not a multiple of 3");
    // Each source counts its indices from 0. After a first source of 4 vertices, index 2 of the
    // second becomes 6.
    const std::size_t base = verts.size() / 3;
    // Recast takes counts as int and vertices as three floats each, so the totals must fit before
    // the casts below.
    if (base + src.vertices.size() > static_cast<std::size_t>(INT_MAX / 3) ||
        tris.size() + src.triangles.size() > static_cast<std::size_t>(INT_MAX))
      return Status::InvalidArgument(which + "too many vertices or triangles");
    for (const Vec3& v : src.vertices) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Status::InvalidArgument(which + "a non-finite vertex");
      verts.insert(verts.end(), {v.x, v.y, v.z});
    }
    for (std::size_t t = 0; t < src.triangles.size(); t += 3) {
      const std::uint32_t* idx = &src.triangles[t];
      for (int k = 0; k < 3; ++k)
        if (idx[k] >= src.vertices.size()) return Status::InvalidArgument(which + "index " + std::to_string(idx[k]) + " out of range");
      // The length is twice the triangle's area. A degenerate triangle has length 0, which would
      // divide by zero below, and is kept as an obstacle.
      const Vec3 n = glm::cross(src.vertices[idx[1]] - src.vertices[idx[0]], src.vertices[idx[2]] - src.vertices[idx[0]]);
      const float len = glm::length(n);
      // Either winding: a floor is a floor whichever way its triangles turn.
      const bool walkable = len > 0.0f && std::abs(n.y) / len >= walkable_y;
      for (int k = 0; k < 3; ++k) tris.push_back(static_cast<int>(base + idx[k]));
      tri_areas.push_back(walkable ? DetourArea(src.area) : RC_NULL_AREA);
      if (walkable) used_areas.insert(src.area);
    }
  }
  // This also keeps an empty vertex list from rcCalcBounds, which reads the first vertex
  // unconditionally.
  if (tris.empty() || used_areas.empty())
    return Status::NotFound("nothing walkable in " + std::to_string(tris.size() / 3) + " triangles");
  if (used_areas.size() > static_cast<std::size_t>(kMaxAreas))
    return Status::InvalidArgument(std::to_string(used_areas.size()) + " different areas; a navigation mesh holds at most " +
                                   std::to_string(kMaxAreas));
  std::array<std::uint8_t, kMaxAreas> flag_area;
  flag_area.fill(kUnusedFlag);
  std::size_t next = 0;
  // Areas 0, 3 and 7 take bits 0, 1 and 2, and the other slots stay unused. The count was checked
  // above, so next stays within the array.
  for (int a : used_areas) flag_area[next++] = static_cast<std::uint8_t>(a);

  rcConfig cfg{};
  cfg.cs = settings.cell_size;
  cfg.ch = settings.cell_height;
  cfg.walkableSlopeAngle = settings.max_slope;
  // Height and radius round up and climb rounds down, so the agent never gets more room than asked
  // for. At 0.5 m cells, a height of 1.8 becomes 4 cells and a climb of 0.9 becomes 1.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.agent_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agent_radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Square metres become a number of cells: 2 square metres at 0.5 m cells are 2 / 0.25 = 8.
  cfg.minRegionArea = static_cast<int>(settings.min_region_area / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  const int nverts = static_cast<int>(verts.size() / 3);
  const int ntris = static_cast<int>(tris.size() / 3);
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  const float width = cfg.bmax[0] - cfg.bmin[0], depth = cfg.bmax[2] - cfg.bmin[2], height = cfg.bmax[1] - cfg.bmin[1];
  // Compared as floats before rcCalcGridSize converts to int, so a huge span is refused instead of
  // overflowing.
  if (width / cfg.cs > kMaxCellsPerSide || depth / cfg.cs > kMaxCellsPerSide || height / cfg.ch > 8000.0f)
    return Status::InvalidArgument("the sources span " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                                   std::to_string(depth) + " m, over " + std::to_string(kMaxCellsPerSide) +
                                   " cells a side (or 8000 high) at this cell size");
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // The grid size is rounded, so a strip under half a cell wide comes out as 0: 0.2 m at 0.5 m
  // cells. It still needs one cell.
  cfg.width = std::max(cfg.width, 1);
  cfg.height = std::max(cfg.height, 1);

  // False turns off Recast's logging and timers; failures are reported through fail instead.
  rcContext ctx(false);
  auto fail = [](const char* step) { return Status::IoError(std::string("baking failed at ") + step + " (out of memory?)"); };
  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("the height field");
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), tri_areas.data(), ntris, *solid, cfg.walkableClimb))
    return fail("rasterising");
  // The order matters: this filter makes low obstacles walkable again, and the next two then
  // remove ledges and spots without headroom. Run after them, it could bring back spans they had
  // removed.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) return fail("compacting");
  // The compact field holds all that later stages read, so the larger one is freed early to lower
  // peak memory.
  solid.reset();
  // Shrinking comes before the regions are built, so that passages too narrow for the agent
  // separate them.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("the agent radius");
  // rcBuildRegions reads this distance field and fails without it.
  if (!rcBuildDistanceField(&ctx, *chf)) return fail("the distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");
  std::unique_ptr<rcContourSet, ContoursDeleter> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return fail("contours");
  std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
  // The detail mesh samples heights from the compact field, so chf must live until here.
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("the detail mesh");
  // Triangles can be flat enough and still leave nothing once radius and headroom are applied, so
  // this is tested apart from the earlier check.
  if (pmesh->npolys == 0)
    return Status::NotFound("nothing walkable is left once the agent's radius (" + std::to_string(settings.agent_radius) +
                            " m) and height are kept clear");
  // Polygons store vertex indices in 16 bits, with 0xffff reserved for an empty slot.
  if (pmesh->nverts >= 0xffff)
    return Status::InvalidArgument(std::to_string(pmesh->nverts) + " polygon vertices, over the 65535 of one mesh; bake with larger cells");
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Stored areas are one higher than the source's, since 0 means not walkable. With areas 0 and
    // 3 in use, a stored 4 is area 3, which has bit 1 and so flag 2.
    const int area = pmesh->areas[i] - 1;
    for (int b = 0; b < kMaxAreas; ++b)
      if (flag_area[static_cast<std::size_t>(b)] == area) pmesh->flags[i] = static_cast<unsigned short>(1u << b);
  }

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // The tile wants these in metres, not in the cell counts of cfg.
  params.walkableHeight = settings.agent_height;
  params.walkableRadius = settings.agent_radius;
  params.walkableClimb = settings.agent_climb;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  // The tree over the polygons' boxes lets queries skip most of the tile.
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return fail("the tile data");
  // The data comes from Detour's allocator, so it is copied into a vector and given back with
  // dtFree.
  std::vector<std::uint8_t> tile(data, data + size);
  dtFree(data);
  auto impl = OpenTile(settings, flag_area, std::move(tile));
  if (!impl) return impl.status().WithContext("the baked mesh");
  return std::make_shared<NavMesh>(std::move(name), std::move(*impl));
}

}  // namespace torvo
