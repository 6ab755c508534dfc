// Nearest-point queries on a 100 x 100 m navigation mesh (a floor with a 9 x 9 grid of pillars):
// 1,000 queries within 50 m through NavMesh::SamplePosition, against the same queries through
// the library's own findNearestPoly on the same mesh. Compare the medians' items_per_second;
// the target is 80 % of the library's. Also the time to bake that mesh.
//
//   nav_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//             --benchmark_report_aggregates_only=true

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "torvo/nav/nav_mesh.h"

namespace {

using torvo::Vec3;

constexpr int kQueries = 1000;
// SamplePosition takes this as its maximum distance, while the library benchmark uses it as the
// half-size of a search box on the three axes.
constexpr float kReach = 50.0f;

// Corner i takes its side of the box from its bits: bit 0 picks x, bit 1 y, bit 2 z. Corner 6
// (binary 110) is therefore at -x, +y, +z.
torvo::NavMeshSource Box(const Vec3& center, const Vec3& size) {
  torvo::NavMeshSource src;
  for (int i = 0; i < 8; ++i)
    src.vertices.push_back(center + Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f) * size);
  // Two triangles per face, top face first. For each triangle a, b, c the cross product (b - a) x
  // (c - a) points into the box, so an edited face must keep that winding to stay consistent with
  // the rest.
  src.triangles = {2, 3, 7, 2, 7, 6, 0, 4, 5, 0, 5, 1, 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  return src;
}

std::vector<torvo::NavMeshSource> Ground() {
  // Centred at -0.1 with a height of 0.2, the floor has its top at y = 0, which is where the
  // pillars (1.5 +/- 1.5) stand.
  std::vector<torvo::NavMeshSource> sources{Box({0, -0.1f, 0}, {100, 0.2f, 100})};
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) sources.push_back(Box({i * 10.0f + 1.0f, 1.5f, j * 10.0f - 1.0f}, {2, 3, 2}));
  return sources;
}

// Baked on the first call and kept for the whole run, so both query benchmarks search the same
// mesh. They call this before their timed loops, which keeps the bake out of the measurement.
const torvo::NavMesh& Mesh() {
  static const std::shared_ptr<torvo::NavMesh> mesh = [] {
    torvo::NavMeshBakeSettings settings;
    settings.cell_size = 0.25f;
    auto baked = torvo::NavMesh::Bake("bench", Ground(), settings);
    if (!baked) std::abort();
    return *baked;
  }();
  return *mesh;
}

// The fixed seed and the static give both query benchmarks the same points. x and z reach 5 m past
// the floor's edge at 50, so some queries start off the mesh and have to search for it.
const std::vector<Vec3>& Points() {
  static const std::vector<Vec3> points = [] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xz(-55.0f, 55.0f), y(0.0f, 2.0f);
    std::vector<Vec3> p;
    for (int i = 0; i < kQueries; ++i) p.emplace_back(xz(rng), y(rng), xz(rng));
    return p;
  }();
  return points;
}

void BM_SampleThroughNavMesh(benchmark::State& state) {
  const torvo::NavMesh& mesh = Mesh();
  const auto& points = Points();
  int found = 0;
  for (auto _ : state) {
    for (const Vec3& p : points) {
      auto hit = mesh.SamplePosition(p, kReach, torvo::kAllAreas);
      found += hit.has_value();
      benchmark::DoNotOptimize(hit);
    }
  }
  // A run in which no query finds anything would time only empty searches, so it is reported as an
  // error instead of a speed.
  if (found == 0) state.SkipWithError("no query found a point");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kQueries);
}
BENCHMARK(BM_SampleThroughNavMesh)->Unit(benchmark::kMicrosecond);

void BM_SampleThroughLibrary(benchmark::State& state) {
  const torvo::NavMesh& mesh = Mesh();
  const auto& points = Points();
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  // The 64 nodes are for path searches; findNearestPoly does not draw on them, so the size has no
  // bearing on the result.
  if (dtStatusFailed(query->init(&mesh.detour_mesh(), 64))) state.SkipWithError("query init failed");
  dtQueryFilter filter;
  filter.setIncludeFlags(0xffff);
  const float extents[3] = {kReach, kReach, kReach};
  int found = 0;
  for (auto _ : state) {
    for (const Vec3& p : points) {
      // The call can succeed without finding a polygon and then leaves the reference at 0, so the
      // hit count tests the reference and not the status.
      dtPolyRef ref = 0;
      float nearest[3];
      query->findNearestPoly(&p.x, extents, &filter, &ref, nearest);
      found += ref != 0;
      benchmark::DoNotOptimize(nearest);
    }
  }
  dtFreeNavMeshQuery(query);
  if (found == 0) state.SkipWithError("no query found a point");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kQueries);
}
BENCHMARK(BM_SampleThroughLibrary)->Unit(benchmark::kMicrosecond);

// Uses the same geometry and cell size as Mesh(), with the sources built outside the timed loop.
// The result goes out of scope inside the loop, so letting go of it is timed too.
void BM_Bake100m(benchmark::State& state) {
  const auto sources = Ground();
  torvo::NavMeshBakeSettings settings;
  settings.cell_size = 0.25f;
  for (auto _ : state) {
    auto baked = torvo::NavMesh::Bake("bench", sources, settings);
    if (!baked) state.SkipWithError(baked.status().ToString().c_str());
    benchmark::DoNotOptimize(baked);
  }
}
BENCHMARK(BM_Bake100m)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
