// Navigation meshes come from bundles and the resource server; what Decode accepts must also be
// safe to query, since the library trusts the tile data it is given.
#include <cmath>

#include "fuzz_support.h"
#include "torvo/nav/nav_mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = torvo::NavMesh::Decode("fuzz", torvo::fuzz::Bytes(data, size));
  if (!decoded) {
    if (decoded.status().detail().empty()) torvo::fuzz::Fail("a refusal without a reason");
    return 0;
  }
  const auto& mesh = *decoded;
  const torvo::Bounds b = mesh->bounds();
  const torvo::Vec3 points[] = {b.center, b.min(), b.max(), b.center + torvo::Vec3(1e6f, 0, 0), torvo::Vec3(1e30f, 0, -1e30f)};
  for (const auto& p : points) {
    if (auto found = mesh->SamplePosition(p, INFINITY, torvo::kAllAreas); found && !std::isfinite(found->x + found->y + found->z))
      torvo::fuzz::Fail("a sampled point that is not finite");
    (void)mesh->SamplePosition(p, 3.0f, 1u);
    (void)mesh->Raycast(p, b.min(), torvo::kAllAreas);
    (void)mesh->Raycast(p, torvo::Vec3(INFINITY, 0, -INFINITY), torvo::kAllAreas);
  }
  if (!torvo::NavMesh::Decode("again", mesh->Encode()).ok()) torvo::fuzz::Fail("an accepted mesh that does not round-trip");
  return 0;
}
