#pragma once
// Static batches: the meshes of renderers that never move, merged in the space of a batch root
// into combined meshes, so that renderers sharing a material draw in one call. Each renderer
// keeps its own culling, enabled flag and materials: the scene renderer draws the index ranges
// of the visible renderers, and joins neighbouring ranges of one material into a single draw.
// Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "torvo/render/mesh.h"

namespace torvo {

class Renderer;
class SceneObject;

/// Vertex arrays a combined mesh may carry besides positions (bitwise or).
enum VertexAttribute : std::uint32_t {
  kVertexNormal = 1u << 0,
  kVertexTangent = 1u << 1,
  kVertexColor = 1u << 2,
  kVertexUv0 = 1u << 3,
  kVertexUv1 = 1u << 4,
  kVertexAllAttributes = 0x1fu,
};

/// One range of a combined mesh's triangle list: `count` indices from index `first`.
struct IndexRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

/// How one renderer draws from a static batch. Shared, read-only; made by CombineStaticBatches.
struct StaticBatchPart {
  /// The combined mesh (one sub-mesh, vertices in the root's space), shared by the batch.
  std::shared_ptr<Mesh> mesh;
  /// The object whose transform places the combined mesh; the batch ends when it is destroyed.
  std::weak_ptr<SceneObject> root;
  /// The renderer's own mesh when it was combined, and its revision then: a renderer given
  /// another mesh, or whose mesh was edited since, draws its own mesh again.
  const Mesh* source = nullptr;
  std::uint64_t source_revision = 0;
  /// One range per sub-mesh of the source mesh.
  std::vector<IndexRange> ranges;
  /// The lightmap scale-offset is baked into the second UV set (draws use identity).
  bool lightmap_baked = false;
};

/// A combined mesh holds at most this many vertices; a larger group makes several.
inline constexpr std::size_t kMaxStaticBatchVertices = 65535;

struct StaticBatchOptions {
  /// The arrays the combined meshes carry (where no source mesh has one, it is left out; where
  /// only some have it, the others get the value a draw reads for a missing input: normal
  /// (0, 0, -1), tangent (1, 0, 0, 1), colour white, UVs zero).
  std::uint32_t attributes = kVertexAllAttributes;
};

/// Combines the mesh renderers on `objects` (not their children) into static batches placed by
/// `root`'s transform. An object takes part with an enabled-or-not MeshRenderer with at least one
/// material, a MeshFilter with a valid mesh of at most kMaxStaticBatchVertices vertices, and no
/// batch yet; others are skipped. The renderers' own meshes are left as they are. Renderers are
/// ordered by material, so that each material's ranges lie together. Positions are baked from
/// each object's current pose: a batched object that moves afterwards is still drawn where it
/// was. Returns how many renderers were batched.
int CombineStaticBatches(std::span<const std::shared_ptr<SceneObject>> objects, SceneObject& root,
                         const StaticBatchOptions& options = {});

/// The batch `renderer` draws from: null when it has none, its root was destroyed, or its mesh
/// changed since it was combined.
const StaticBatchPart* ActiveStaticBatch(const Renderer& renderer);

}  // namespace torvo
