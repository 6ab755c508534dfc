// The mesh's asset form and its queries.
#include "torvo/nav/nav_mesh.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include <DetourCommon.h>

#include "nav_mesh_impl.h"

namespace torvo {
namespace {

// The stored form is, in order: these four bytes, the version, the bake settings as raw float
// bits, the area of each polygon flag bit, the tile's byte count and the tile data. Encode and
// Decode walk this order in step, so a change to one needs the same change in the other.
constexpr char kMagic[4] = {'T', 'N', 'A', 'V'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kSettingCount = 7;
// Everything before the tile data. With a 16-entry area table that is 4 + 4 + 28 + 16 + 4 = 56
// bytes.
constexpr std::size_t kPrefixSize = 4 + 4 + 4 * kSettingCount + NavMesh::kMaxAreas + 4;

constexpr float kFarthestTarget = 1e6f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The polygon point nearest to a target among the polygons a box query hands over, by
// straight-line distance, no farther than a limit.
class NearestQuery final : public dtPolyQuery {
 public:
  NearestQuery(const dtNavMeshQuery& query, const float* target, float limit_sq)
      : query_(query), target_(target), best_sq_(limit_sq) {}
  // The search may hand over its polygons in several batches, so the best result stays in the
  // members between calls and a later batch can only match or improve it.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], target_, closest, nullptr))) continue;
      const float d = dtVdistSqr(closest, target_);
      // Written as a negation so that a NaN distance is rejected too. Equality passes, so a limit
      // of zero still finds a target lying exactly on a polygon. The sum is non-finite as soon as
      // one coordinate is.
      if (!(d <= best_sq_) || !std::isfinite(closest[0] + closest[1] + closest[2])) continue;
      best_sq_ = d;
      ref_ = refs[i];
      dtVcopy(point_, closest);
    }
  }
  // Zero when no polygon came within the limit; point() then holds no result.
  dtPolyRef ref() const { return ref_; }
  Vec3 point() const { return {point_[0], point_[1], point_[2]}; }

 private:
  const dtNavMeshQuery& query_;
  // Borrowed, like the query: both must outlive this object.
  const float* target_;
  // Starts as the squared limit and shrinks to the squared distance of the best point so far.
  float best_sq_;
  dtPolyRef ref_ = 0;
  float point_[3] = {0, 0, 0};
};

struct Nearest {
  dtPolyRef ref = 0;
  Vec3 point{0.0f};
};

// The nearest point to `target` on the filter's polygons within `reach` along each axis and
// `limit` in a straight line. The box is first cut to the mesh's bounds: the library turns
// box corners into tile numbers, and a corner far outside would overflow that conversion.
Nearest FindNearest(const NavMesh::Impl& m, const Vec3& target, const Vec3& reach, float limit,
                    const dtQueryFilter& filter) {
  // The library squares distances in single precision: from farther than this a square
  // overflows (and its search reads through a null pointer). Nothing that far is "near".
  if (!(m.bounds.SqrDistance(target) <= kFarthestTarget * kFarthestTarget)) return {};
  const Vec3 margin(0.01f);
  // For a mesh spanning x 0 to 10, a target at x = 12 with reach 3 gives a box from 9 to 10.01.
  // With reach 1 it would run from 11 to 10.01, which is empty and ends the search below.
  const Vec3 lo = glm::max(target - reach, m.bounds.min() - margin);
  const Vec3 hi = glm::min(target + reach, m.bounds.max() + margin);
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return {};
  const Vec3 center = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
  // Capped because distances are compared as squares: an infinite limit, or one whose square
  // overflows, admits every finite distance.
  const float limit_sq = std::isinf(limit) ? FLT_MAX : std::min(limit * limit, FLT_MAX);
  NearestQuery nearest(*m.query, &target.x, limit_sq);
  if (dtStatusFailed(m.query->queryPolygons(&center.x, &half.x, &filter, &nearest))) return {};
  return {nearest.ref(), nearest.point()};
}

// A polygon passes when it carries at least one of the include flags. A mask that names no area in
// the mesh's table gives no flags at all, which the queries test for before they search.
dtQueryFilter FilterFor(const NavMesh::Impl& m, std::uint32_t area_mask) {
  dtQueryFilter filter;
  filter.setIncludeFlags(m.FlagsFor(area_mask));
  filter.setExcludeFlags(0);
  return filter;
}

// How far along `dir` (from `start`) the walk may go before it leaves the mesh's bounds
// sideways; nothing walkable lies beyond. Infinite when `dir` has no horizontal part.
float ExitParameter(const Bounds& b, const Vec3& start, const Vec3& dir) {
  float t = INFINITY;
  const float lo[2] = {b.min().x - 0.01f, b.min().z - 0.01f}, hi[2] = {b.max().x + 0.01f, b.max().z + 0.01f};
  const float s[2] = {start.x, start.z}, d[2] = {dir.x, dir.z};
  for (int k = 0; k < 2; ++k) {
    // From x = 2 with a step of 4 towards a bound at 10, the side is reached at t = 8.01 / 4,
    // about 2. The nearer of the two sides wins, and an axis with no movement is never divided by.
    if (d[k] > 0.0f) t = std::min(t, (hi[k] - s[k]) / d[k]);
    if (d[k] < 0.0f) t = std::min(t, (lo[k] - s[k]) / d[k]);
  }
  // A start slightly outside the bounds can give a negative value; the walk must not run
  // backwards.
  return std::max(t, 0.0f);
}

// Least significant byte first whatever the host's own order, matching GetU32.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// The order is part of the stored form: Decode reads the values back by position.
std::array<float, kSettingCount> SettingsArray(const NavMeshBakeSettings& s) {
  return {s.cell_size, s.cell_height, s.agent_radius, s.agent_height, s.agent_climb, s.max_slope, s.min_region_area};
}

Result<std::shared_ptr<Asset>> DecodeNavMeshAsset(std::string name, std::span<const std::uint8_t> bytes) {
  return NavMesh::Decode(std::move(name), bytes);
}

}  // namespace

NavMesh::NavMesh(std::string name, std::unique_ptr<Impl> impl) : Asset(AssetType::kNavMesh, std::move(name)), impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
NavMesh::~NavMesh() = default;

Bounds NavMesh::bounds() const { return impl_->bounds; }
int NavMesh::polygon_count() const { return impl_->polygons; }
std::uint32_t NavMesh::areas() const { return impl_->areas; }
const NavMeshBakeSettings& NavMesh::settings() const { return impl_->settings; }
const dtNavMesh& NavMesh::detour_mesh() const { return *impl_->mesh; }

std::vector<std::uint8_t> NavMesh::Encode() const {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, kVersion);
  for (float f : SettingsArray(impl_->settings)) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
  }
  out.insert(out.end(), impl_->flag_area.begin(), impl_->flag_area.end());
  PutU32(out, static_cast<std::uint32_t>(impl_->tile.size()));
  out.insert(out.end(), impl_->tile.begin(), impl_->tile.end());
  return out;
}

// The size is checked against the prefix first, so every read up to the tile data stays in range.
// The settings are checked here; the area table and the tile itself are left to OpenTile.
Result<std::shared_ptr<NavMesh>> NavMesh::Decode(std::string name, std::span<const std::uint8_t> bytes) {
  auto fail = [&](const std::string& why) { return Status::Damaged("NavMesh.Decode(" + name + "): " + why); };
  if (bytes.size() < kPrefixSize) return fail(std::to_string(bytes.size()) + " bytes are too few for a navigation mesh");
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) return fail("not a navigation mesh (no \"TNAV\" at the start)");
  const std::uint8_t* p = bytes.data() + 4;
  if (const std::uint32_t v = GetU32(p); v != kVersion) return fail("version " + std::to_string(v) + " is not 1");
  p += 4;
  std::array<float, kSettingCount> f{};
  for (float& v : f) {
    const std::uint32_t bits = GetU32(p);
    std::memcpy(&v, &bits, 4);
    p += 4;
  }
  const NavMeshBakeSettings settings{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
  if (Status ok = CheckBakeSettings(settings); !ok) return fail(ok.detail());
  std::array<std::uint8_t, kMaxAreas> flag_area{};
  std::memcpy(flag_area.data(), p, kMaxAreas);
  p += kMaxAreas;
  const std::uint32_t n = GetU32(p);
  p += 4;
  // An exact match, so both a cut-off input and one with trailing bytes are refused. The
  // subtraction cannot wrap, as the size is at least the prefix.
  if (n != bytes.size() - kPrefixSize)
    return fail("the tile data is said to be " + std::to_string(n) + " bytes, " + std::to_string(bytes.size() - kPrefixSize) +
                " follow");
  auto impl = OpenTile(settings, flag_area, std::vector<std::uint8_t>(p, p + n));
  if (!impl) return fail(impl.status().detail());
  return std::make_shared<NavMesh>(std::move(name), std::move(*impl));
}

void NavMesh::RegisterDecoder() {
  // Repeated or concurrent calls register the decoder once.
  static std::once_flag once;
  std::call_once(once, [] { RegisterAssetDecoder(AssetType::kNavMesh, &DecodeNavMeshAsset); });
}

std::optional<Vec3> NavMesh::SamplePosition(const Vec3& position, float max_distance, std::uint32_t area_mask) const {
  // The negated comparison turns away NaN as well as negative distances; zero and infinity are
  // allowed.
  if (!Finite(position) || !(max_distance >= 0.0f)) return std::nullopt;
  const dtQueryFilter filter = FilterFor(*impl_, area_mask);
  if (filter.getIncludeFlags() == 0) return std::nullopt;
  // The distance is passed twice because the box alone reaches too far at its corners: with a
  // maximum of 1, a point offset by 0.9 along two axes is inside the box but about 1.27 away.
  const Nearest n = FindNearest(*impl_, position, Vec3(max_distance), max_distance, filter);
  if (!n.ref) return std::nullopt;
  return n.point;
}

NavMeshRayHit NavMesh::Raycast(const Vec3& from, const Vec3& to, std::uint32_t area_mask) const {
  NavMeshRayHit r;
  r.position = from;
  // The early returns below hand back this answer: blocked at the point where the walk stood.
  r.hit = true;
  // Unlike `from`, the target may be infinite, so only NaN is refused.
  if (!Finite(from) || std::isnan(to.x) || std::isnan(to.y) || std::isnan(to.z)) return r;
  const dtQueryFilter filter = FilterFor(*impl_, area_mask);
  if (filter.getIncludeFlags() == 0) return r;
  const NavMeshBakeSettings& s = impl_->settings;
  // The start need not lie exactly on the surface. The reach never falls below one cell sideways
  // or two cell heights vertically, however small the agent.
  const Vec3 pick(std::max(s.agent_radius, s.cell_size), std::max(s.agent_height, 2.0f * s.cell_height),
                  std::max(s.agent_radius, s.cell_size));
  const Nearest start = FindNearest(*impl_, from, pick, INFINITY, filter);
  if (!start.ref) return r;
  r.started_on_mesh = true;
  r.position = start.point;

  // An infinite target is a direction: each infinite coordinate a unit step its way.
  const bool finite_to = Finite(to);
  Vec3 dir = to - start.point;
  // Once one coordinate is infinite the finite ones no longer count: a target of (infinity, 0, 3)
  // gives the direction (1, 0, 0).
  if (!finite_to)
    dir = Vec3(std::isinf(to.x) ? std::copysign(1.0f, to.x) : 0.0f, std::isinf(to.y) ? std::copysign(1.0f, to.y) : 0.0f,
               std::isinf(to.z) ? std::copysign(1.0f, to.z) : 0.0f);
  float t_end = 1.0f;
  const float exit = ExitParameter(impl_->bounds, start.point, dir);
  // A purely vertical direction has no exit, so the walk has zero length and ends where it starts.
  if (!finite_to) t_end = std::isinf(exit) ? 0.0f : exit;
  // A target outside the bounds is pulled in to just past the edge: with the exit at 0.5, the walk
  // covers half the way.
  const bool clipped = finite_to && exit < 1.0f;
  if (clipped) t_end = exit;
  const Vec3 end = start.point + dir * t_end;

  dtPolyRef path[256];
  dtRaycastHit hit{};
  hit.path = path;
  hit.maxPath = 256;
  if (dtStatusFailed(impl_->query->raycast(start.ref, &start.point.x, &end.x, &filter, 0, &hit))) return r;
  const Vec2 walk(end.x - start.point.x, end.z - start.point.z);
  // The library's sign that the ray met no wall. Otherwise t is the fraction of the walk covered:
  // 0.25 of a walk 8 long gives a distance of 2, measured horizontally.
  if (hit.t == FLT_MAX) {
    r.hit = false;
    r.distance = glm::length(walk);
    if (finite_to && !clipped) {
      // The walk reached the target itself, which is returned as given, height included.
      r.position = to;
      return r;
    }
  }
  const float t = r.hit ? hit.t : 1.0f;
  r.distance = glm::length(walk) * t;
  const Vec3 stop = start.point + (end - start.point) * t;
  // The library walks in the horizontal plane; the height comes from the polygon it ended on.
  float on_surface[3];
  // A full path buffer may have been cut short, so its last entry need not be the polygon where
  // the walk stopped; the nearest-point search below takes over then.
  if (hit.pathCount > 0 && hit.pathCount < hit.maxPath &&
      dtStatusSucceed(impl_->query->closestPointOnPoly(path[hit.pathCount - 1], &stop.x, on_surface, nullptr)) &&
      std::isfinite(on_surface[0] + on_surface[1] + on_surface[2])) {
    r.position = Vec3(on_surface[0], on_surface[1], on_surface[2]);
  } else {
    const Nearest n = FindNearest(*impl_, stop, pick, INFINITY, filter);
    r.position = n.ref ? n.point : stop;
  }
  return r;
}

}  // namespace torvo
