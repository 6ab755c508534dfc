#pragma once
// Assets: engine objects loaded from bundles, built-in resources or files. Each asset type has a
// stable tag, stored in bundle entry tables; DecodeAsset turns a tag and payload bytes back into
// an asset.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "torvo/core/object.h"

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

/// Raw bytes of a file, exactly as stored.
class TextAsset final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kText;
  TextAsset(std::string name, std::string bytes) : Asset(AssetType::kText, std::move(name)), bytes_(std::move(bytes)) {}
  const char* type_name() const override { return "TextAsset"; }
  const std::string& bytes() const { return bytes_; }
  std::string_view text() const { return bytes_; }

 private:
  std::string bytes_;
};

/// Decoders for asset types outside engine/assets (shaders, materials, meshes) register here.
using AssetDecoder = std::shared_ptr<Asset> (*)(std::string name, std::span<const std::uint8_t> bytes,
                                               std::string* error);
void RegisterAssetDecoder(AssetType type, AssetDecoder decoder);

/// Builds an asset of the given type from payload bytes. Null with `error` set when the bytes
/// are not a valid asset of that type or no decoder is registered; never crashes on bad data.
/// The decoders of this module (texture, sprite, audio, template, scene) are registered on the
/// first call of this or of RegisterAssetDecoder, so a later registration can replace them.
std::shared_ptr<Asset> DecodeAsset(AssetType type, std::string name, std::span<const std::uint8_t> bytes,
                                   std::string* error);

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
