#pragma once
// Navigation meshes baked at build time: a scene with a NavigationMesh that names no mesh of its
// own gets one, baked from the scene's meshes, stored in the scene's bundle beside it as
// "<scene without .torvo>.navmesh" and named in the packed copy of the scene (whose comments and
// layout are not kept), so the player loads it instead of baking at run time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crypto.h"

namespace torvo {
class Mesh;
}

namespace torvo::pack {

/// A project mesh by any name a scene may use for it; null when there is none.
using MeshSource = std::function<std::shared_ptr<Mesh>(std::string_view name)>;

struct BakedScene {
  Bytes scene;           // the scene document naming its mesh
  std::string nav_name;  // the mesh's asset name, "Assets/<scene without .torvo>.navmesh"
  Bytes nav_mesh;        // the mesh's asset form
  int polygons = 0;
};

/// The baked form of the scene at content path `path` ("scenes/arena.torvo", read from `file`),
/// or none when it needs no bake. Meshes are found through `meshes`, then among the render
/// layer's built-ins ("Cube", "Quad"). Faults (a document that does not parse, a mesh not found,
/// nothing walkable) throw PackError naming `file`.
std::optional<BakedScene> BakeSceneNavigation(const std::string& path, const std::string& file, const Bytes& scene,
                                              const MeshSource& meshes);

}  // namespace torvo::pack
