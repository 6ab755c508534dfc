#pragma once
// Scenes hold root objects. The World has one active scene plus the scene of objects kept across
// scene loads; loading a new scene destroys the roots of the old one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo {

class SceneObject;

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }
  /// The first root object with this name, active or not.
  std::shared_ptr<SceneObject> FindRoot(std::string_view name) const;

 private:
  friend class SceneObject;
  friend class World;
  friend class Transform;
  void AddRoot(std::shared_ptr<SceneObject> object);
  std::shared_ptr<SceneObject> RemoveRoot(const SceneObject& object);

  std::string name_;
  std::vector<std::shared_ptr<SceneObject>> roots_;
};

}  // namespace torvo
