// GraphicsOptimizer: static batching by vertex layout, distance components to the culler, and
// the shader warm-up.
#include "graphics/quality/graphics_optimizer.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/quality/distance_lod.h"
#include "quality_state.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/resources.h"
#include "torvo/core/layers.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace Vantrel {
namespace {

using torvo::IsNull;

/// One shared mesh during a combine: the layout its batched users need, and those users.
struct MeshInfo {
  // Flags united over the batched users: if one of them needs normals, all get them, as the mesh
  // goes into a single group.
  int layout = 0;
  std::vector<std::shared_ptr<torvo::SceneObject>> sceneObjects;
};

bool OnBatchedLayer(const torvo::SceneObject& o) {
  const std::string& name = o.world().layers().LayerToName(o.layer());
  return name == "Default" || name == "Scene" || name == "Reflect" || name == "ReflectScene";
}

/// Something moves the object or one of its ancestors: its pose cannot be baked.
bool Moves(const torvo::SceneObject& object) {
  // Walks up to the topmost parent, because a moving ancestor carries the object along.
  for (const torvo::SceneObject* o = &object; o; o = o->parent())
    for (const auto& c : o->components()) {
      // Three types are known here only by name, which must match exactly; animations are
      // recognised by their class, derived ones included.
      const std::string_view type = c->type_name();
      if (type == "TransformModifier" || type == "SmoothYMove" || type == "SmoothYRotate" ||
          dynamic_cast<const torvo::Animation*>(c.get()))
        return true;
    }
  return false;
}

// The tests a mesh filter must pass to be batched. A renderer that already has an active static
// batch is turned down, so a second combine over the same root leaves it alone.
bool IsCandidate(const torvo::MeshFilter& filter) {
  const torvo::SceneObject& o = *filter.object();
  if (IsNull(filter.mesh) || !filter.mesh->Validate().ok() || !OnBatchedLayer(o)) return false;
  const auto renderer = o.GetComponent<torvo::MeshRenderer>();
  if (!renderer || IsNull(renderer->shared_material()) || torvo::ActiveStaticBatch(*renderer)) return false;
  return !Moves(o);
}

/// What one user of `mesh` needs of it, as layout flags (colours and UVs are never removed).
int NeedsOf(const torvo::Mesh& mesh, const torvo::Renderer& renderer) {
  int layout = 0;
  // Without a lightmap, everything the mesh has is needed. With one, UV2 is required and normals
  // only for a material with SPECULAR_ON; tangents are not asked for, even if present.
  if (renderer.lightmap_index < 0) {
    if (!mesh.normals.empty()) layout |= GraphicsOptimizer::Layout_Normal;
    if (!mesh.tangents.empty()) layout |= GraphicsOptimizer::Layout_Tangent;
    if (!mesh.uv1.empty()) layout |= GraphicsOptimizer::Layout_UV2;
  } else {
    layout |= GraphicsOptimizer::Layout_UV2;
    const auto& material = renderer.shared_material();
    if (!IsNull(material) && material->IsKeywordEnabled("SPECULAR_ON")) layout |= GraphicsOptimizer::Layout_Normal;
  }
  return layout;
}

/// Normal and tangent flags over every other user of each mesh in the loaded scenes: batched or
/// not, active or not. A user without a material may get one later and keeps everything.
void AddOtherUsers(torvo::World& world, std::map<const torvo::Mesh*, int>& keep,
                   const std::map<const torvo::MeshFilter*, bool>& counted) {
  constexpr int kAll = GraphicsOptimizer::Layout_Normal | GraphicsOptimizer::Layout_Tangent;
  for (const auto& filter : world.FindObjectsOfType<torvo::MeshFilter>(true)) {
    // Users counted by the caller are already in keep, and a mesh that is not in keep will not be
    // stripped, so both are passed over.
    if (IsNull(filter->mesh) || counted.count(filter.get())) continue;
    auto it = keep.find(filter->mesh.get());
    if (it == keep.end()) continue;
    const auto renderer = filter->object()->GetComponent<torvo::Renderer>();
    it->second |= renderer && !IsNull(renderer->shared_material()) ? NeedsOf(*filter->mesh, *renderer) : kAll;
  }
  // Skinned renderers refer to their mesh directly, so the walk over the filters does not cover
  // them; their meshes keep normals and tangents.
  for (const auto& skinned : world.FindObjectsOfType<torvo::SkinnedMeshRenderer>(true))
    if (auto it = keep.find(skinned->shared_mesh.get()); it != keep.end()) it->second |= kAll;
}

std::uint32_t BatchAttributes(int layout) {
  std::uint32_t a = torvo::kVertexUv0;
  if (layout & GraphicsOptimizer::Layout_Color) a |= torvo::kVertexColor;
  if (layout & GraphicsOptimizer::Layout_Normal) a |= torvo::kVertexNormal;
  if (layout & GraphicsOptimizer::Layout_Tangent) a |= torvo::kVertexTangent;
  if (layout & GraphicsOptimizer::Layout_UV2) a |= torvo::kVertexUv1;
  return a;
}

// --- shader warm-up ----------------------------------------------------------------------------

/// The keyword sets each shader is drawn with, one per variant (keys are the enabled variant
/// keywords and the skinned form, so sets that select the same program are built once).
class WarmUpList {
 public:
  // The key lists the shader's own variant keywords that are on, in the shader's order: with A and
  // B declared and B on it is "B ", or "skinned: B " for a skinned draw. Keywords the shader does
  // not declare leave no trace, so sets that differ only in those share one entry.
  void Add(const std::shared_ptr<torvo::Shader>& shader, const torvo::KeywordSet& keywords, bool skinned = false) {
    if (IsNull(shader)) return;
    std::string key = skinned ? "skinned: " : "";
    for (const auto& k : shader->variant_keywords())
      if (keywords.IsEnabled(k)) key += k + " ";
    Entry& e = entries_[shader.get()];
    e.shader = shader;
    // emplace keeps the first set for a key and reports whether the key was new, so order_ holds
    // each program once, in the order first met.
    if (e.variants.emplace(key, Variant{keywords, skinned}).second) order_.emplace_back(shader.get(), key);
  }
  // For shaders with no user known so far: one variant under the current global keywords, skipped
  // if the shader is listed already.
  void AddShader(const std::shared_ptr<torvo::Shader>& shader) {
    if (!IsNull(shader) && !entries_.count(shader.get())) Add(shader, torvo::ShaderGlobals::keywords());
  }
  void Run() const {
    for (const auto& [shader, key] : order_) {
      const Entry& e = entries_.at(shader);
      const Variant& v = e.variants.at(key);
      torvo::Graphics::WarmUp(*e.shader, std::span<const torvo::KeywordSet>(&v.keywords, 1), v.skinned);
    }
  }

 private:
  struct Variant {
    torvo::KeywordSet keywords;
    bool skinned = false;
  };
  struct Entry {
    // Held so that the raw pointers used as keys stay valid until Run.
    std::shared_ptr<torvo::Shader> shader;
    std::map<std::string, Variant> variants;
  };
  std::map<const torvo::Shader*, Entry> entries_;
  std::vector<std::pair<const torvo::Shader*, std::string>> order_;
};

/// The keywords the scene renderer adds to every renderer's draw now (fog).
torvo::KeywordSet DrawKeywords() {
  torvo::KeywordSet k = torvo::ShaderGlobals::keywords();
  const auto& rs = torvo::RenderSettings::Get();
  if (rs.fog)
    k.Enable(rs.fog_mode == torvo::FogMode::kLinear        ? "FOG_LINEAR"
             : rs.fog_mode == torvo::FogMode::kExponential ? "FOG_EXP"
                                                           : "FOG_EXP2");
  return k;
}

// An index alone is not enough: it must fall inside the list, and the entry there must have a
// colour texture.
bool HasLightmap(const torvo::Renderer& r) {
  const auto& maps = torvo::LightmapSettings::Get().lightmaps;
  return r.lightmap_index >= 0 && r.lightmap_index < static_cast<int>(maps.size()) &&
         !IsNull(maps[static_cast<std::size_t>(r.lightmap_index)].color);
}

void AddSceneVariants(torvo::World& world, WarmUpList& list) {
  const torvo::KeywordSet draw = DrawKeywords();
  for (const auto& r : world.FindObjectsOfType<torvo::Renderer>(true)) {
    // Each renderer starts again from the shared keywords, so LIGHTMAP_ON of one does not leak
    // into the next; the material's own keywords are joined in per material.
    torvo::KeywordSet base = draw;
    if (HasLightmap(*r)) base.Enable("LIGHTMAP_ON");
    // A renderer that skins draws with the skinned programs only.
    const auto* skin = dynamic_cast<const torvo::SkinnedMeshRenderer*>(r.get());
    const bool skinned = skin && !skin->SkinMatrices().empty();
    for (const auto& m : r->shared_materials)
      if (!IsNull(m)) list.Add(m->shader(), torvo::KeywordSet::Union(m->keywords(), base), skinned);
  }
  // The sky is listed with its own and the global keywords, without the fog keyword that renderers
  // get.
  if (const auto& sky = torvo::RenderSettings::Get().skybox; !IsNull(sky))
    list.Add(sky->shader(), torvo::KeywordSet::Union(sky->keywords(), torvo::ShaderGlobals::keywords()));
  for (const auto& camera : torvo::Camera::AllCameras(world))
    if (camera->depth_texture) {
      list.Add(torvo::Shader::Find("Hidden/Torvo/DepthOnly"), torvo::ShaderGlobals::keywords());
      break;
    }
}

}  // namespace

// Works in four steps: gather the candidates below the root by mesh, add the needs of those
// meshes' other users, strip unneeded normals and tangents while grouping by layout, then combine
// each group. The needs must be complete before the stripping, because meshes are shared and
// changed in place.
void GraphicsOptimizer::StaticBatchingCombine(const std::shared_ptr<torvo::SceneObject>& rootGo) {
  if (IsNull(rootGo)) return;
  const auto filters = rootGo->GetComponentsInChildren<torvo::MeshFilter>();
  if (!filters.empty()) {
    // Meshes in first-use order, so that groups and their batches come out the same each run.
    std::vector<const torvo::Mesh*> order;
    std::map<const torvo::Mesh*, MeshInfo> infos;
    // What the source mesh must retain, held apart from info.layout: an outside user that needs
    // normals saves them in the mesh, while the batch can still go without.
    std::map<const torvo::Mesh*, int> keep;
    std::map<const torvo::MeshFilter*, bool> counted;
    for (const auto& filter : filters) {
      if (!IsCandidate(*filter)) continue;
      const auto& mesh = *filter->mesh;
      auto [it, fresh] = infos.try_emplace(&mesh);
      MeshInfo& info = it->second;
      if (fresh) {
        order.push_back(&mesh);
        if (!mesh.colors.empty()) info.layout = Layout_Color;
      }
      // Take a mesh with colours and normals but no tangents. A first user that is lightmapped
      // without SPECULAR_ON gives Color and UV2; a second without a lightmap adds Normal, and both
      // objects land in the group for Color, Normal and UV2.
      info.layout |= NeedsOf(mesh, *filter->object()->GetComponent<torvo::MeshRenderer>());
      info.sceneObjects.push_back(SharedFrom(filter->object()));
      keep[&mesh] |= info.layout;
      counted[filter.get()] = true;
    }
    AddOtherUsers(rootGo->world(), keep, counted);

    std::map<int, std::vector<std::shared_ptr<torvo::SceneObject>>> groups;
    for (const torvo::Mesh* key : order) {
      MeshInfo& info = infos[key];
      auto& mesh = const_cast<torvo::Mesh&>(*key);
      bool changed = false;
      if (!(keep[key] & Layout_Normal) && !mesh.normals.empty()) {
        mesh.normals.clear();
        changed = true;
      }
      if (!(keep[key] & Layout_Tangent) && !mesh.tangents.empty()) {
        mesh.tangents.clear();
        changed = true;
      }
      if (changed) mesh.MarkChanged();
      auto& group = groups[info.layout];
      group.insert(group.end(), info.sceneObjects.begin(), info.sceneObjects.end());
    }
    for (const auto& [layout, objects] : groups) {
      // A lone object would gain nothing from a batch and keeps its own mesh.
      if (objects.size() < 2) continue;
      auto batchRoot = rootGo->world().CreateObject(std::to_string(layout), rootGo.get());
      torvo::StaticBatchOptions options;
      options.attributes = BatchAttributes(layout);
      torvo::CombineStaticBatches(objects, *batchRoot, options);
    }
  }
  // Also reached when the root has no mesh filters, since distance components do not depend on
  // them.
  AddLODs(rootGo);
}

void GraphicsOptimizer::AddLODs(const std::shared_ptr<torvo::SceneObject>& rootGo) {
  if (IsNull(rootGo)) return;
  auto cameraObject = rootGo->world().FindObject("NormCamera");
  if (IsNull(cameraObject)) return;
  auto camera = cameraObject->GetComponent<torvo::Camera>();
  if (IsNull(camera)) return;
  // Distance is the culler's business from here on.
  camera->layer_cull_distances.fill(0.0f);
  auto culler = cameraObject->GetComponent<DistanceCuller>();
  // An existing culler is reused, so components filed for other roots stay in its lists.
  if (!culler) culler = cameraObject->AddComponent<DistanceCuller>();
  culler->AddLOD(rootGo->GetComponentsInChildren<DistanceLOD>());
  culler->AddLODGroups(rootGo->GetComponentsInChildren<DistanceLODGroup>());
}

// Scene variants go in first, so that AddShader adds only shaders which no renderer, sky or depth
// pass has listed. Run comes last and warms the programs up in list order.
void GraphicsOptimizer::PreloadAllShaders() {
  WarmUpList list;
  if (torvo::World::HasCurrent()) AddSceneVariants(torvo::World::Current(), list);
  if (auto& resources = torvo::Resources::Shared(); !resources.root().empty())
    for (const auto& asset : resources.LoadAll("Shaders")) list.AddShader(std::dynamic_pointer_cast<torvo::Shader>(asset));
  for (const auto& [name, shader] : detail::QualityState::Get().shaders) list.AddShader(shader);
  list.Run();
}

}  // namespace Vantrel
