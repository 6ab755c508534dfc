/*
 * Bakes the pillar ground once for the whole suite, then puts nearest-point and ray queries to
 * that shared mesh and compares the answers with positions worked out from the box sizes and the
 * 0.4 m agent radius. The encoded form is tested both ways: an intact copy must answer exactly
 * like its source, and copies with one damaged field must be refused with a message naming the
 * trouble. Bad bake input is checked apart from the fixture, since it needs no finished mesh.
 * Tolerances allow for the rounding of the surface to cells.
 */
#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "nav_fixture.h"
#include "torvo/assets/asset.h"

namespace torvo {
namespace {

using testing::Box;
using testing::kPillar;
using testing::kPillarHalf;
using testing::PillarGround;

// Bit n of a mask admits area n, so area 31 needs the top bit and the shift has to be done on an
// unsigned value.
constexpr std::uint32_t kWest = 1u << 0;
constexpr std::uint32_t kEast = 1u << 31;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The agent radius plus what the cells round off: how far an answer may sit from the exact edge.
constexpr float kSlack = 0.4f + 0.25f;

// Baking is the slow step, so one mesh serves every test here. That works because the tests reach
// it only through a const reference and none can alter it for the next.
class NavMeshTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto baked = NavMesh::Bake("ground", PillarGround());
    ASSERT_TRUE(baked.ok()) << baked.status();
    // The shared pointer lives on the heap so that the mesh is released in TearDownTestSuite, not
    // during static destruction.
    mesh_ = new std::shared_ptr<NavMesh>(std::move(*baked));
  }
  static void TearDownTestSuite() {
    delete mesh_;
    mesh_ = nullptr;
  }
  static const NavMesh& mesh() { return **mesh_; }
  static std::shared_ptr<NavMesh>* mesh_;
};
std::shared_ptr<NavMesh>* NavMeshTest::mesh_ = nullptr;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(NavMeshTest, BakesTheFloorWithBothAreasAndNoPillarTop) {
  EXPECT_EQ(mesh().areas(), kWest | kEast);
  EXPECT_GT(mesh().polygon_count(), 0);
  // Nothing is left on the pillar's top: near it only the floor, 3 m down, is found.
  EXPECT_FALSE(mesh().SamplePosition(kPillar + Vec3(0, 3.1f, 0), 1.0f, kAllAreas));
  // With the pillar and agent radius cut out, the nearest floor is about 0.75 + 0.4 = 1.15 m to
  // the side and 3.1 m down, some 3.3 m away: outside a reach of 1 m, inside one of 5 m.
  EXPECT_TRUE(mesh().SamplePosition(kPillar + Vec3(0, 3.1f, 0), 5.0f, kAllAreas));
}

TEST_F(NavMeshTest, SamplesTheNearestPointWithinTheDistance) {
  struct Case {
    Vec3 at;
    float distance;
    std::uint32_t mask;
    std::optional<Vec3> expected;
  };
  // Reach is measured to the surface, not to the origin: from x = 55 the edge at 9.6 is 45.4 m off
  // and within 50, from x = 200 it is 190.4 m off and needs the longer reach. A coordinate of 1e30
  // squares to 1e60, past the float range. The point at -2e6 would still square, yet is refused
  // too, while 1e4 is accepted.
  const Case cases[] = {
      {{-3, 1, 6}, 50, kAllAreas, Vec3(-3, 0, 6)},          // straight down onto the floor
      {{4, 0.5f, -2}, 50, kEast, Vec3(4, 0, -2)},           // area 31 from its own bit
      {{4, 0.5f, -2}, 50, kWest, Vec3(0, 0, -2)},           // the nearest area-0 point is across the seam
      {{4, 0.5f, -2}, 50, 0, std::nullopt},                 // no area admitted
      {{-4, 0.5f, -7}, 0.2f, kWest, std::nullopt},          // 0.5 m up, 0.2 m allowed
      {{55, 0, 0}, 50, kAllAreas, Vec3(10 - 0.4f, 0, 0)},   // long way to the east edge
      {{200, 0, 0}, 50, kAllAreas, std::nullopt},           // out of reach of a short sample...
      {{200, 0, 0}, 300, kAllAreas, Vec3(10 - 0.4f, 0, 0)}, // ...within a long one
      {{1e4f, 0, 0}, kInf, kAllAreas, Vec3(10 - 0.4f, 0, 0)},  // an infinite reach searches everything
      {{0, 0, 0}, kNaN, kAllAreas, std::nullopt},
      {{0, 0, 0}, -1, kAllAreas, std::nullopt},
      {{kNaN, 0, 0}, 50, kAllAreas, std::nullopt},
      {{kInf, 0, 0}, kInf, kAllAreas, std::nullopt},
      {{1e30f, 0, 0}, kInf, kAllAreas, std::nullopt},        // too far to square in floats
      {{-2e6f, 0, 0}, kInf, kAllAreas, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at (" << c.at.x << ", " << c.at.y << ", " << c.at.z << ") within " << c.distance
                                      << " mask " << c.mask);
    const auto found = mesh().SamplePosition(c.at, c.distance, c.mask);
    // This has to be fatal: the lines below dereference both optionals, which is valid only when
    // they agree and hold a value.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_TRUE(Finite(*found));
    EXPECT_NEAR(found->x, c.expected->x, kSlack);
    EXPECT_NEAR(found->y, c.expected->y, 0.15f);
    EXPECT_NEAR(found->z, c.expected->z, kSlack);
  }
}

TEST_F(NavMeshTest, SamplingInsideThePillarGivesTheFloorBesideIt) {
  const auto found = mesh().SamplePosition(kPillar + Vec3(0.3f, 1.0f, 0.0f), 50, kAllAreas);
  ASSERT_TRUE(found);
  // For a square pillar the larger of the two axis offsets tells whether a point is outside. The
  // ideal value is 0.75 + 0.4 = 1.15; asking for 1.05 leaves 0.1 m for cell rounding.
  EXPECT_GE(std::max(std::abs(found->x - kPillar.x), std::abs(found->z - kPillar.z)), kPillarHalf + 0.3f);
  EXPECT_NEAR(found->y, 0.0f, 0.15f);
}

TEST_F(NavMeshTest, RaycastStopsAtThePillarAndReachesAClearTarget) {
  const NavMeshRayHit blocked = mesh().Raycast({-9, 0, 0}, {-1, 0, 0}, kAllAreas);
  EXPECT_TRUE(blocked.started_on_mesh);
  EXPECT_TRUE(blocked.hit);
  // The walkable edge lies at -5 - 0.75 - 0.4 = -6.15, so the ray from x = -9 covers about 2.85 m.
  EXPECT_NEAR(blocked.position.x, kPillar.x - kPillarHalf - 0.4f, 0.3f);
  EXPECT_NEAR(blocked.position.z, 0.0f, 0.05f);
  EXPECT_NEAR(blocked.position.y, 0.0f, 0.15f);
  EXPECT_NEAR(blocked.distance, blocked.position.x + 9.0f, 0.05f);

  // Beside the pillar the way is clear: the answer is the target as given.
  const Vec3 target(-1, 0.05f, 3);
  const NavMeshRayHit clear = mesh().Raycast({-9, 0, 3}, target, kAllAreas);
  EXPECT_FALSE(clear.hit);
  // Compared exactly: a clear ray returns the caller's target, including its height of 0.05,
  // rather than a point projected onto the mesh.
  EXPECT_EQ(clear.position, target);
  EXPECT_NEAR(clear.distance, 8.0f, 0.05f);
}

TEST_F(NavMeshTest, RaycastKeepsToTheMaskedAreas) {
  // The same line is cast with and without the east bit. Only the mask differs, so the stop at x =
  // 0 comes from the area seam and not from geometry.
  const NavMeshRayHit west_only = mesh().Raycast({-5, 0, 6}, {5, 0, 6}, kWest);
  EXPECT_TRUE(west_only.hit);
  EXPECT_NEAR(west_only.position.x, 0.0f, 0.3f);
  EXPECT_FALSE(mesh().Raycast({-5, 0, 6}, {5, 0, 6}, kWest | kEast).hit);
  // Area 31 alone, from its own side.
  const NavMeshRayHit east_only = mesh().Raycast({5, 0, 6}, {-5, 0, 6}, kEast);
  EXPECT_TRUE(east_only.hit);
  EXPECT_NEAR(east_only.position.x, 0.0f, 0.3f);
}

TEST_F(NavMeshTest, RaycastFromOffTheMeshStopsAtItsStart) {
  struct Case {
    Vec3 from;
    std::uint32_t mask;
  };
  const Case cases[] = {
      {{-5, 10, 6}, kAllAreas},  // far above the floor
      {{40, 0, 0}, kAllAreas},   // beyond its edge
      {{5, 0, 6}, kWest},        // on the floor, but of an area the mask leaves out
      {{-5, 0, 6}, 0},           // no area at all
      {kPillar, kAllAreas},      // inside the pillar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from (" << c.from.x << ", " << c.from.y << ", " << c.from.z << ") mask " << c.mask);
    // Starts are not snapped to nearby floor. Each case reports a hit at zero distance with the
    // start unchanged, so started_on_mesh is what tells it from a ray blocked at its first step.
    const NavMeshRayHit r = mesh().Raycast(c.from, c.from + Vec3(4, 0, 0), c.mask);
    EXPECT_FALSE(r.started_on_mesh);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.position, c.from);
    EXPECT_EQ(r.distance, 0.0f);
  }
}

TEST_F(NavMeshTest, RaycastTowardsInfinityStopsAtTheEdgeAndNaNStopsAtOnce) {
  // Plain arithmetic on an infinite target turns into NaN (infinity times zero, infinity over
  // infinity), so the answer is checked for being finite as well as for keeping its z of 6.
  const NavMeshRayHit east = mesh().Raycast({-9, 0, 6}, {kInf, 0, 6}, kAllAreas);
  EXPECT_TRUE(Finite(east.position));
  EXPECT_TRUE(east.hit);
  EXPECT_NEAR(east.position.x, 10 - 0.4f, 0.3f);
  EXPECT_NEAR(east.position.z, 6.0f, 0.05f);

  // Two infinite axes leave no well-defined direction, so only a finite position and a hit are
  // required.
  const NavMeshRayHit diagonal = mesh().Raycast({-9, 0, 6}, {kInf, 0, -kInf}, kAllAreas);
  EXPECT_TRUE(Finite(diagonal.position));
  EXPECT_TRUE(diagonal.hit);

  const NavMeshRayHit nan = mesh().Raycast({-9, 0, 6}, {kNaN, 0, 6}, kAllAreas);
  EXPECT_TRUE(nan.hit);
  EXPECT_EQ(nan.position, Vec3(-9, 0, 6));
}

TEST_F(NavMeshTest, EncodedMeshDecodesToTheSameAnswers) {
  // DecodeAsset finds the decoder by asset type, so the registration has to come first.
  NavMesh::RegisterDecoder();
  const auto bytes = mesh().Encode();
  auto asset = DecodeAsset(AssetType::kNavMesh, "copy", bytes);
  ASSERT_TRUE(asset.ok()) << asset.status();
  auto decoded = std::dynamic_pointer_cast<NavMesh>(*asset);
  ASSERT_TRUE(decoded);
  // Encoding the decoded copy must reproduce the same bytes, which shows that nothing was lost or
  // reordered on the way in.
  EXPECT_EQ(decoded->Encode(), bytes);
  EXPECT_EQ(decoded->areas(), mesh().areas());
  // The answers are compared exactly, without tolerance. The point at x = 60 is too far from the
  // west half for a reach of 50, so the two meshes must also agree on finding nothing.
  for (const Vec3& at : {Vec3(4, 1, -2), Vec3(-3, 2, 6), Vec3(60, 0, 0)})
    EXPECT_EQ(decoded->SamplePosition(at, 50, kWest), mesh().SamplePosition(at, 50, kWest));
  EXPECT_EQ(decoded->Raycast({-9, 0, 0}, {-1, 0, 0}, kAllAreas).position,
            mesh().Raycast({-9, 0, 0}, {-1, 0, 0}, kAllAreas).position);
}

// The asset form's layout: 52 bytes of our own, then the library's tile.
constexpr std::size_t kTileAt = 4 + 4 + 28 + 16 + 4;

// The header is copied out rather than read through a cast pointer, because a byte buffer does not
// promise the alignment or type the struct needs.
dtMeshHeader HeaderOf(const std::vector<std::uint8_t>& bytes) {
  dtMeshHeader h;
  std::memcpy(&h, bytes.data() + kTileAt, sizeof h);
  return h;
}
// Rounds up to a multiple of four, as the library pads each section of a tile: 5 becomes 8, 8
// stays 8.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

TEST_F(NavMeshTest, DecodeRefusesDamagedBytes) {
  const auto good = mesh().Encode();
  const dtMeshHeader h = HeaderOf(good);
  // These offsets follow the library's section order: header, vertices, polygons, links, detail
  // meshes, detail vertices, detail triangles, bounding tree. A vertex takes 12 bytes (three
  // floats) and a detail triangle 4. If the order or a padding step were off, a patch would damage
  // a different field and meet the wrong message.
  const std::size_t verts_at = kTileAt + Align4(sizeof(dtMeshHeader));
  const std::size_t polys_at = verts_at + Align4(12 * static_cast<std::size_t>(h.vertCount));
  const std::size_t detail_at = polys_at + Align4(sizeof(dtPoly) * h.polyCount) + Align4(sizeof(dtLink) * h.maxLinkCount);
  const std::size_t tris_at = detail_at + Align4(sizeof(dtPolyDetail) * h.detailMeshCount) + Align4(12u * h.detailVertCount);
  const std::size_t bv_at = kTileAt + Align4(sizeof(dtMeshHeader)) + Align4(12u * h.vertCount) +
                            Align4(sizeof(dtPoly) * h.polyCount) + Align4(sizeof(dtLink) * h.maxLinkCount) +
                            Align4(sizeof(dtPolyDetail) * h.detailMeshCount) + Align4(12u * h.detailVertCount) +
                            Align4(4u * h.detailTriCount);
  // Without tree nodes the "tree leaf" patch would land outside the section it is meant for.
  ASSERT_GT(h.bvNodeCount, 0);
  // Works on a fresh copy, so each case carries a single damaged field and its message can be tied
  // to one check.
  auto patch = [&](std::size_t at, const void* value, std::size_t n) {
    auto b = good;
    std::memcpy(b.data() + at, value, n);
    return b;
  };
  // The top bit of a neighbour marks a link to another tile, so 0x7fff is the largest value still
  // read as a polygon of this one.
  const std::uint16_t far_vertex = 0xfffe, far_neighbour = 0x7fff;
  const int far_poly = 1 << 20, big_count = 1 << 20, bad_version = 2;
  // thin is the next float above the tile's lower z bound. Written as the upper bound, it leaves a
  // depth that is positive but next to nothing, which a plain "max above min" test would let
  // through.
  const float nan = kNaN, far_away = 1e30f, thin = std::nextafter(h.bmin[2], INFINITY);
  // Keeps the bytes before the tile and zeroes the stored tile size, so size and data agree and
  // decoding gets as far as the header check.
  std::vector<std::uint8_t> no_tile(good.begin(), good.begin() + kTileAt);
  std::fill(no_tile.end() - 4, no_tile.end(), 0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  const Case cases[] = {
      {"empty", {}, "too few"},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "said to be"},
      {"no tile", no_tile, "shorter than its header"},
      {"wrong magic", patch(0, "XNAV", 4), "not a navigation mesh"},
      {"version", patch(4, &bad_version, 4), "version 2"},
      {"NaN setting", patch(8, &nan, 4), "bake settings"},
      {"area table", patch(36, "\x28", 1), "area 40"},
      {"poly count", patch(kTileAt + offsetof(dtMeshHeader, polyCount), &big_count, 4), "counts give"},
      {"vertex index", patch(polys_at + offsetof(dtPoly, verts), &far_vertex, 2), "vertex index out of range"},
      {"neighbour", patch(polys_at + offsetof(dtPoly, neis), &far_neighbour, 2), "neighbour out of range"},
      {"NaN vertex", patch(verts_at, &nan, 4), "non-finite vertex"},
      {"far vertex", patch(verts_at, &far_away, 4), "outside the bounds"},
      {"far bounds", patch(kTileAt + offsetof(dtMeshHeader, bmax), &far_away, 4), "bounds beyond"},
      // Found by the fuzzer: a tile 6e-11 m deep made a nearest-point search run for minutes.
      {"thin tile", patch(kTileAt + offsetof(dtMeshHeader, bmax) + 8, &thin, 4), "narrower"},
      {"tree leaf", patch(bv_at + offsetof(dtBVNode, i), &far_poly, 4), "bounding tree"},
      // Found by the fuzzer: the library's nearest-point search read through a null pointer.
      {"no detail triangles", patch(detail_at + offsetof(dtPolyDetail, triCount), "\0", 1), "no detail triangles"},
      {"degenerate detail triangle", patch(tris_at, "\0\0\0", 3), "degenerate detail triangle"},
  };
  for (const Case& c : cases) {
    // Checks in this loop are non-fatal, so one wrong message does not hide the cases after it.
    SCOPED_TRACE(c.what);
    auto bad = NavMesh::Decode("bad", c.bytes);
    EXPECT_EQ(bad.status().code(), StatusCode::kDamaged);
    const std::string& error = bad.status().detail();
    EXPECT_NE(error.find("NavMesh.Decode(bad): "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(NavMeshBakeTest, RefusesBadSourcesAndSettings) {
  auto floor = [] { return Box({0, -0.1f, 0}, {10, 0.2f, 10}, 0); };
  std::vector<NavMeshSource> many_areas;
  // Areas 0 to 16 are each valid alone; it is the count of 17 that is refused.
  for (int a = 0; a < 17; ++a) many_areas.push_back(Box({a * 3.0f, 0, 0}, {2, 0.2f, 2}, a));
  auto bad_index = floor();
  bad_index.triangles[4] = 99;
  auto nan_vertex = floor();
  nan_vertex.vertices[2].y = kNaN;
  auto huge = floor();
  // One stray vertex stretches the bounds to about 1000 m, and with them the number of cells along
  // that side.
  huge.vertices[0].x = -1000;
  NavMeshBakeSettings steep;
  steep.max_slope = 90;
  NavMeshBakeSettings no_cells;
  no_cells.cell_size = 0;
  struct Case {
    const char* what;
    std::vector<NavMeshSource> sources;
    NavMeshBakeSettings settings;
    StatusCode code;
    const char* says;
  };
  // The two codes separate input that is malformed from input that is valid but leaves no surface.
  // The wall belongs to the second kind: its top is 0.2 m wide, less than the agent radius taken
  // off each side.
  const Case cases[] = {
      {"area 32", {Box({0, 0, 0}, {10, 0.2f, 10}, 32)}, {}, StatusCode::kInvalidArgument, "area 32"},
      {"area -1", {Box({0, 0, 0}, {10, 0.2f, 10}, -1)}, {}, StatusCode::kInvalidArgument, "area -1"},
      {"17 areas", many_areas, {}, StatusCode::kInvalidArgument, "17 different areas"},
      {"index", {bad_index}, {}, StatusCode::kInvalidArgument, "index 99"},
      {"NaN vertex", {nan_vertex}, {}, StatusCode::kInvalidArgument, "non-finite"},
      {"too wide", {huge}, {}, StatusCode::kInvalidArgument, "cells a side"},
      {"slope", {floor()}, steep, StatusCode::kInvalidArgument, "max_slope"},
      {"cell size", {floor()}, no_cells, StatusCode::kInvalidArgument, "finite and positive"},
      {"nothing", {}, {}, StatusCode::kNotFound, "nothing walkable"},
      {"a wall only", {Box({0, 1, 0}, {0.2f, 2, 0.2f}, 0)}, {}, StatusCode::kNotFound, "nothing walkable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto baked = NavMesh::Bake("bad", c.sources, c.settings);
    // Fatal, because the checks below read an error status that a successful bake would not have.
    ASSERT_FALSE(baked.ok());
    EXPECT_EQ(baked.status().code(), c.code) << baked.status();
    EXPECT_NE(baked.status().detail().find(c.says), std::string::npos) << baked.status();
  }
}

}  // namespace
}  // namespace torvo
