/*
 * Two readings of the same scene text are used: a RapidJSON document that is edited in place, and
 * a parsed Template from which the geometry and bake settings are taken. The document yields
 * pointers to the components that lack a mesh; if there are some, one mesh is baked and encoded,
 * and its name is written through those pointers before the document is serialised. The pointers
 * lead into the document, so the arrays holding the components must not change until the last one
 * is used.
 */
#include "nav_bake.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json_tree.h"
#include "torvo/assets/template.h"
#include "torvo/nav/navigation.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_assets.h"

namespace torvo::pack {
namespace {

constexpr unsigned kParseFlags = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag;

// The NavigationMesh entries of the document's nodes that name no mesh of their own, depth first.
void Unbaked(rapidjson::Value& node, std::vector<rapidjson::Value*>* out) {
  if (!node.IsObject()) return;
  if (auto c = node.FindMember("components"); c != node.MemberEnd() && c->value.IsArray()) {
    for (auto& component : c->value.GetArray()) {
      if (!component.IsObject()) continue;
      auto type = component.FindMember("type");
      if (type == component.MemberEnd() || !type->value.IsString() || std::string_view(type->value.GetString()) != "NavigationMesh")
        continue;
      auto fields = component.FindMember("fields");
      if (fields != component.MemberEnd() && fields->value.IsObject()) {
        auto named = fields->value.FindMember("navMesh");
        // A null "navMesh" counts as unnamed and goes on to be baked; a value of another kind
        // leaves the component alone.
        if (named != fields->value.MemberEnd() && !named->value.IsNull()) continue;
      }
      out->push_back(&component);
    }
  }
  if (auto children = node.FindMember("children"); children != node.MemberEnd() && children->value.IsArray())
    for (auto& child : children->value.GetArray()) Unbaked(child, out);
}

}  // namespace

std::optional<BakedScene> BakeSceneNavigation(const std::string& path, const std::string& file, const Bytes& scene,
                                              const MeshSource& meshes) {
  const std::string text(scene.begin(), scene.end());
  // Most scenes have no navigation: they pass through untouched.
  if (text.find("NavigationMesh") == std::string::npos) return std::nullopt;
  rapidjson::Document dom;
  dom.Parse<kParseFlags>(text.c_str(), text.size());
  if (dom.HasParseError() || !dom.IsObject()) return std::nullopt;  // the player reports it with its line
  std::vector<rapidjson::Value*> unbaked;
  if (auto roots = dom.FindMember("roots"); roots != dom.MemberEnd() && roots->value.IsArray())
    for (auto& root : roots->value.GetArray()) Unbaked(root, &unbaked);
  // The text search can match a string elsewhere, or a component that already names its mesh, so
  // only this list decides.
  if (unbaked.empty()) return std::nullopt;

  auto parsed = Template::Parse(AssetType::kScene, path, text);
  if (!parsed) throw PackError(file + ": " + parsed.status().detail());
  const std::shared_ptr<Template> document = *parsed;
  RegisterRenderAssetDecoders();
  // Project meshes are tried first, so one named like a built-in hides it. `type` narrows the
  // built-in search only.
  const AssetLookup lookup = [&meshes](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    if (auto mesh = meshes(name)) return mesh;
    return FindBuiltinRenderAsset(name, type);
  };
  auto sources = CollectNavSources(*document, lookup);
  if (!sources) throw PackError(file + ": navigation mesh: " + sources.status().detail());
  // For "scenes/arena.torvo" the last 6 characters go, and the name becomes
  // "Assets/scenes/arena.navmesh".
  std::string stem = path.ends_with(".torvo") ? path.substr(0, path.size() - 6) : path;
  BakedScene baked;
  baked.nav_name = "Assets/" + stem + ".navmesh";
  auto mesh = NavMesh::Bake(baked.nav_name, *sources, NavSettingsOf(*document).value_or(NavMeshBakeSettings{}));
  if (!mesh) throw PackError(file + ": navigation mesh: " + mesh.status().detail());
  baked.nav_mesh = (*mesh)->Encode();
  baked.polygons = (*mesh)->polygon_count();

  auto& alloc = dom.GetAllocator();
  // One bake serves the whole scene, so the collected components are all given the same name.
  for (rapidjson::Value* component : unbaked) {
    if (!component->HasMember("fields") || !(*component)["fields"].IsObject()) {
      // AddMember does not look for an existing key: without the removal, a "fields" of the wrong
      // kind would stay beside the new one. Removing an absent key does nothing.
      component->RemoveMember("fields");
      component->AddMember("fields", rapidjson::Value(rapidjson::kObjectType), alloc);
    }
    rapidjson::Value& fields = (*component)["fields"];
    fields.RemoveMember("navMesh");
    rapidjson::Value ref(rapidjson::kObjectType);
    ref.AddMember("asset", rapidjson::Value(baked.nav_name.c_str(), alloc), alloc);
    fields.AddMember("navMesh", ref, alloc);
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  dom.Accept(writer);
  baked.scene.assign(out.GetString(), out.GetString() + out.GetSize());
  return baked;
}

}  // namespace torvo::pack
