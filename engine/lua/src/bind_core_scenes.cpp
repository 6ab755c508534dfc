// Scenes, templates and resources for the scripts: what a game needs to build its screens and
// levels itself (Native.Torvo.SceneManager, Resources, Template, Object.Instantiate).
#include <stdexcept>
#include <string>

#include "bind_core.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"

namespace torvo::lua::core_binding {
namespace {

struct SceneManagerTable {};
struct ResourcesTable {};

// A template builds a new tree; a scene object is copied with its children.
std::shared_ptr<SceneObject> Instantiate(const std::shared_ptr<Object>& original, SceneObject* parent) {
  if (!original || original->destroyed()) throw std::runtime_error("Instantiate: the original is null or destroyed");
  if (auto document = std::dynamic_pointer_cast<Template>(original)) return document->Instantiate(CurrentWorld(), parent);
  if (auto object = std::dynamic_pointer_cast<SceneObject>(original)) return CloneObject(CurrentWorld(), *object, parent);
  throw std::runtime_error("Instantiate: " + original->name() + " is neither a template nor a scene object");
}

}  // namespace

void BindScenes(State& state) {
  ClassBinder<Template>(state, "Torvo.Template").Base<Asset>();
  ClassBinder<Object>(state, "Torvo.Object")
      .StaticFunction("Instantiate", [](const std::shared_ptr<Object>& original) { return Instantiate(original, nullptr); })
      .StaticFunction("Instantiate", [](const std::shared_ptr<Object>& original, SceneObject* parent) {
        return Instantiate(original, parent);
      });

  ClassBinder<SceneManagerTable>(state, "Torvo.SceneManager")
      .StaticProperty("activeSceneName", [] { return CurrentWorld().active_scene().name(); })
      // A new empty scene, or one built from a scene document; the old scene's objects go.
      .StaticFunction("LoadScene", [](std::string name) { CurrentWorld().LoadScene(std::move(name)); })
      .StaticFunction("LoadScene", [](const std::shared_ptr<Template>& document) {
        if (!document) throw std::runtime_error("LoadScene: the scene document is null");
        LoadSceneDocument(CurrentWorld(), *document);
      })
      .StaticFunction("KeepAcrossLoads", [](SceneObject& object) { CurrentWorld().KeepAcrossLoads(object); });

  ClassBinder<ResourcesTable>(state, "Torvo.Resources")
      .StaticFunction("Load", [](std::string_view path) { return Resources::Shared().Load(path); })
      .StaticFunction("Load", [](std::string_view path, std::string_view type) {
        AssetType t{};
        if (!ParseAssetType(type, &t)) throw std::runtime_error("Resources.Load: unknown asset type \"" + std::string(type) + "\"");
        return Resources::Shared().Load(path, t);
      });
}

}  // namespace torvo::lua::core_binding
