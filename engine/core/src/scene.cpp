/*
 * Holds the top-level objects of a scene in order, sharing ownership of them.
 */
#include "torvo/core/scene.h"

#include <algorithm>

#include "torvo/core/scene_object.h"

namespace torvo {

std::shared_ptr<SceneObject> Scene::FindRoot(std::string_view name) const {
  for (const auto& r : roots_)
    if (r->name() == name) return r;
  return nullptr;
}

void Scene::AddRoot(std::shared_ptr<SceneObject> object) {
  object->scene_ = this;
  roots_.push_back(std::move(object));
}

// Hands the list's reference to the caller and leaves the object's scene_ set, which
// Transform::SetParent relies on to find the scene again.
std::shared_ptr<SceneObject> Scene::RemoveRoot(const SceneObject& object) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& o) { return o.get() == &object; });
  if (it == roots_.end()) return nullptr;
  auto out = std::move(*it);
  roots_.erase(it);
  return out;
}

}  // namespace torvo
