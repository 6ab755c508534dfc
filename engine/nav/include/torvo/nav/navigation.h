#pragma once
// Navigation in a scene: the components that say what a scene's navigation mesh is made of and
// hold it, the collection of bake sources from a live scene or a scene document, and the queries
// over every navigation mesh of a world. Main thread.
//
// Scene documents:
//   {"type": "NavigationMesh", "fields": {"navMesh": {"asset": "arena.navmesh"},   // optional
//                                         "agentRadius": 0.4, "agentHeight": 2, "agentClimb": 0.4,
//                                         "maxSlope": 45, "cellSize": 0.2, "cellHeight": 0.1}}
//   {"type": "NavigationArea", "fields": {"area": 3, "ignore": false}}
// A scene's meshes are those of objects active in the hierarchy that have a MeshFilter with a
// mesh and a MeshRenderer, and the meshes of their enabled MeshColliders (physics, "sharedMesh";
// a collider of the drawn mesh counts once); a NavigationArea on the object or the nearest object above it gives
// their area (default 0) or leaves them out ("ignore").

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/component.h"
#include "torvo/nav/nav_mesh.h"

namespace torvo {

class Scene;
class Template;
class World;

/// The area (0..31) of the meshes of its object and of the objects below it, or their absence
/// from the bake. A value outside 0..31 leaves the meshes out with an error line at the bake.
class NavigationArea final : public Component {
 public:
  const char* type_name() const override { return "NavigationArea"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  int area = 0;
  bool ignore = false;
};

/// A scene's navigation mesh. `nav_mesh` is a baked asset (named by the scene document, or put
/// there by torvo-pack); when it is unset, the first query bakes the meshes of this object's
/// scene with `settings`. Disabled, it answers no query.
class NavigationMesh final : public Component {
 public:
  const char* type_name() const override { return "NavigationMesh"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  std::shared_ptr<NavMesh> nav_mesh;
  NavMeshBakeSettings settings;

  /// The mesh, baked first when unset; null (with one error line per failed bake) when the
  /// scene has nothing walkable. Objects added after the bake are not in it: see Rebake.
  const std::shared_ptr<NavMesh>& mesh();
  /// Bakes this object's scene now and holds the result (the old mesh stays on failure).
  Status Rebake();

 private:
  bool bake_failed_ = false;
};

/// Registers NavigationMesh and NavigationArea with the ComponentRegistry and the mesh decoder.
/// Idempotent; main thread, before the first document is instantiated.
void RegisterNavComponents();

/// The bake sources of a live scene, one per mesh, in world space.
std::vector<NavMeshSource> CollectNavSources(const Scene& scene);
/// The same from a scene document, without instantiating it: meshes are found through `lookup`
/// (as AssetType::kMesh). Not found, naming the object, for a mesh the lookup does not find.
Result<std::vector<NavMeshSource>> CollectNavSources(const Template& document, const AssetLookup& lookup);
/// The settings of the first NavigationMesh entry of a document (defaults for what it leaves
/// out); none when the document has no NavigationMesh.
std::optional<NavMeshBakeSettings> NavSettingsOf(const Template& document);

/// The nearest walkable point within `max_distance` on any enabled NavigationMesh of `world`.
std::optional<Vec3> SampleNavigation(World& world, const Vec3& position, float max_distance, std::uint32_t area_mask);
/// The walk on the first enabled NavigationMesh under `from`; a start on none stops at once
/// (hit, position `from`, started_on_mesh false).
NavMeshRayHit RaycastNavigation(World& world, const Vec3& from, const Vec3& to, std::uint32_t area_mask);

}  // namespace torvo
