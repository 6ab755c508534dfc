#pragma once
// Built-in resources: the assets shipped in the package's resource folder, found by their path
// below that folder without the file extension ("CSWindow/Prefabs/HotFixView"). Folder and file
// names match without regard to letter case (an exact match wins), so the lower-cased paths of
// the bundle loader find them too.
//
// The extension decides how a file is decoded:
//   .prefab .template                 template        .png .jpg .jpeg .bmp   texture
//   .torvo                            scene document  .sprite                sprite (JSON)
//   .json   template when it is a template document (Template::IsDocument), text otherwise
//   .wav    audio clip                .shader .material .mesh   the render layer's decoders
//   .anim   animation clip (engine/anim's decoder)
//   anything else                     text (raw bytes)
// When several files share a path, the first in this order wins: .prefab, .template, .torvo,
// .json, .sprite, .png, .jpg, .jpeg, .bmp, .wav, .shader, .material, .mesh, .anim, then the
// others in name order. An asset is named after its file without the extension.
//
// A loaded asset is cached while anyone holds it: loading the same path again gives the same
// object. Everything here runs on the main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/assets/asset.h"

namespace torvo {

/// A load that finishes in a later frame, for staged tasks: `co_await request;`.
class ResourceRequest {
 public:
  struct State;
  explicit ResourceRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
  /// False until a frame after the request was made (at once without a live World); the load
  /// itself runs on the first call that returns true.
  bool done() const;
  /// The loaded asset (the first of LoadAllAsync's); null before done() or when nothing was found.
  std::shared_ptr<Asset> asset() const;
  /// Every loaded asset; empty before done().
  const std::vector<std::shared_ptr<Asset>>& assets() const;

 private:
  std::shared_ptr<State> state_;
};

class Resources {
 public:
  /// Resources below `root` (empty: none until SetRoot).
  explicit Resources(std::filesystem::path root = {});
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  /// The application's built-in resources, for the process's lifetime; the player sets their
  /// root from its package options at start.
  static Resources& Shared();

  /// Changes the folder; the cache is dropped (assets already handed out stay valid).
  void SetRoot(std::filesystem::path root);
  std::filesystem::path root() const;

  /// The asset at `path` (without extension), of `type` when set. A sprite asked for where only
  /// an image exists is the whole texture as a sprite. Null when nothing is found; null with an
  /// error line for a path that leaves the folder ("..", absolute, empty parts) and for a file
  /// that does not decode.
  std::shared_ptr<Asset> Load(std::string_view path, std::optional<AssetType> type = std::nullopt);
  template <class T>
  std::shared_ptr<T> Load(std::string_view path) {
    return std::dynamic_pointer_cast<T>(Load(path, T::kAssetType));
  }
  /// Every asset below the folder `path` (all folders below it too), in path order; for a path
  /// that names files rather than a folder, the asset of each file at that path, in precedence
  /// order. "" is the whole resource folder. Files that do not decode are skipped with an error
  /// line.
  std::vector<std::shared_ptr<Asset>> LoadAll(std::string_view path);

  /// Load and LoadAll as requests that finish in a later frame.
  std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path, std::optional<AssetType> type = std::nullopt);
  std::shared_ptr<ResourceRequest> LoadAllAsync(std::string_view path);

  /// Cached assets still held somewhere (for diagnostics and tests).
  std::size_t live_count() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace torvo
