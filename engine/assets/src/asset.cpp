/*
 * Turns raw bytes into assets through a process-wide table with one decoder per asset type, and
 * finds assets by name for decoders whose documents refer to others. DecodeAsset handles text
 * itself and takes the decoder for other types from the table, which receives the built-in
 * decoders before its first use. LookupAsset asks the innermost AssetLookupScope of the calling
 * thread, or the shared Resources when there is none.
 */
#include "torvo/assets/asset.h"

#include <array>
#include <mutex>

#include "builtin_decoders.h"
#include "torvo/assets/resources.h"

namespace torvo {
namespace {
struct Decoders {
  std::mutex mutex;
  // Indexed by the numeric value of AssetType; a slot without a decoder tests false.
  std::array<AssetDecoder, 256> table{};
};
// Decoders are registered once per process by the modules that own the asset types.
Decoders& decoders() {
  static Decoders d;
  return d;
}

// Referencing the table from here is what keeps the decoders' objects in a static link.
void EnsureBuiltins() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(decoders().mutex);
    for (const auto& b : detail::BuiltinAssetDecoders()) decoders().table[static_cast<std::size_t>(b.type)] = b.decoder;
  });
}

thread_local const AssetLookup* current_lookup = nullptr;

constexpr std::pair<AssetType, std::string_view> kNames[] = {
    {AssetType::kText, "text"},         {AssetType::kTexture, "texture"},
    {AssetType::kSprite, "sprite"},     {AssetType::kAudio, "audio"},
    {AssetType::kTemplate, "template"}, {AssetType::kScene, "scene"},
    {AssetType::kManifest, "manifest"}, {AssetType::kShader, "shader"},
    {AssetType::kMaterial, "material"}, {AssetType::kMesh, "mesh"},
    {AssetType::kAnimationClip, "animation"},
    {AssetType::kNavMesh, "navmesh"},
};
}  // namespace

std::string_view ToString(AssetType type) {
  for (auto [t, name] : kNames)
    if (t == type) return name;
  return "unknown";
}

bool ParseAssetType(std::string_view text, AssetType* type) {
  for (auto [t, name] : kNames) {
    if (name == text) {
      *type = t;
      return true;
    }
  }
  return false;
}

void RegisterAssetDecoder(AssetType type, AssetDecoder decoder) {
  // Built-ins go in first: installed later, they would overwrite the decoder set here.
  EnsureBuiltins();
  std::lock_guard lock(decoders().mutex);
  decoders().table[static_cast<std::size_t>(type)] = decoder;
}

Result<std::shared_ptr<Asset>> DecodeAsset(AssetType type, std::string name, std::span<const std::uint8_t> bytes) {
  if (type == AssetType::kText)
    return std::make_shared<TextAsset>(std::move(name), std::string(bytes.begin(), bytes.end()));
  EnsureBuiltins();
  AssetDecoder decoder;
  {
    // The decoder is copied out and run without the lock, because decoding a sprite can load its
    // texture through DecodeAsset on the same thread and the mutex is not recursive.
    std::lock_guard lock(decoders().mutex);
    decoder = decoders().table[static_cast<std::size_t>(type)];
  }
  if (!decoder) return Status::Unsupported("no decoder for asset type " + std::string(ToString(type)) + " (" + name + ")");
  return decoder(std::move(name), bytes);
}

// Publishes a pointer to its own member, so scopes must end in reverse order on the thread that
// opened them.
AssetLookupScope::AssetLookupScope(AssetLookup lookup) : lookup_(std::move(lookup)), previous_(current_lookup) {
  current_lookup = &lookup_;
}

AssetLookupScope::~AssetLookupScope() { current_lookup = previous_; }

std::shared_ptr<Asset> LookupAsset(std::string_view name, std::optional<AssetType> type) {
  // A scope holding an empty function finds nothing; it does not fall through to the shared
  // Resources.
  if (current_lookup) return *current_lookup ? (*current_lookup)(name, type) : nullptr;
  return Resources::Shared().Load(name, type);
}

}  // namespace torvo
