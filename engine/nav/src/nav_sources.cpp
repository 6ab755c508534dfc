// Bake sources: the triangles of a scene's meshes in world space, from live objects or from a
// scene document's nodes.
#include <string>

#include "torvo/assets/component_registry.h"
#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/core/scene.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/nav/navigation.h"
#include "torvo/render/mesh.h"
#include "torvo/render/renderer.h"

namespace torvo {
namespace {

// What the nearest NavigationArea above a mesh says.
struct AreaRule {
  // Stays 0 for meshes with no NavigationArea on or above them.
  int area = 0;
  bool ignore = false;
};

// The submeshes' index lists are joined into one source. Their indices stay valid because the
// vertices are copied once, in the mesh's own order.
void AddMesh(const Mesh& mesh, const Mat4& to_world, int area, std::vector<NavMeshSource>* out) {
  NavMeshSource src;
  src.area = area;
  src.vertices.reserve(mesh.positions.size());
  for (const Vec3& p : mesh.positions) src.vertices.emplace_back(to_world * Vec4(p, 1.0f));
  for (int s = 0; s < mesh.submesh_count(); ++s) {
    const auto& tris = mesh.triangles(s);
    // Indices left over after the last full triangle are dropped, so 8 indices keep 6. Left in,
    // they would shift every triple of the submeshes that follow.
    src.triangles.insert(src.triangles.end(), tris.begin(), tris.end() - static_cast<std::ptrdiff_t>(tris.size() % 3));
  }
  if (!src.triangles.empty()) out->push_back(std::move(src));
}

// An area out of range becomes an ignore rule, so the walk goes on, and children inherit it until
// one has its own NavigationArea. An ignoring rule's area is not looked at.
AreaRule Checked(AreaRule rule, const std::string& where) {
  if (!rule.ignore && (rule.area < 0 || rule.area > 31)) {
    Log::Error("NavigationArea on " + where + ": area " + std::to_string(rule.area) +
               " is not one of 0..31; its meshes are left out of the navigation mesh");
    rule.ignore = true;
  }
  return rule;
}

// A mesh collider belongs to the physics layer; its description gives its mesh.
std::shared_ptr<Mesh> ColliderMesh(const Component& c) {
  if (std::string_view(c.type_name()) != "MeshCollider") return nullptr;
  const ComponentType* type = ComponentRegistry::FindFor(c);
  const FieldInfo* field = type ? type->FindField("sharedMesh") : nullptr;
  if (!field) return nullptr;
  const FieldValue value = field->get(c);
  const AssetRef* ref = std::get_if<AssetRef>(&value);
  // Null for an asset that is absent or not a mesh, which the caller skips.
  return ref ? std::dynamic_pointer_cast<Mesh>(ref->asset) : nullptr;
}

// Depth first. The rule is passed by value, so an object's NavigationArea reaches its descendants
// but not its siblings. It replaces the inherited rule whole, so a child can bring its meshes back
// under an ignoring parent. An inactive object drops its whole subtree.
void CollectLive(const SceneObject& object, AreaRule rule, std::vector<NavMeshSource>* out) {
  if (!object.active_in_hierarchy()) return;
  if (auto a = object.GetComponent<NavigationArea>(); a && a->enabled()) rule = Checked({a->area, a->ignore}, object.name());
  if (!rule.ignore) {
    std::shared_ptr<Mesh> drawn;
    auto filter = object.GetComponent<MeshFilter>();
    if (filter && filter->mesh && object.GetComponent<MeshRenderer>()) {
      drawn = filter->mesh;
      AddMesh(*drawn, object.transform().local_to_world(), rule.area, out);
    }
    // A collider that uses the drawn mesh is passed over, as its triangles are already in the
    // list.
    for (const auto& c : object.components())
      if (auto mesh = c && c->enabled() ? ColliderMesh(*c) : nullptr; mesh && mesh != drawn)
        AddMesh(*mesh, object.transform().local_to_world(), rule.area, out);
  }
  // Also done under an ignoring rule, since a child may have a rule of its own.
  for (const auto& child : object.children()) CollectLive(*child, rule, out);
}

// The result points into the component, so it is valid only while the document is.
const TemplateValue* FieldOf(const TemplateComponent& c, std::string_view name) {
  for (const auto& [n, v] : c.fields)
    if (n == name) return &v;
  return nullptr;
}

// The document counterpart of CollectLive, except that a mesh that cannot be found stops the whole
// collection with an error naming the node's path.
Status CollectNode(const TemplateNode& node, const Mat4& parent, AreaRule rule, const AssetLookup& lookup,
                   const std::string& path, std::vector<NavMeshSource>* out) {
  if (!node.active) return Status::Ok();
  const Mat4 to_world = parent * TRS(node.position, FromEuler(node.rotation), node.scale);
  const std::string where = path.empty() ? node.name : path + "/" + node.name;
  const TemplateValue* mesh_ref = nullptr;
  std::vector<const TemplateValue*> collider_refs;
  bool renderer = false;
  // The components are only noted here and the meshes added afterwards, because a NavigationArea
  // may be listed after the meshes it governs.
  for (const auto& c : node.components) {
    if (c.type == "NavigationArea" && c.enabled) {
      AreaRule r;
      // A missing field, or one of another kind, leaves the rule's default.
      if (const auto* v = FieldOf(c, "area"); v && v->kind == TemplateValue::Kind::kNumber) r.area = static_cast<int>(v->number);
      if (const auto* v = FieldOf(c, "ignore"); v && v->kind == TemplateValue::Kind::kBool) r.ignore = v->boolean;
      rule = Checked(r, "'" + where + "'");
    } else if (c.type == "MeshFilter") {
      mesh_ref = FieldOf(c, "mesh");
    } else if (c.type == "MeshRenderer") {
      renderer = true;
    } else if (c.type == "MeshCollider" && c.enabled) {
      if (const auto* v = FieldOf(c, "sharedMesh")) collider_refs.push_back(v);
    }
  }
  auto add = [&](const TemplateValue& ref, std::string* added) -> Status {
    // A value that is not an asset reference, or that repeats the mesh already added, counts as
    // success and adds nothing.
    if (ref.kind != TemplateValue::Kind::kAsset || ref.text == *added) return Status::Ok();
    // Without a lookup function no mesh can be found, so the reference ends in NotFound.
    auto mesh = std::dynamic_pointer_cast<Mesh>(lookup ? lookup(ref.text, AssetType::kMesh) : nullptr);
    if (!mesh) return Status::NotFound("'" + where + "': mesh '" + ref.text + "' not found");
    AddMesh(*mesh, to_world, rule.area, out);
    *added = ref.text;
    return Status::Ok();
  };
  if (!rule.ignore) {
    std::string drawn;
    if (renderer && mesh_ref)
      if (Status s = add(*mesh_ref, &drawn); !s) return s;
    for (const TemplateValue* ref : collider_refs) {
      // A fresh copy for each collider, so colliders are compared with the drawn mesh and not with
      // each other, as in CollectLive.
      std::string same = drawn;
      if (Status s = add(*ref, &same); !s) return s;
    }
  }
  for (const auto& child : node.children)
    if (Status s = CollectNode(child, to_world, rule, lookup, where, out); !s) return s;
  return Status::Ok();
}

}  // namespace

std::vector<NavMeshSource> CollectNavSources(const Scene& scene) {
  std::vector<NavMeshSource> out;
  for (const auto& root : scene.roots()) CollectLive(*root, {}, &out);
  return out;
}

// One failing node fails the whole call; sources gathered before it are not returned.
Result<std::vector<NavMeshSource>> CollectNavSources(const Template& document, const AssetLookup& lookup) {
  std::vector<NavMeshSource> out;
  for (const auto& root : document.roots())
    if (Status s = CollectNode(root, Mat4(1.0f), {}, lookup, "", &out); !s) return s;
  return out;
}

// Takes the settings from the first NavigationMesh component the walk meets and stops there; empty
// when the document has none.
std::optional<NavMeshBakeSettings> NavSettingsOf(const Template& document) {
  std::vector<const TemplateNode*> stack;
  for (const auto& r : document.roots()) stack.push_back(&r);
  while (!stack.empty()) {
    const TemplateNode* node = stack.back();
    stack.pop_back();
    for (const auto& c : node->components) {
      if (c.type != "NavigationMesh") continue;
      NavMeshBakeSettings s;
      const std::pair<const char*, float*> fields[] = {
          {"agentRadius", &s.agent_radius}, {"agentHeight", &s.agent_height}, {"agentClimb", &s.agent_climb},
          {"maxSlope", &s.max_slope},       {"cellSize", &s.cell_size},       {"cellHeight", &s.cell_height}};
      // A field that is absent or not a number keeps its default. The values are copied without a
      // range check.
      for (const auto& [name, target] : fields)
        if (const auto* v = FieldOf(c, name); v && v->kind == TemplateValue::Kind::kNumber) *target = static_cast<float>(v->number);
      return s;
    }
    // Pushed in reverse so that the first child is popped next, which visits a node's children in
    // their listed order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
  }
  return std::nullopt;
}

}  // namespace torvo
