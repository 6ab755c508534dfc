#pragma once
// Assets: engine objects loaded from bundles, built-in resources or files. Each asset type has a
// stable tag, stored in bundle entry tables; DecodeAsset turns a tag and payload bytes back into
// an asset.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "torvo/core/object.h"
#include "torvo/core/status.h"

namespace torvo {

enum class AssetType : std::uint8_t {
  kText = 1,       // TextAsset: raw bytes (scripts, configuration, any file)
  kTexture = 2,    // Texture2D: a PNG, JPEG or BMP file
  kSprite = 3,     // Sprite: JSON {"texture": name, "rect": [x,y,w,h], "pivot": [x,y]}
  kAudio = 4,      // AudioClip: a 16-bit PCM WAV file
  kTemplate = 5,   // Template: a JSON object tree (see template.h)
  kScene = 6,      // a scene document (.torvo), same JSON form as a template
  kManifest = 7,   // BundleManifest: JSON {"bundles": {name: {"direct": [...], "all": [...]}}}
  kShader = 8,     // a shader document (render layer)
  kMaterial = 9,   // a material document (render layer)
  kMesh = 10,      // a mesh document (render layer)
  kAnimationClip = 11,  // an animation clip document (engine/anim)
  kNavMesh = 12,        // a baked navigation mesh (navigation layer, torvo/nav/nav_mesh.h)
};

/// "text", "texture", ... ; "unknown" for a tag outside the enumeration.
std::string_view ToString(AssetType type);
bool ParseAssetType(std::string_view text, AssetType* type);

class Asset : public Object {
 public:
  Asset(AssetType type, std::string name) : Object(std::move(name)), type_(type) {}
  AssetType asset_type() const { return type_; }

 private:
  AssetType type_;
};

/// Bytes that TextAssets view in place instead of copying (a bundle's mapped file). Each part
/// (a bundle entry) is checked once, on its first read, so loading many assets reads none of
/// their bytes. Immutable apart from the checks; any thread.
class TextStorage {
 public:
  virtual ~TextStorage() = default;
  /// True when part `index` is intact. The first call checks; later calls repeat the answer. A
  /// damaged part is reported once, as an error line.
  virtual bool Verify(std::size_t index) const = 0;
};

/// Raw bytes of a file, exactly as stored. Either owns them or views a TextStorage it holds, so
/// the bytes live as long as the asset, whatever happens to the bundle it came from (a small
/// asset keeps its whole bundle's storage).
class TextAsset final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kText;
  TextAsset(std::string name, std::string bytes) : Asset(AssetType::kText, std::move(name)), owned_(std::move(bytes)) {}
  /// Views `bytes`, part `index` of `storage`.
  TextAsset(std::string name, std::shared_ptr<const TextStorage> storage, std::size_t index, std::string_view bytes)
      : Asset(AssetType::kText, std::move(name)), storage_(std::move(storage)), index_(index), shared_(bytes) {}
  const char* type_name() const override { return "TextAsset"; }
  /// Valid while the asset lives; copy into a std::string to keep the bytes beyond it. Empty
  /// when the stored bytes are damaged (see damaged()).
  std::string_view bytes() const {
    if (!storage_) return owned_;
    return storage_->Verify(index_) ? shared_ : std::string_view();
  }
  std::string_view text() const { return bytes(); }
  /// True when the viewed bytes failed their check (checking them now if not done yet).
  bool damaged() const { return storage_ && !storage_->Verify(index_); }

 private:
  std::string owned_;
  std::shared_ptr<const TextStorage> storage_;
  std::size_t index_ = 0;
  std::string_view shared_;
};

/// Decoders for asset types outside engine/assets (shaders, materials, meshes) register here.
/// A decoder answers an asset (never null) or why the bytes are not one.
using AssetDecoder = Result<std::shared_ptr<Asset>> (*)(std::string name, std::span<const std::uint8_t> bytes);
void RegisterAssetDecoder(AssetType type, AssetDecoder decoder);

/// Builds an asset of the given type from payload bytes (never null on success). Damaged (or
/// another code the decoder gives) when the bytes are not a valid asset of that type,
/// unsupported when no decoder is registered; never crashes on bad data.
/// The decoders of this module (texture, sprite, audio, template, scene) are registered on the
/// first call of this or of RegisterAssetDecoder, so a later registration can replace them.
Result<std::shared_ptr<Asset>> DecodeAsset(AssetType type, std::string name, std::span<const std::uint8_t> bytes);

// --- references between assets --------------------------------------------------------------
// A sprite names its texture, a template the pictures and clips its components use. Those names
// are resolved through an asset lookup: the innermost AssetLookupScope of the calling thread, or
// the built-in resources (Resources::Shared(), resources.h) when there is none.

/// Finds the asset called `name` (a resource path without extension, or a bundle's asset name);
/// `type` narrows the search when set. Null when there is none.
using AssetLookup = std::function<std::shared_ptr<Asset>(std::string_view name, std::optional<AssetType> type)>;

/// Points LookupAsset at `lookup` on this thread while it lives (a bundle decoding its entries
/// points it at its own assets). Scopes nest; destroy them in reverse order, on the same thread.
class AssetLookupScope {
 public:
  explicit AssetLookupScope(AssetLookup lookup);
  ~AssetLookupScope();
  AssetLookupScope(const AssetLookupScope&) = delete;
  AssetLookupScope& operator=(const AssetLookupScope&) = delete;

 private:
  AssetLookup lookup_;
  const AssetLookup* previous_;
};

/// The innermost scope's answer, or the built-in resources' when no scope is installed.
std::shared_ptr<Asset> LookupAsset(std::string_view name, std::optional<AssetType> type);

}  // namespace torvo
