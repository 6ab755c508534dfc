// Checks the library's tile data before the library sees it: it trusts every count, index and
// offset in it, so a damaged or hostile file would otherwise read and write out of bounds.
#include <DetourAlloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "nav_mesh_impl.h"

namespace torvo {
namespace {

std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

bool Finite(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The library squares distances between vertices and query points in single precision; past
// these sizes a square overflows and its nearest-point search reads through a null pointer.
constexpr float kMaxCoordinate = 1e7f;
// The narrowest tile accepted: absolutely, and for each unit of its coordinates.
constexpr float kMinTileExtent = 1e-3f;  // m
constexpr float kMinTileExtentPerCoordinate = 1e-5f;

bool Inside(const float* v, std::size_t count, const float* lo, const float* hi) {
  for (std::size_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k)
      if (!(v[3 * i + k] >= lo[k] && v[3 * i + k] <= hi[k])) return false;
  return true;
}

struct Layout {
  std::size_t verts, polys, links, detail_meshes, detail_verts, detail_tris, bv_tree, off_mesh, end;
};

// Where each array starts, in the order the library lays them out; false when a count is
// negative or the sizes overflow.
bool LayoutOf(const dtMeshHeader& h, Layout* out) {
  const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > (1 << 24)) return false;
  std::size_t at = Align4(sizeof(dtMeshHeader));
  auto take = [&at](std::size_t bytes) {
    const std::size_t start = at;
    at += Align4(bytes);
    return start;
  };
  out->verts = take(sizeof(float) * 3 * static_cast<std::size_t>(h.vertCount));
  out->polys = take(sizeof(dtPoly) * static_cast<std::size_t>(h.polyCount));
  out->links = take(sizeof(dtLink) * static_cast<std::size_t>(h.maxLinkCount));
  out->detail_meshes = take(sizeof(dtPolyDetail) * static_cast<std::size_t>(h.detailMeshCount));
  out->detail_verts = take(sizeof(float) * 3 * static_cast<std::size_t>(h.detailVertCount));
  out->detail_tris = take(4 * static_cast<std::size_t>(h.detailTriCount));
  out->bv_tree = take(sizeof(dtBVNode) * static_cast<std::size_t>(h.bvNodeCount));
  out->off_mesh = take(sizeof(dtOffMeshConnection) * static_cast<std::size_t>(h.offMeshConCount));
  out->end = at;
  return true;
}

Status Check(const std::uint8_t* data, std::size_t size, const std::array<std::uint8_t, NavMesh::kMaxAreas>& flag_area,
             std::uint32_t* areas) {
  auto bad = [](std::string why) { return Status::Damaged("tile data: " + why); };
  if (size < sizeof(dtMeshHeader)) return bad("shorter than its header");
  const auto& h = *reinterpret_cast<const dtMeshHeader*>(data);
  if (h.magic != DT_NAVMESH_MAGIC) return bad("wrong magic number");
  if (h.version != DT_NAVMESH_VERSION) return bad("version " + std::to_string(h.version) + " is not " +
                                                  std::to_string(DT_NAVMESH_VERSION));
  if (h.x != 0 || h.y != 0 || h.layer != 0) return bad("not a single tile at the origin");
  Layout at{};
  if (!LayoutOf(h, &at)) return bad("a negative or oversized count");
  if (at.end != size) return bad("counts give " + std::to_string(at.end) + " bytes, the data has " + std::to_string(size));
  if (h.polyCount < 1) return bad("no polygons");
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return bad("off-mesh connections are not supported");
  if (h.detailMeshCount != h.polyCount) return bad("not one detail mesh per polygon");
  if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3) || !(h.bmax[0] > h.bmin[0]) || !(h.bmax[2] > h.bmin[2]) ||
      h.bmax[1] < h.bmin[1])
    return bad("empty or non-finite bounds");
  for (int k = 0; k < 3; ++k)
    if (std::abs(h.bmin[k]) > kMaxCoordinate || std::abs(h.bmax[k]) > kMaxCoordinate)
      return bad("bounds beyond " + std::to_string(static_cast<long>(kMaxCoordinate)) + " m");
  // The library turns a query box into tile numbers by dividing by the tile's width and depth: a
  // tile narrower than a millimetre, or than its coordinates resolve, makes one nearest-point
  // search walk millions of tile numbers.
  for (int k : {0, 2}) {
    const float extent = h.bmax[k] - h.bmin[k];
    const float scale = std::max(std::abs(h.bmin[k]), std::abs(h.bmax[k]));
    if (!(extent >= kMinTileExtent) || !(extent >= kMinTileExtentPerCoordinate * scale))
      return bad("a tile narrower than its coordinates resolve");
  }
  if (!std::isfinite(h.bvQuantFactor) || !(h.bvQuantFactor > 0.0f) || !std::isfinite(h.walkableClimb) ||
      !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius))
    return bad("non-finite parameters");

  const auto* verts = reinterpret_cast<const float*>(data + at.verts);
  if (!Finite(verts, 3 * static_cast<std::size_t>(h.vertCount))) return bad("a non-finite vertex");
  const auto* detail_verts = reinterpret_cast<const float*>(data + at.detail_verts);
  if (!Finite(detail_verts, 3 * static_cast<std::size_t>(h.detailVertCount))) return bad("a non-finite detail vertex");
  // Vertices lie in the bounds, give or take what the cells round off.
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const float margin = 10.0f + 0.01f * (h.bmax[k] - h.bmin[k]);
    lo[k] = h.bmin[k] - margin;
    hi[k] = h.bmax[k] + margin;
  }
  if (!Inside(verts, static_cast<std::size_t>(h.vertCount), lo, hi) ||
      !Inside(detail_verts, static_cast<std::size_t>(h.detailVertCount), lo, hi))
    return bad("a vertex outside the bounds");
  const auto* polys = reinterpret_cast<const dtPoly*>(data + at.polys);
  const auto* details = reinterpret_cast<const dtPolyDetail*>(data + at.detail_meshes);
  const auto* tris = data + at.detail_tris;
  *areas = 0;
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& p = polys[i];
    const std::string which = "polygon " + std::to_string(i) + ": ";
    if (p.getType() != DT_POLYTYPE_GROUND) return bad(which + "not a ground polygon");
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) return bad(which + "vertex count out of range");
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h.vertCount) return bad(which + "vertex index out of range");
      const unsigned n = p.neis[j];
      if (n & DT_EXT_LINK) {
        if ((n & 0xff) > 7 && (n & 0xff) != 0xff) return bad(which + "bad edge direction");
      } else if (n > static_cast<unsigned>(h.polyCount)) {
        return bad(which + "neighbour out of range");
      }
    }
    int bit = -1;
    for (int b = 0; b < NavMesh::kMaxAreas; ++b)
      if (p.flags == (1u << b)) bit = b;
    if (bit < 0 || flag_area[static_cast<std::size_t>(bit)] == kUnusedFlag ||
        p.getArea() != DetourArea(flag_area[static_cast<std::size_t>(bit)]))
      return bad(which + "flags and area disagree with the area table");
    *areas |= 1u << flag_area[static_cast<std::size_t>(bit)];
    const dtPolyDetail& d = details[i];
    if (static_cast<std::size_t>(d.vertBase) + d.vertCount > static_cast<std::size_t>(h.detailVertCount) ||
        static_cast<std::size_t>(d.triBase) + d.triCount > static_cast<std::size_t>(h.detailTriCount))
      return bad(which + "detail mesh out of range");
    // The library's nearest-point search assumes at least one triangle per polygon.
    if (d.triCount < 1) return bad(which + "no detail triangles");
    for (int t = 0; t < d.triCount; ++t) {
      const std::uint8_t* tri = tris + 4 * (static_cast<std::size_t>(d.triBase) + static_cast<std::size_t>(t));
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= p.vertCount + d.vertCount) return bad(which + "detail triangle index out of range");
      // A triangle with a repeated corner has no edge the nearest-point search looks at.
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) return bad(which + "a degenerate detail triangle");
    }
  }
  // A walk along the surface crosses an edge into the polygon beyond it and trusts that polygon
  // to share the edge: a neighbour that does not, or does not point back, can send it to and fro
  // for ever. Every inner edge is one edge of two polygons, each naming the other.
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& p = polys[i];
    for (int j = 0; j < p.vertCount; ++j) {
      const unsigned n = p.neis[j];
      if (n == 0 || (n & DT_EXT_LINK)) continue;
      const int other = static_cast<int>(n) - 1;
      const dtPoly& q = polys[other];
      const unsigned short a = p.verts[j], b = p.verts[(j + 1) % p.vertCount];
      bool shared = other != i;
      if (shared) {
        shared = false;
        for (int k = 0; k < q.vertCount && !shared; ++k)
          shared = q.verts[k] == b && q.verts[(k + 1) % q.vertCount] == a && q.neis[k] == static_cast<unsigned>(i) + 1;
      }
      if (!shared) return bad("polygon " + std::to_string(i) + ": neighbour " + std::to_string(other) + " does not share the edge");
    }
  }
  const auto* nodes = reinterpret_cast<const dtBVNode*>(data + at.bv_tree);
  for (int i = 0; i < h.bvNodeCount; ++i) {
    const int index = nodes[i].i;
    // A leaf names a polygon; an inner node that misses jumps forward past its subtree.
    if (index >= 0 ? index >= h.polyCount : (static_cast<std::int64_t>(i) - index > h.bvNodeCount))
      return bad("bounding tree node " + std::to_string(i) + " out of range");
  }
  return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<NavMesh::Impl>> OpenTile(const NavMeshBakeSettings& settings,
                                                const std::array<std::uint8_t, NavMesh::kMaxAreas>& flag_area,
                                                std::vector<std::uint8_t> tile) {
  for (int b = 0; b < NavMesh::kMaxAreas; ++b) {
    const std::uint8_t a = flag_area[static_cast<std::size_t>(b)];
    if (a == kUnusedFlag) continue;
    if (a > 31) return Status::Damaged("area table: area " + std::to_string(a) + " is not one of 0..31");
    for (int c = 0; c < b; ++c)
      if (flag_area[static_cast<std::size_t>(c)] == a) return Status::Damaged("area table: area " + std::to_string(a) + " twice");
  }
  if (tile.size() < sizeof(dtMeshHeader)) return Status::Damaged("tile data: shorter than its header");
  // The library reads the tile in place through aligned structures: its own allocation, which
  // it frees with the mesh once it has taken it.
  auto* data = static_cast<std::uint8_t*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
  if (!data) return Status::IoError("no memory for " + std::to_string(tile.size()) + " bytes of tile data");
  std::memcpy(data, tile.data(), tile.size());
  auto impl = std::make_unique<NavMesh::Impl>();
  if (Status checked = Check(data, tile.size(), flag_area, &impl->areas); !checked) {
    dtFree(data);
    return checked;
  }
  impl->mesh.reset(dtAllocNavMesh());
  impl->query.reset(dtAllocNavMeshQuery());
  if (!impl->mesh || !impl->query) {
    dtFree(data);
    return Status::IoError("no memory for a navigation mesh");
  }
  const auto& header = *reinterpret_cast<const dtMeshHeader*>(data);
  dtNavMeshParams params{};
  for (int k = 0; k < 3; ++k) params.orig[k] = header.bmin[k];
  params.tileWidth = header.bmax[0] - header.bmin[0];
  params.tileHeight = header.bmax[2] - header.bmin[2];
  params.maxTiles = 1;
  params.maxPolys = header.polyCount;
  // A tile the mesh did not take is still ours.
  if (dtStatusFailed(impl->mesh->init(&params)) ||
      dtStatusFailed(impl->mesh->addTile(data, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    return Status::Damaged("tile data: the library refused it");
  }
  if (dtStatusFailed(impl->query->init(impl->mesh.get(), 64))) return Status::IoError("cannot start the mesh queries");
  const auto& h = header;
  impl->settings = settings;
  impl->flag_area = flag_area;
  impl->tile = std::move(tile);
  impl->bounds = Bounds::FromMinMax(Vec3(h.bmin[0], h.bmin[1], h.bmin[2]), Vec3(h.bmax[0], h.bmax[1], h.bmax[2]));
  impl->polygons = h.polyCount;
  return impl;
}

}  // namespace torvo
