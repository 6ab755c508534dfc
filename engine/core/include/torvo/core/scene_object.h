#pragma once
// Scene objects: a named node with a transform, an active flag, a layer (0..31), a tag and an
// ordered list of components. Objects are made by World::CreateObject and owned by their parent
// (or their scene, for roots); hold them by shared_ptr and test them with IsNull.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/object.h"
#include "torvo/core/transform.h"

namespace torvo {

class Scene;
class World;

class SceneObject final : public Object {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;
  const char* type_name() const override { return "SceneObject"; }

  World& world() const { return *world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  std::shared_ptr<Transform> transform_ptr();
  /// The scene the object's root belongs to; null once destroyed.
  Scene* scene() const { return scene_; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  /// Switching off calls OnDisable on the enabled components below and stops their tasks.
  void SetActive(bool active);

  int layer() const { return layer_; }
  void set_layer(int layer);
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  /// A static object never moves, so renderers may batch it with others; set before the first
  /// frame (scene documents' "static"). The engine does not stop a script from moving it.
  bool is_static() const { return static_; }
  void set_static(bool value) { static_ = value; }

  /// Adds a component; OnCreate and OnEnable run at once when the object is active.
  template <class T, class... Args>
  std::shared_ptr<T> AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    Attach(c);
    return c;
  }
  void Attach(const std::shared_ptr<Component>& component);

  /// The first component of type T (or derived), or null.
  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) out.push_back(std::move(t));
    return out;
  }
  /// Depth-first over this object and its descendants; inactive ones only when asked.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (auto t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (auto t = child->template GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<std::shared_ptr<T>> out;
    CollectInChildren<T>(out, include_inactive);
    return out;
  }
  template <class T>
  std::shared_ptr<T> GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  SceneObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }

 protected:
  void DestroyNow() override;

 private:
  friend class Transform;
  friend class World;
  friend class Scene;
  friend class Component;

  template <class T>
  void CollectInChildren(std::vector<std::shared_ptr<T>>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (const auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) out.push_back(std::move(t));
    for (const auto& child : children_) child->CollectInChildren<T>(out, include_inactive);
  }
  void UpdateActiveInHierarchy();
  void SetSceneRecursive(Scene* scene);
  void RemoveComponent(Component& component);

  World* world_;
  Scene* scene_ = nullptr;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  Transform transform_;
  std::string tag_ = "Untagged";
  bool static_ = false;
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroying_ = false;  // inside DestroyNow: a hook destroying it again is ignored
};

}  // namespace torvo
