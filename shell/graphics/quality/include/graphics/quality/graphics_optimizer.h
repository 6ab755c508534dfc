#pragma once
// GraphicsOptimizer: prepares a freshly loaded scene for cheap rendering. The scripts call its
// operations once after a scene is loaded: static scenery is combined into static batches (after
// dropping vertex data that no user of a mesh needs), the scene's distance components go to the
// camera's distance culler, and every shader is built before the first frame needs it. Static
// operations only; main thread only; each runs to completion within the call.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "torvo/core/math.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/mesh.h"
#include "torvo/render/shader.h"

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

  // --- grass combine: painted grass quads merged into a few lightmapped meshes ----------------

  /// One painted grass quad during a combine: its mesh, its local-to-root matrix (the combined
  /// mesh is a child of the root, so its vertices are in the root's space) and its renderer's
  /// lightmap scale (x, y) and offset (z, w).
  struct CombineInfo {
    std::shared_ptr<torvo::Mesh> _mesh;
    torvo::Mat4 _matrix{1.0f};
    torvo::Vec4 _lightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
  };
  /// A run of CombineInfo entries that becomes one mesh, and its vertex total.
  struct CombinePart {
    int _startIndex = 0;
    int _length = 0;
    int _maxVertices = 0;
  };
  /// A combined part never holds more vertices than this (16-bit indices suffice; one draw).
  static constexpr int kMaxGrassPartVertices = 20000;

  /// Combines the active painted grass (DetailInfo) below `root` into inactive children
  /// "__CombinedMeshes__" (CombinedGrassMesh, layer "Vegetation"), one per part of at most
  /// kMaxGrassPartVertices of one material and one lightmap, replacing the combined grass made
  /// before. The painted objects are not changed. Everything is checked before anything is
  /// replaced: without baked lightmaps ("Grass Combing need the baked lightmaps!...没有烘焙图",
  /// a warning) or with a lightmap index outside the scene's lightmaps ("Invalid lightmap index:
  /// <name>", an error) the old combined grass stays and nothing is made; without painted grass
  /// the old combined grass stays too. A mesh that is not a grass quad (4 or 8 vertices, three
  /// indices per two vertices, indices in range) is skipped with "Invalid grass mesh: <name>";
  /// a material whose shader has no combined-grass replacement is skipped with a warning.
  /// True when the combined grass now stands for the painted grass; null or destroyed: false.
  static bool OptimizeGrass(const std::shared_ptr<torvo::SceneObject>& root);
  /// Fills the grass shader -> combined-grass shader table (ShaderCache::Find); entries found
  /// none are looked up again next time.
  static void InitReplacementGrassShaders();
  /// The combined-grass shader for the grass shader `name`; null for other shaders.
  static std::shared_ptr<torvo::Shader> GetReplacementShader(std::string_view name);
  /// The checked combine itself (OptimizeGrass without the shader table); same result.
  static bool CombineGrassMeshes(const std::shared_ptr<torvo::SceneObject>& root);
  /// Splits `combine` in order into parts of at most kMaxGrassPartVertices: a quad that would
  /// push the running total over the limit starts the next part.
  static std::vector<CombinePart> SplitGrassParts(std::span<const CombineInfo> combine);
  /// One mesh "CombinedMesh" of `length` quads from `startIndex`: positions through _matrix,
  /// colours (white where the quad has none), the first UV set, and as second UV set the first
  /// scaled and offset by _lightmapTilingOffset. The caller owns the mesh.
  static std::shared_ptr<torvo::Mesh> GetCombinedMeshes(std::span<const CombineInfo> combine, int startIndex,
                                                        int length, int maxVertices);
};

}  // namespace Vantrel
