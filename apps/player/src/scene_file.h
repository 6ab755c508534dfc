#pragma once
// A scene document given with --scene: read and checked before the run, built into the active
// scene at start. Main thread only.
//
// Asset references in the file are looked up, in order, below the file's own folder (a
// material at demo/scenes/materials/red.material is {"asset": "materials/red"}), among the
// render layer's built-ins ("Cube", "Quad", shader names), then in the package's resources.
//
// Beside "roots" a file may name layers its objects use, in the form a project names them:
// "layers": {"names": {"10": "ShadowObject"}}. A layer the package has named already keeps its
// name, so a scene that runs inside a game sees the game's layers.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "torvo/core/status.h"

namespace torvo {
class Template;
class World;
}  // namespace torvo

class SceneFile {
 public:
  /// Reads and parses `path`: not found or refused ("FILE: cannot read the scene file") when it
  /// cannot be read, damaged ("FILE:LINE: what is wrong") when it is not a valid scene document.
  /// Registers the component types first.
  static torvo::Result<std::unique_ptr<SceneFile>> Open(const std::string& path);
  /// Only this class can name the key: scene files are made by Open.
  class Key {
    friend class SceneFile;
    Key() = default;
  };
  explicit SceneFile(Key);
  ~SceneFile();

  /// Builds every root into the active scene of `world`. Damaged, naming the first fault
  /// ("FILE:LINE: ..."), when a component type, field, value or asset in the file is not known;
  /// what could be built stays.
  torvo::Status Instantiate(torvo::World& world) const;
  /// How many objects the file built (roots and their children).
  int object_count() const { return objects_; }
  const std::string& path() const { return path_; }

 private:
  /// "FILE:LINE" of what a parse or instantiation message names; "FILE" when it is not found.
  std::string Where(const std::string& message) const;

  std::string path_;
  std::string text_;
  std::shared_ptr<torvo::Template> document_;
  std::vector<std::pair<int, std::string>> layer_names_;
  mutable int objects_ = 0;
};

/// Registers the player's own component types ("Spin", "SceneScript"). Idempotent.
void RegisterPlayerComponents();
