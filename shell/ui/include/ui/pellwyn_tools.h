#pragma once
// Object operations shared by the buttons and the scripts.

#include <memory>

#include "torvo/core/object.h"
#include "torvo/core/scene_object.h"

namespace Pellwyn::UI {

class PellwynTools {
 public:
  PellwynTools() = delete;

  /// A new copy of `prefab` (its whole tree, every component that can be copied) made a child of
  /// `parent` with local position zero, rotation identity, scale one and the parent's layer.
  /// Without a parent the copy is a root and keeps the template's pose. Null (with an error
  /// line) for a missing or destroyed template. Needs a live World.
  static std::shared_ptr<torvo::SceneObject> AddChild(torvo::SceneObject* parent, torvo::SceneObject* prefab);

  /// Nothing for null or an already destroyed object. A scene object or a transform: the scene
  /// object goes; in play mode it is detached from its parent now and destroyed at the end of
  /// the frame, outside play mode at once. Anything else (a component, an asset) the same way,
  /// without detaching.
  static void Destroy(const std::shared_ptr<torvo::Object>& obj);
};

}  // namespace Pellwyn::UI
