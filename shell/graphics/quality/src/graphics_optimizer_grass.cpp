// The grass combine: painted grass quads of one material and one baked lightmap merged into a
// few meshes of at most 20000 vertices, each drawn by one combined-grass material.
#include <algorithm>
#include <map>
#include <string>

#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/grass_markers.h"
#include "graphics/quality/shader_cache.h"
#include "launch/l.h"
#include "launch/shell_services.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/render/renderer.h"
#include "torvo/render/render_settings.h"

namespace Vantrel {
namespace detail {

/// Grass shader name -> combined-grass shader (an entry of ShellServices).
struct GrassShaderTable {
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::shared_ptr<torvo::Shader>, std::less<>> replacements;
};

}  // namespace detail

namespace {

constexpr std::pair<const char*, const char*> kReplacements[] = {
    {"Vantrel/Nature/Grass (Transparent Cutout)", "Hidden/Vantrel/Nature/CombinedGrass (Transparent Cutout)"},
    {"Vantrel/Nature/Grass (Transparent)", "Hidden/Vantrel/Nature/CombinedGrass (Transparent)"},
};

// The index list a grass quad must have: three indices per two vertices, all in range. Other
// meshes would overflow the index space the combined mesh reserves for them.
bool IsGrassQuad(const torvo::Mesh& mesh) {
  const std::size_t vertices = mesh.positions.size();
  if (vertices != 4 && vertices != 8) return false;
  if (mesh.submesh_count() != 1) return false;
  const auto& indices = mesh.triangles(0);
  if (indices.size() != vertices / 2 * 3) return false;
  return std::all_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i < vertices; });
}

// Quads that can share one draw setup: the same material object and the same lightmap. The
// replacement stays null until CombineGrassMeshes looks it up; groups that find none are dropped
// there, so the code after that uses it unchecked.
struct GrassGroup {
  std::shared_ptr<torvo::Material> material;
  int lightmapIndex = -1;
  std::shared_ptr<torvo::Shader> replacement;
  std::vector<GraphicsOptimizer::CombineInfo> quads;
};

// The painted grass below `root` filed by (material, lightmap index) in the order met; false
// (with the error line) when one lightmap index is unusable, which stops the whole combine.
bool GatherGrass(torvo::SceneObject& root, std::vector<GrassGroup>& groups) {
  const int lightmaps = static_cast<int>(torvo::LightmapSettings::Get().lightmaps.size());
  // Multiplied onto each quad's local-to-world matrix, this puts the quads into the space of the
  // root, under which the combined objects are created.
  const torvo::Mat4 toRoot = root.transform().world_to_local();
  for (const auto& info : root.GetComponentsInChildren<DetailInfo>()) {
    if (!info->enabled()) continue;
    torvo::SceneObject& o = *info->object();
    auto renderer = o.GetComponent<torvo::MeshRenderer>();
    if (!renderer || torvo::IsNull(renderer->shared_material())) continue;
    // Checked here because CombinedMaterial later indexes the lightmap list with this value
    // directly. A bad index ends the gathering, while a bad mesh below costs only that one quad.
    if (renderer->lightmap_index < 0 || renderer->lightmap_index >= lightmaps) {
      L::LogError("Invalid lightmap index: " + o.name());
      return false;
    }
    auto filter = o.GetComponent<torvo::MeshFilter>();
    if (!filter || torvo::IsNull(filter->mesh) || !IsGrassQuad(*filter->mesh)) {
      L::LogError("Invalid grass mesh: " + o.name());
      continue;
    }
    const auto& material = renderer->shared_material();
    // Materials are compared by pointer, so two equal copies form two groups.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const GrassGroup& g) {
      return g.material == material && g.lightmapIndex == renderer->lightmap_index;
    });
    if (group == groups.end()) group = groups.insert(groups.end(), GrassGroup{material, renderer->lightmap_index, nullptr, {}});
    group->quads.push_back({filter->mesh, toRoot * o.transform().local_to_world(), renderer->lightmap_scale_offset});
  }
  return true;
}

void DestroyCombinedGrass(torvo::SceneObject& root) {
  // Inactive objects are included, since CombineGrassMeshes creates its objects inactive.
  for (const auto& combined : root.GetComponentsInChildren<CombinedGrassMesh>(true)) {
    torvo::SceneObject* o = combined->object();
    if (!o) continue;
    // The mesh and material die with their last holder, the object's filter and renderer.
    o->world().DestroyImmediate(torvo::SharedFrom(o));
  }
}

// Carries over only the properties named here; others of the grass material are left behind.
// lightmapIndex must be in range, which GatherGrass has checked.
std::shared_ptr<torvo::Material> CombinedMaterial(const torvo::Material& grass, std::shared_ptr<torvo::Shader> shader,
                                                  int lightmapIndex) {
  auto m = std::make_shared<torvo::Material>(std::move(shader), grass.name());
  m->SetTexture("_MainTex", grass.GetTexture("_MainTex"));
  const auto& lightmap = torvo::LightmapSettings::Get().lightmaps[static_cast<std::size_t>(lightmapIndex)];
  m->SetTexture("_LightMap", lightmap.color);
  if (grass.HasProperty("_Cutoff")) m->SetFloat("_Cutoff", grass.GetFloat("_Cutoff"));
  if (grass.HasProperty("_IllumColor")) m->SetColor("_IllumColor", grass.GetColor("_IllumColor"));
  return m;
}

}  // namespace

void GraphicsOptimizer::InitReplacementGrassShaders() {
  auto& table = ShellServices::Current().Get<detail::GrassShaderTable>().replacements;
  for (const auto& [grass, combined] : kReplacements) {
    // The lookup makes an empty entry on the first pass. A shader already found is kept, while an
    // entry that is still null is searched for again on each call, so a shader added later is
    // picked up.
    auto& entry = table[grass];
    if (!entry) entry = ShaderCache::Find(combined);
  }
}

// Null both for a name without a table entry and for an entry whose shader has not been found.
std::shared_ptr<torvo::Shader> GraphicsOptimizer::GetReplacementShader(std::string_view name) {
  const auto& table = ShellServices::Current().Get<detail::GrassShaderTable>().replacements;
  const auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

bool GraphicsOptimizer::OptimizeGrass(const std::shared_ptr<torvo::SceneObject>& root) {
  if (torvo::IsNull(root)) return false;
  InitReplacementGrassShaders();
  return CombineGrassMeshes(root);
}

// Cuts the list into runs of neighbouring quads, greedily and without splitting a quad. With the
// limit at 20000 and four vertices per quad, 5001 quads give a run of 5000 from index 0 and a run
// of one from index 5000. An empty list gives no parts.
std::vector<GraphicsOptimizer::CombinePart> GraphicsOptimizer::SplitGrassParts(std::span<const CombineInfo> combine) {
  std::vector<CombinePart> parts;
  CombinePart part;
  for (int i = 0; i < static_cast<int>(combine.size()); ++i) {
    const int vertices = static_cast<int>(combine[static_cast<std::size_t>(i)]._mesh->positions.size());
    // The length test keeps an empty part from being stored. Quad i opens the new part and is
    // counted into it below.
    if (part._length > 0 && part._maxVertices + vertices > kMaxGrassPartVertices) {
      parts.push_back(part);
      part = CombinePart{i, 0, 0};
    }
    ++part._length;
    part._maxVertices += vertices;
  }
  if (part._length > 0) parts.push_back(part);
  return parts;
}

// Merges the quads from startIndex up to startIndex + length, cut off at the end of the list;
// negative values count as zero. maxVertices only sizes the reservations and does not limit the
// result.
std::shared_ptr<torvo::Mesh> GraphicsOptimizer::GetCombinedMeshes(std::span<const CombineInfo> combine, int startIndex,
                                                                  int length, int maxVertices) {
  auto mesh = std::make_shared<torvo::Mesh>("CombinedMesh");
  const auto capacity = static_cast<std::size_t>(std::max(maxVertices, 0));
  mesh->positions.reserve(capacity);
  mesh->colors.reserve(capacity);
  mesh->uv0.reserve(capacity);
  mesh->uv1.reserve(capacity);
  std::vector<std::uint32_t> indices;
  indices.reserve(capacity / 2 * 3);
  const std::size_t end = std::min(combine.size(), static_cast<std::size_t>(std::max(startIndex, 0) + std::max(length, 0)));
  for (std::size_t q = static_cast<std::size_t>(std::max(startIndex, 0)); q < end; ++q) {
    const CombineInfo& info = combine[q];
    const torvo::Mesh& quad = *info._mesh;
    // A quad's indices count from its own first vertex and are moved up by the vertices already
    // present: after one quad of four, 0, 1, 2 become 4, 5, 6. This must be read before the loop
    // below adds positions.
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    for (std::uint32_t i : quad.triangles(0)) indices.push_back(base + i);
    const torvo::Vec4& st = info._lightmapTilingOffset;
    for (std::size_t v = 0; v < quad.positions.size(); ++v) {
      mesh->positions.emplace_back(info._matrix * torvo::Vec4(quad.positions[v], 1.0f));
      // Missing colours become white and missing UVs zero, so that all four vertex arrays keep the
      // same length.
      mesh->colors.push_back(v < quad.colors.size() ? quad.colors[v] : torvo::Color::White());
      const torvo::Vec2 uv = v < quad.uv0.size() ? quad.uv0[v] : torvo::Vec2(0.0f);
      mesh->uv0.push_back(uv);
      // The lightmap tiling and offset can differ per quad, but one renderer draws them all, so
      // they are baked into the second UV set: uv (1, 0.5) with st (0.25, 0.25, 0.5, 0) gives
      // (0.75, 0.125).
      mesh->uv1.emplace_back(uv.x * st.x + st.z, uv.y * st.y + st.w);
    }
  }
  mesh->SetTriangles(std::move(indices));
  mesh->RecalculateBounds();
  return mesh;
}

// The checks, the gathering and the shader lookup all come before DestroyCombinedGrass, so each
// false return leaves the present combined grass standing. The painted quads are only read here.
bool GraphicsOptimizer::CombineGrassMeshes(const std::shared_ptr<torvo::SceneObject>& rootGo) {
  if (torvo::IsNull(rootGo)) return false;
  torvo::SceneObject& root = *rootGo;
  if (torvo::LightmapSettings::Get().lightmaps.empty()) {
    torvo::Log::Warning("Grass Combing need the baked lightmaps!...没有烘焙图");
    return false;
  }
  std::vector<GrassGroup> groups;
  if (!GatherGrass(root, groups)) return false;
  std::erase_if(groups, [](GrassGroup& group) {
    const auto& shader = group.material->shader();
    group.replacement = shader ? GetReplacementShader(shader->name()) : nullptr;
    if (!group.replacement) torvo::Log::Warning("No combined grass shader for: " + group.material->name());
    return !group.replacement;
  });
  // Nothing to stand for (a scene whose painted grass was combined and stripped before): the
  // combined grass it has stays.
  if (groups.empty()) return false;
  DestroyCombinedGrass(root);

  const int layer = root.world().layers().NameToLayer("Vegetation");
  for (const GrassGroup& group : groups) {
    for (const CombinePart& part : SplitGrassParts(group.quads)) {
      auto o = root.world().CreateObject("__CombinedMeshes__", &root);
      o->SetActive(false);  // the vegetation level decides when combined grass shows
      if (layer >= 0) o->set_layer(layer);
      o->AddComponent<CombinedGrassMesh>()->lightmapIndex = group.lightmapIndex;
      o->AddComponent<torvo::MeshFilter>()->mesh =
          GetCombinedMeshes(group.quads, part._startIndex, part._length, part._maxVertices);
      auto renderer = o->AddComponent<torvo::MeshRenderer>();
      renderer->lightmap_index = group.lightmapIndex;
      // A new material is made for each part, so parts of one group do not share an instance.
      renderer->set_shared_material(CombinedMaterial(*group.material, group.replacement, group.lightmapIndex));
    }
  }
  return true;
}

}  // namespace Vantrel
