// The navigation components and the world's queries over them.
#include "torvo/nav/navigation.h"

#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {

// Bakes navigation meshes on demand and answers position samples and ray casts across the live
// ones in a world. Queries go through ForEachMesh, which asks each active component for its mesh,
// so the first query may pay for a bake. A failed bake is logged once and remembered in
// bake_failed_, so later calls return null without trying again until Rebake succeeds.
const std::shared_ptr<NavMesh>& NavigationMesh::mesh() {
  if (!nav_mesh && !bake_failed_) {
    if (Status baked = Rebake(); !baked) {
      bake_failed_ = true;
      Log::Error("NavigationMesh on " + (object() ? object()->name() : std::string("?")) + ": " + baked.ToString());
    }
  }
  return nav_mesh;
}

// Bakes from the sources of the whole scene, not only what lies under this object. On failure the
// previous nav_mesh stays in place; on success the failure flag is cleared.
Status NavigationMesh::Rebake() {
  if (!object() || !object()->scene()) return Status::InvalidArgument("the component is on no scene object");
  auto baked = NavMesh::Bake(object()->scene()->name() + ".navmesh", CollectNavSources(*object()->scene()), settings);
  if (!baked) return baked.status();
  nav_mesh = std::move(*baked);
  bake_failed_ = false;
  return Status::Ok();
}

void RegisterNavComponents() {
  // The static's initialiser runs once, so repeated calls register nothing twice.
  static const bool registered = [] {
    NavMesh::RegisterDecoder();
    using M = NavigationMesh;
    // Turns a member pointer into a getter and setter pair, so the nested settings fields appear
    // as flat properties of the component.
    auto setting = [](float NavMeshBakeSettings::*member) {
      return std::pair{[member](const M& m) { return m.settings.*member; },
                       [member](M& m, float v) { m.settings.*member = v; }};
    };
    auto b = ComponentRegistry::Register<M>("NavigationMesh");
    b.Field("navMesh", &M::nav_mesh);
    const std::pair<const char*, float NavMeshBakeSettings::*> settings[] = {
        {"agentRadius", &NavMeshBakeSettings::agent_radius}, {"agentHeight", &NavMeshBakeSettings::agent_height},
        {"agentClimb", &NavMeshBakeSettings::agent_climb},   {"maxSlope", &NavMeshBakeSettings::max_slope},
        {"cellSize", &NavMeshBakeSettings::cell_size},       {"cellHeight", &NavMeshBakeSettings::cell_height}};
    for (const auto& [name, member] : settings) {
      auto [get, set] = setting(member);
      b.Property(name, get, set);
    }
    ComponentRegistry::Register<NavigationArea>("NavigationArea")
        .Field("area", &NavigationArea::area)
        .Field("ignore", &NavigationArea::ignore);
    return true;
  }();
  (void)registered;
}

namespace {
template <class F>
void ForEachMesh(World& world, F&& fn) {
  for (const auto& nav : world.FindObjectsOfType<NavigationMesh>()) {
    if (!nav->is_active_and_enabled()) continue;
    // A component without a mesh is skipped; fn returns false to end the walk.
    if (const auto& mesh = nav->mesh(); mesh && !fn(*mesh)) return;
  }
}
}  // namespace

std::optional<Vec3> SampleNavigation(World& world, const Vec3& position, float max_distance, std::uint32_t area_mask) {
  std::optional<Vec3> best;
  float best_sq = 0.0f;
  ForEachMesh(world, [&](const NavMesh& mesh) {
    if (auto p = mesh.SamplePosition(position, max_distance, area_mask)) {
      const Vec3 d = *p - position;
      // Squared distances suffice for comparing: candidates 3 and 2 away give 9 and 4, so the
      // second wins. A tie keeps the earlier mesh's point.
      if (!best || glm::dot(d, d) < best_sq) {
        best = p;
        best_sq = glm::dot(d, d);
      }
    }
    return true;
  });
  return best;
}

NavMeshRayHit RaycastNavigation(World& world, const Vec3& from, const Vec3& to, std::uint32_t area_mask) {
  NavMeshRayHit result;
  result.position = from;
  // Stays a hit at the start point when no mesh contains it, so callers see a blocked path.
  result.hit = true;
  ForEachMesh(world, [&](const NavMesh& mesh) {
    NavMeshRayHit r = mesh.Raycast(from, to, area_mask);
    if (!r.started_on_mesh) return true;
    result = r;
    // The first mesh the ray starts on decides; the ray is not continued onto another.
    return false;
  });
  return result;
}

}  // namespace torvo
