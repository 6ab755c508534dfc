// Static batches: combining the meshes of renderers that never move.
#include "torvo/render/static_batching.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "torvo/core/scene_object.h"
#include "torvo/render/renderer.h"

namespace torvo {
namespace detail {
// Merges the meshes of several renderers into shared combined meshes laid out in a root object's
// space, and gives each renderer a StaticBatchPart saying which index ranges are its own.
// CombineStaticBatches filters the objects, sorts them by material and lightmap, and cuts the list
// into runs that fit the vertex limit. BuildBatch turns each run into one mesh and attaches the
// parts through StaticBatchAccess. ActiveStaticBatch later decides whether a renderer's part still
// matches its mesh and root, and the combine step uses it to skip renderers that are already
// batched.
struct StaticBatchAccess {
  static const std::shared_ptr<const StaticBatchPart>& Part(const Renderer& r) { return r.static_batch_; }
  static void SetPart(Renderer& r, std::shared_ptr<const StaticBatchPart> part) { r.static_batch_ = std::move(part); }
};
}  // namespace detail
namespace {

using detail::StaticBatchAccess;

struct Source {
  std::shared_ptr<MeshRenderer> renderer;
  std::shared_ptr<Mesh> mesh;
  Mat4 to_root{1.0f};
  std::int64_t first_material = 0;
};

// Sub-meshes beyond the last material use the last one: with 2 materials, sub-mesh 5 reads index
// 1. The list must not be empty, or size() - 1 would wrap around; CombineStaticBatches filters out
// such renderers. A null material counts as id 0.
std::int64_t MaterialId(const Renderer& r, int submesh) {
  const auto& mats = r.shared_materials;
  const auto& m = mats[std::min<std::size_t>(static_cast<std::size_t>(submesh), mats.size() - 1)];
  return IsNull(m) ? 0 : m->instance_id();
}

/// Whether `attribute` goes into a combined mesh made of `sources`.
bool Carried(std::uint32_t attribute, std::uint32_t wanted, std::span<const Source> sources,
             bool (*has)(const Mesh&)) {
  // One source having the attribute is enough; AppendVertices fills in constants for the sources
  // that lack it.
  if (!(wanted & attribute)) return false;
  return std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return has(*s.mesh); });
}

// Appends exactly one entry per position to each carried array, so the arrays of the combined mesh
// stay the same length across sources.
void AppendVertices(const Source& s, Mesh& out, std::uint32_t carried) {
  const Mesh& m = *s.mesh;
  const glm::mat3 linear(s.to_root);
  // The inverse transpose keeps normals perpendicular to the surface under uneven scale. With x
  // scaled by 2, the normal direction (1, 1, 0) becomes (0.5, 1, 0) before normalizing, while a
  // plain multiply would tilt it to (2, 1, 0).
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(linear));
  const Renderer& r = *s.renderer;
  const bool lightmapped = r.lightmap_index >= 0;
  const Vec4 st = r.lightmap_scale_offset;
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    out.positions.push_back(Vec3(s.to_root * Vec4(m.positions[i], 1.0f)));
    // Missing inputs take the constants a draw reads for them, so the picture stays the same.
    if (carried & kVertexNormal) {
      const Vec3 n = m.normals.empty() ? Vec3(0.0f, 0.0f, -1.0f) : m.normals[i];
      out.normals.push_back(Normalized(normal_matrix * n));
    }
    if (carried & kVertexTangent) {
      const Vec4 t = m.tangents.empty() ? Vec4(1.0f, 0.0f, 0.0f, 1.0f) : m.tangents[i];
      // Tangents lie in the surface, so they take the plain linear part; w is a sign for the
      // bitangent and passes through unchanged.
      out.tangents.push_back(Vec4(Normalized(linear * Vec3(t)), t.w));
    }
    if (carried & kVertexColor) out.colors.push_back(m.colors.empty() ? Color::White() : m.colors[i]);
    if (carried & kVertexUv0) out.uv0.push_back(m.uv0.empty() ? Vec2(0.0f) : m.uv0[i]);
    if (carried & kVertexUv1) {
      const Vec2 uv = m.uv1.empty() ? Vec2(0.0f) : m.uv1[i];
      // Bakes the renderer's own lightmap scale and offset into the vertices, since renderers with
      // different values share this mesh. With scale 0.5, 0.5 and offset 0.25, 0, the coordinate
      // (1, 1) becomes (0.75, 0.5).
      out.uv1.push_back(lightmapped ? uv * Vec2(st.x, st.y) + Vec2(st.z, st.w) : uv);
    }
  }
}

/// One combined mesh from `sources` (their vertex total fits), and each renderer's part.
void BuildBatch(std::span<const Source> sources, const std::shared_ptr<SceneObject>& root, std::uint32_t wanted,
                int serial) {
  std::uint32_t carried = 0;
  if (Carried(kVertexNormal, wanted, sources, [](const Mesh& m) { return !m.normals.empty(); })) carried |= kVertexNormal;
  if (Carried(kVertexTangent, wanted, sources, [](const Mesh& m) { return !m.tangents.empty(); })) carried |= kVertexTangent;
  if (Carried(kVertexColor, wanted, sources, [](const Mesh& m) { return !m.colors.empty(); })) carried |= kVertexColor;
  if (Carried(kVertexUv0, wanted, sources, [](const Mesh& m) { return !m.uv0.empty(); })) carried |= kVertexUv0;
  // A lightmapped renderer reads its lightmap through the second set even when its mesh has
  // none (the draw's constant zero, scaled and offset).
  const bool lightmapped = std::any_of(sources.begin(), sources.end(),
                                       [](const Source& s) { return s.renderer->lightmap_index >= 0; });
  if ((wanted & kVertexUv1) &&
      (lightmapped || Carried(kVertexUv1, wanted, sources, [](const Mesh& m) { return !m.uv1.empty(); })))
    carried |= kVertexUv1;

  auto mesh = std::make_shared<Mesh>("Combined Mesh (" + root->name() + ") " + std::to_string(serial));
  // Holds each source's first vertex in the combined mesh. Sources of 100 and 50 vertices start at
  // 0 and 100, so index 3 of the second becomes 103.
  std::vector<std::uint32_t> base(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    base[i] = static_cast<std::uint32_t>(mesh->positions.size());
    AppendVertices(sources[i], *mesh, carried);
  }

  // Index ranges by material, then lightmap, then renderer order: one material's renderers lie
  // together, so that the visible ones of a run join into one draw.
  struct Piece {
    std::size_t source;
    int submesh;
    std::int64_t material;
    int lightmap;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < sources.size(); ++i)
    for (int sm = 0; sm < sources[i].mesh->submesh_count(); ++sm)
      pieces.push_back({i, sm, MaterialId(*sources[i].renderer, sm), sources[i].renderer->lightmap_index});
  // Pieces were pushed in source and sub-mesh order, and the stable sort keeps that order among
  // equal material and lightmap.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    if (a.material != b.material) return a.material < b.material;
    return a.lightmap < b.lightmap;
  });
  std::vector<std::shared_ptr<StaticBatchPart>> parts(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto part = std::make_shared<StaticBatchPart>();
    part->mesh = mesh;
    part->root = root;
    // Pointer and revision are a snapshot of the source mesh; ActiveStaticBatch compares them to
    // notice a replaced or edited mesh.
    part->source = sources[i].mesh.get();
    part->source_revision = sources[i].mesh->revision();
    // Sized up front because the pieces arrive in material order and fill the ranges by sub-mesh
    // number, not one after another.
    part->ranges.resize(static_cast<std::size_t>(sources[i].mesh->submesh_count()));
    // Set only if the second UV set was really written; without it the scale and offset are not in
    // the vertices.
    part->lightmap_baked = sources[i].renderer->lightmap_index >= 0 && (carried & kVertexUv1);
    parts[i] = std::move(part);
  }
  std::vector<std::uint32_t> indices;
  for (const Piece& p : pieces) {
    const auto& tri = sources[p.source].mesh->triangles(p.submesh);
    // Stores start and count. The start must be taken before this piece's indices are appended.
    parts[p.source]->ranges[static_cast<std::size_t>(p.submesh)] = {static_cast<std::uint32_t>(indices.size()),
                                                                     static_cast<std::uint32_t>(tri.size())};
    for (std::uint32_t index : tri) indices.push_back(base[p.source] + index);
  }
  mesh->SetTriangles(std::move(indices));
  mesh->RecalculateBounds();
  for (std::size_t i = 0; i < sources.size(); ++i) StaticBatchAccess::SetPart(*sources[i].renderer, std::move(parts[i]));
}

}  // namespace

const StaticBatchPart* ActiveStaticBatch(const Renderer& renderer) {
  const auto& part = StaticBatchAccess::Part(renderer);
  // The part holds its root weakly, so a batch whose root is gone counts as inactive.
  if (!part || IsNull(part->root.lock())) return nullptr;
  const auto mesh = renderer.mesh();
  // The pointer check comes first: a renderer that now has no mesh differs from the recorded
  // source and returns before the revision is read.
  if (mesh.get() != part->source || mesh->revision() != part->source_revision) return nullptr;
  return part.get();
}

int CombineStaticBatches(std::span<const std::shared_ptr<SceneObject>> objects, SceneObject& root,
                         const StaticBatchOptions& options) {
  const auto root_ptr = SharedFrom(&root);
  // Combined vertices are in the root's space, not world space, so each source matrix goes local
  // to world, then world to root.
  const Mat4 world_to_root = glm::inverse(root.transform().local_to_world());
  std::vector<Source> sources;
  for (const auto& o : objects) {
    if (IsNull(o)) continue;
    auto filter = o->GetComponent<MeshFilter>();
    auto renderer = o->GetComponent<MeshRenderer>();
    if (!filter || !renderer || IsNull(filter->mesh) || renderer->shared_materials.empty()) continue;
    // Lets the function be called again on the same objects: renderers with a current part are
    // skipped, while those with an outdated one are combined afresh.
    if (ActiveStaticBatch(*renderer)) continue;
    const auto& mesh = filter->mesh;
    // A mesh above the limit on its own could not fit any batch. Dropping it here also means that
    // every run below can hold at least one source.
    if (mesh->positions.empty() || mesh->positions.size() > kMaxStaticBatchVertices || !mesh->Validate().ok()) continue;
    // Guards against an object listed twice, whose geometry would otherwise be added twice.
    if (std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return s.renderer == renderer; })) continue;
    sources.push_back({renderer, mesh, world_to_root * o->transform().local_to_world(), MaterialId(*renderer, 0)});
  }
  // Renderers of one material next to each other, so that they share a combined mesh.
  std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
    if (a.first_material != b.first_material) return a.first_material < b.first_material;
    return a.renderer->lightmap_index < b.renderer->lightmap_index;
  });
  int serial = 0;
  std::size_t start = 0, vertices = 0;
  // Runs one step past the end, with n = 0, so that the last run is closed by the same branch as
  // the others. If the limit were 100, sources of 60, 30 and 20 vertices would give one batch of
  // the first two and one of the third.
  for (std::size_t i = 0; i <= sources.size(); ++i) {
    const std::size_t n = i < sources.size() ? sources[i].mesh->positions.size() : 0;
    if (i == sources.size() || vertices + n > kMaxStaticBatchVertices) {
      // The check skips the empty run that occurs when no source passed the filters.
      if (i > start) BuildBatch(std::span<const Source>(sources).subspan(start, i - start), root_ptr, options.attributes, serial++);
      start = i;
      vertices = 0;
    }
    vertices += n;
  }
  // Counts the renderers combined by this call, not the meshes made or the renderers skipped as
  // already batched.
  return static_cast<int>(sources.size());
}

}  // namespace torvo
