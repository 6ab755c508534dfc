/*
 * Finds assets by paths without extension below a root folder and shares each loaded one while
 * someone holds it. Load resolves the folders, ranks the files with the asked stem and returns the
 * first that loads as the wanted type; LoadAll gathers a whole folder or the files of one stem.
 * Two maps of weak pointers spare repeated work, one by file and type, one by the request as
 * written. Names met while decoding come back to the same Load. Asynchronous requests do their
 * loading inside done(), on the calling thread.
 */
#include "torvo/assets/resources.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/core/strings.h"

namespace torvo {
namespace fs = std::filesystem;

namespace {

// Extensions in precedence order, with the asset type each stands for. .json is decided by
// its content.
struct ExtensionType {
  std::string_view extension;
  AssetType type;
};
// The position is the rank: .prefab is 0, .json 3, .png 5. Moving a row changes which file wins
// when several share a stem.
constexpr std::array<ExtensionType, 15> kExtensions{{
    {".prefab", AssetType::kTemplate},
    {".template", AssetType::kTemplate},
    {".torvo", AssetType::kScene},
    {".json", AssetType::kText},
    {".sprite", AssetType::kSprite},
    {".png", AssetType::kTexture},
    {".jpg", AssetType::kTexture},
    {".jpeg", AssetType::kTexture},
    {".bmp", AssetType::kTexture},
    {".wav", AssetType::kAudio},
    {".shader", AssetType::kShader},
    {".material", AssetType::kMaterial},
    {".mesh", AssetType::kMesh},
    {".anim", AssetType::kAnimationClip},
    {".navmesh", AssetType::kNavMesh},
}};

std::size_t Rank(std::string_view extension) {
  for (std::size_t i = 0; i < kExtensions.size(); ++i)
    if (kExtensions[i].extension == extension) return i;
  // An unknown extension ranks 15, behind all the known ones; LoadFile reads such files as text.
  return kExtensions.size();
}

struct FileName {
  std::string stem;
  std::string extension;  // lower case, with the dot; empty when there is none
};

FileName SplitName(std::string_view name) {
  // The last dot counts: hero.idle.PNG gives hero.idle and .png. A name whose only dot comes first
  // stays whole.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), AsciiLower(name.substr(dot))};
}

bool IsImage(std::string_view extension) {
  return Rank(extension) < kExtensions.size() && kExtensions[Rank(extension)].type == AssetType::kTexture;
}

// Splits "a/b/c" into its names. Empty names, "." and "..", backslashes, NUL and a leading "/"
// are refused, so no path can leave the resource folder.
bool SplitPath(std::string_view path, std::vector<std::string>* parts) {
  parts->clear();
  // The empty path names the root itself: LoadAll accepts it, Load refuses it.
  if (path.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return false;
    parts->emplace_back(part);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The entry of `folder` called `name`: the exact name when it exists, else the first entry
// that matches without regard to case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name, bool want_folder) {
  auto is_kind = [&](const fs::path& p) { return want_folder ? files::IsDirectory(p) : files::IsFile(p); };
  if (is_kind(folder / name)) return folder / name;
  for (const auto& entry : files::ListFolder(folder))
    if (EqualsIgnoringAsciiCase(entry, name) && is_kind(folder / entry)) return folder / entry;
  return std::nullopt;
}

std::optional<fs::path> ResolveFolder(const fs::path& root, const std::vector<std::string>& parts, std::size_t count) {
  fs::path folder = root;
  for (std::size_t i = 0; i < count; ++i) {
    auto next = FindEntry(folder, parts[i], true);
    if (!next) return std::nullopt;
    folder = std::move(*next);
  }
  return folder;
}

struct Candidate {
  fs::path path;
  FileName name;
};

// Files of `folder` whose name without extension is `stem`, in precedence order.
std::vector<Candidate> Candidates(const fs::path& folder, std::string_view stem) {
  std::vector<Candidate> out;
  for (const auto& entry : files::ListFolder(folder)) {
    if (entry.empty() || entry[0] == '.') continue;
    FileName name = SplitName(entry);
    if (!EqualsIgnoringAsciiCase(name.stem, stem) || !files::IsFile(folder / entry)) continue;
    out.push_back({folder / entry, std::move(name)});
  }
  std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
    // Asked for hero, hero.prefab (0) comes before hero.png and Hero.png (both 5), and hero.png
    // before Hero.png by exact case. The file name settles the rest, so the order does not depend
    // on how the folder is listed.
    const auto ra = Rank(a.name.extension), rb = Rank(b.name.extension);
    if (ra != rb) return ra < rb;
    const bool ea = a.name.stem == stem, eb = b.name.stem == stem;
    if (ea != eb) return ea;
    return a.path.filename() < b.path.filename();
  });
  return out;
}

// The type is part of the key because one file can serve as two assets: an image as texture and
// sprite, a .json as text and template.
std::string Key(const fs::path& file, AssetType type) {
  return file.generic_string() + '#' + std::to_string(static_cast<int>(type));
}

}  // namespace

// Must be owned by a shared_ptr, as lookups take weak references to it and requests strong ones.
// The mutex covers root and both maps, one access at a time; it is not held while reading or
// decoding, since decoding can call Load again and the mutex is not recursive.
struct Resources::Impl : std::enable_shared_from_this<Impl> {
  mutable std::mutex mutex;
  fs::path root;
  std::map<std::string, std::weak_ptr<Asset>> cache;     // by file and type
  std::map<std::string, std::weak_ptr<Asset>> requests;  // by the path asked for and type

  fs::path Root() const {
    std::lock_guard lock(mutex);
    return root;
  }

  std::shared_ptr<Asset> Cached(const std::string& key) {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it == cache.end()) return nullptr;
    auto asset = it->second.lock();
    if (!asset) cache.erase(it);
    return asset;
  }

  void Remember(const std::string& key, const std::shared_ptr<Asset>& asset) {
    std::lock_guard lock(mutex);
    // Dead entries go on each insertion, so the map does not grow with assets no longer in use.
    std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
    cache[key] = asset;
  }

  // A repeated request skips the folder scans.
  std::shared_ptr<Asset> Requested(const std::string& key) {
    std::lock_guard lock(mutex);
    auto it = requests.find(key);
    // An expired entry gives null and stays until RememberRequest sweeps it.
    return it == requests.end() ? nullptr : it->second.lock();
  }

  void RememberRequest(const std::string& key, const std::shared_ptr<Asset>& asset) {
    std::lock_guard lock(mutex);
    std::erase_if(requests, [](const auto& entry) { return entry.second.expired(); });
    requests[key] = asset;
  }

  AssetLookup Lookup() {
    // Weak, because a template may outlive its Resources: its lookups then find nothing instead of
    // reaching freed memory.
    return [weak = weak_from_this()](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
      auto self = weak.lock();
      return self ? self->Load(name, type, "Resources.Load") : nullptr;
    };
  }

  std::shared_ptr<Asset> Decode(const Candidate& c, AssetType type, const files::Bytes& bytes, std::string_view who) {
    Result<std::shared_ptr<Asset>> decoded = [&] {
      // Names met while decoding resolve in this folder rather than in the shared Resources. The
      // lambda ends the scope together with the decoding.
      AssetLookupScope scope(Lookup());
      return DecodeAsset(type, c.name.stem, bytes);
    }();
    if (!decoded) {
      Log::Error(std::string(who) + ": " + c.path.generic_string() + ": " + decoded.status().detail());
      return nullptr;
    }
    std::shared_ptr<Asset> asset = std::move(*decoded);
    // The scope is gone by now, so the template carries its own way back to this folder.
    if (auto tpl = std::dynamic_pointer_cast<Template>(asset)) tpl->lookup = Lookup();
    return asset;
  }

  // Loads one file as `want` (unset: its natural type); null when it is not of that type.
  std::shared_ptr<Asset> LoadFile(const Candidate& c, std::optional<AssetType> want, std::string_view who) {
    const auto rank = Rank(c.name.extension);
    const bool is_json = c.name.extension == ".json";

    if (want == AssetType::kSprite && IsImage(c.name.extension)) {
      const std::string key = Key(c.path, AssetType::kSprite);
      if (auto cached = Cached(key)) return cached;
      // Loading the texture as such caches it under its own key, so the sprite and a direct
      // request share one texture. The inner call asks for kTexture and so cannot come back into
      // this branch.
      auto texture = std::dynamic_pointer_cast<Texture2D>(LoadFile(c, AssetType::kTexture, who));
      if (!texture) return nullptr;
      auto sprite = Sprite::FromTexture(std::move(texture));
      Remember(key, sprite);
      return sprite;
    }

    // The type when the name alone tells it; a .json needs its content unless text is asked for.
    std::optional<AssetType> type;
    if (!is_json) {
      type = rank == kExtensions.size() ? AssetType::kText : kExtensions[rank].type;
      // A type mismatch is no error: null sends Load on to the next candidate.
      if (want && *want != *type) return nullptr;
    } else if (want == AssetType::kText) {
      type = AssetType::kText;
    } else if (want && *want != AssetType::kTemplate) {
      // A .json can only be text or template, so other types are refused without reading it.
      return nullptr;
    }
    if (type)
      if (auto cached = Cached(Key(c.path, *type))) return cached;

    auto bytes = files::ReadAll(c.path);
    if (!bytes) {
      Log::Error(std::string(who) + ": cannot read " + c.path.generic_string());
      return nullptr;
    }
    if (!type) {
      const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      type = Template::IsDocument(text) ? AssetType::kTemplate : AssetType::kText;
      if (want && *want != *type) return nullptr;
      // The type became known only from the content, so the cache could not be asked before the
      // file was read.
      if (auto cached = Cached(Key(c.path, *type))) return cached;
    }
    auto asset = Decode(c, *type, *bytes, who);
    // Failures are not cached: the next request reads and reports the file again.
    if (asset) Remember(Key(c.path, *type), asset);
    return asset;
  }

  std::shared_ptr<Asset> Load(std::string_view path, std::optional<AssetType> type, std::string_view who) {
    std::vector<std::string> parts;
    if (!SplitPath(path, &parts) || parts.empty()) {
      Log::Error(std::string(who) + ": bad resource path '" + std::string(path) + "'");
      return nullptr;
    }
    const fs::path base = Root();
    if (base.empty()) {
      Log::Error(std::string(who) + "(" + std::string(path) + "): no resource folder is set");
      return nullptr;
    }
    // The type belongs to the key, since "any" takes the best-ranked file that loads while a set
    // type may pass it over.
    const std::string request = std::string(path) + '#' + (type ? std::to_string(static_cast<int>(*type)) : "any");
    if (auto asset = Requested(request)) return asset;
    auto folder = ResolveFolder(base, parts, parts.size() - 1);
    if (!folder) return nullptr;
    // Asked for a sprite called star, star.sprite (4) is tried before star.png (5); if it fails to
    // decode, the error is logged and the image is used. Stems are compared, so the path
    // "star.png" would need a file such as star.png.png.
    for (const auto& c : Candidates(*folder, parts.back())) {
      if (auto asset = LoadFile(c, type, who)) {
        RememberRequest(request, asset);
        return asset;
      }
    }
    return nullptr;
  }

  std::vector<std::shared_ptr<Asset>> LoadAll(std::string_view path, std::string_view who) {
    std::vector<std::shared_ptr<Asset>> out;
    std::vector<std::string> parts;
    if (!SplitPath(path, &parts)) {
      Log::Error(std::string(who) + ": bad resource path '" + std::string(path) + "'");
      return out;
    }
    const fs::path base = Root();
    if (base.empty()) {
      Log::Error(std::string(who) + "(" + std::string(path) + "): no resource folder is set");
      return out;
    }
    // A folder wins over files: with a folder ui beside ui.png, "ui" gives the folder's contents
    // only.
    if (auto below = ResolveFolder(base, parts, parts.size())) {
      for (const auto& relative : files::ListFilesRecursive(*below)) {
        // Hidden files and folders (".git", ".DS_Store") are no resources.
        if (relative.empty() || relative[0] == '.' || relative.find("/.") != std::string::npos) continue;
        const fs::path file = *below / relative;
        if (auto asset = LoadFile({file, SplitName(file.filename().string())}, std::nullopt, who))
          out.push_back(std::move(asset));
      }
      return out;
    }
    // An empty path has returned above, as the root always resolves, so size() - 1 cannot wrap.
    auto folder = ResolveFolder(base, parts, parts.size() - 1);
    if (!folder) return out;
    for (const auto& c : Candidates(*folder, parts.back()))
      if (auto asset = LoadFile(c, std::nullopt, who)) out.push_back(std::move(asset));
    return out;
  }
};

struct ResourceRequest::State {
  std::shared_ptr<Resources::Impl> owner;
  std::string path;
  std::optional<AssetType> type;
  bool all = false;
  std::uint64_t ready_frame = 0;
  bool loaded = false;
  std::vector<std::shared_ptr<Asset>> assets;
};

bool ResourceRequest::done() const {
  State& s = *state_;
  if (s.loaded) return true;
  // A request made in frame 10 is ready at 11: done() says false in 10 and loads in its first call
  // from 11 on. Without a current world it loads at once.
  if (World::HasCurrent() && World::Current().time().frame_count() < s.ready_frame) return false;
  // Set before loading, so a nested call does not load twice. A load that finds nothing also
  // counts as done, with assets empty.
  s.loaded = true;
  if (s.all) {
    s.assets = s.owner->LoadAll(s.path, "Resources.LoadAllAsync");
  } else if (auto asset = s.owner->Load(s.path, s.type, "Resources.LoadAsync")) {
    s.assets.push_back(std::move(asset));
  }
  return true;
}

std::shared_ptr<Asset> ResourceRequest::asset() const {
  // Does not start the load itself: until done() has been called and has loaded, this stays null.
  return state_->loaded && !state_->assets.empty() ? state_->assets.front() : nullptr;
}

const std::vector<std::shared_ptr<Asset>>& ResourceRequest::assets() const { return state_->assets; }

Resources::Resources(fs::path root) : impl_(std::make_shared<Impl>()) { impl_->root = std::move(root); }

Resources::~Resources() = default;

Resources& Resources::Shared() {
  static Resources shared;
  return shared;
}

void Resources::SetRoot(fs::path root) {
  std::lock_guard lock(impl_->mutex);
  impl_->root = std::move(root);
  impl_->cache.clear();
  // Request keys hold no root, so an old entry would answer with an asset from the former folder.
  // Assets already handed out live on with their holders.
  impl_->requests.clear();
}

fs::path Resources::root() const { return impl_->Root(); }

std::shared_ptr<Asset> Resources::Load(std::string_view path, std::optional<AssetType> type) {
  return impl_->Load(path, type, "Resources.Load");
}

std::vector<std::shared_ptr<Asset>> Resources::LoadAll(std::string_view path) { return impl_->LoadAll(path, "Resources.LoadAll"); }

namespace {
std::shared_ptr<ResourceRequest> MakeRequest(std::shared_ptr<Resources::Impl> owner, std::string_view path,
                                             std::optional<AssetType> type, bool all) {
  auto state = std::make_shared<ResourceRequest::State>();
  state->owner = std::move(owner);
  // Copied, as the caller's view may be gone when done() runs.
  state->path = std::string(path);
  state->type = type;
  state->all = all;
  if (World::HasCurrent()) state->ready_frame = World::Current().time().frame_count() + 1;
  return std::make_shared<ResourceRequest>(std::move(state));
}
}  // namespace

std::shared_ptr<ResourceRequest> Resources::LoadAsync(std::string_view path, std::optional<AssetType> type) {
  return MakeRequest(impl_, path, type, false);
}

std::shared_ptr<ResourceRequest> Resources::LoadAllAsync(std::string_view path) { return MakeRequest(impl_, path, std::nullopt, true); }

std::size_t Resources::live_count() const {
  std::lock_guard lock(impl_->mutex);
  // The requests map names the same assets again and is left out. An image loaded as a sprite
  // counts twice, since the sprite keeps its separately cached texture alive.
  return static_cast<std::size_t>(
      std::count_if(impl_->cache.begin(), impl_->cache.end(), [](const auto& e) { return !e.second.expired(); }));
}

}  // namespace torvo
