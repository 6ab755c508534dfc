#pragma once
// GraphicsOptimizer: prepares a freshly loaded scene for cheap rendering. The scripts call its
// operations once after a scene is loaded: static scenery is combined into static batches (after
// dropping vertex data that no user of a mesh needs), the scene's distance components go to the
// camera's distance culler, and every shader is built before the first frame needs it. Static
// operations only; main thread only; each runs to completion within the call.

#include <memory>

#include "torvo/core/scene_object.h"

namespace Vantrel {

class GraphicsOptimizer {
 public:
  /// Vertex-layout flags of a shared mesh during a combine (bitwise or); a batch root is named
  /// with the decimal value of its group's flags.
  static constexpr int Layout_Color = 1;
  static constexpr int Layout_Normal = 2;
  static constexpr int Layout_Tangent = 4;
  static constexpr int Layout_UV1 = 8;  ///< never set: the first UV set always goes along
  static constexpr int Layout_UV2 = 16;

  /// Combines the static scenery below `rootGo` (active mesh renderers on the layers "Default",
  /// "Scene", "Reflect" and "ReflectScene" with a material, nothing moving them) into static
  /// batches, one group per vertex layout, each group of two or more under a new child of
  /// `rootGo` named with its flags; then hands on the distance components as AddLODs does.
  /// Normals and tangents that no user of a shared mesh needs (every user in the loaded scenes,
  /// inactive ones and ones not batched included) are removed from that mesh, which changes it
  /// for everybody. Damaged meshes are left out. Null or destroyed: nothing.
  static void StaticBatchingCombine(const std::shared_ptr<torvo::SceneObject>& rootGo);

  /// Hands every active DistanceLOD and DistanceLODGroup below `rootGo` (effect ones included) to
  /// the DistanceCuller of the scene object "NormCamera" (added when missing), and sets that
  /// camera's per-layer cull distances to 0. Without that object or its camera: nothing. Each
  /// call appends again (the culler keeps no set).
  static void AddLODs(const std::shared_ptr<torvo::SceneObject>& rootGo);

  /// Builds the programs of every loaded shader (the resource folder "Shaders", the ShaderCache,
  /// and what the renderers, the skybox and depth textures of the current World use) for each
  /// keyword variant in use now: the materials' keywords with the global ones, fog and
  /// lightmaps; a shader nobody draws with yet gets its variant under the global keywords. So
  /// the first frame of the scene compiles nothing (skinned variants excepted). A shader whose
  /// program fails to build becomes unsupported, as it would at its first draw.
  static void PreloadAllShaders();
};

}  // namespace Vantrel
