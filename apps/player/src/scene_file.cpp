/*
 * Turns a scene document into objects in a world and its faults into messages with a line number.
 * Open registers the component types, parses the text into a template and gives it an asset
 * lookup; Instantiate later builds that template, collecting the errors logged meanwhile. Both
 * pass their messages to Where, which searches the document's text for the names quoted in them,
 * so text_ is kept after parsing.
 */
#include "scene_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <rapidjson/document.h>
#include <string_view>
#include <vector>

#include "bundles/ab_down_loader.h"
#include "gameplay/register_gameplay_components.h"
#include "graphics/characters/register_character_components.h"
#include "graphics/environment/register_environment_components.h"
#include "graphics/posteffects/register_posteffects_components.h"
#include "graphics/posteffects/register_scene_copy_components.h"
#include "graphics/effects/register_effects_components.h"
#include "graphics/quality/register_quality_components.h"
#include "scene_script.h"
#include "spin.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/assets/template_instance.h"
#include "torvo/core/layers.h"
#include "torvo/core/log.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/nav/navigation.h"
#include "torvo/render/render.h"
#include "ui/register_ui_components.h"
#include "luahost/scene_behaviour.h"

void Spin::OnUpdate() { transform().Rotate(degrees_per_frame); }

void RegisterPlayerComponents() {
  // The static's initialiser runs once, so later calls register nothing again. The strings given
  // to Field are the names a scene document uses, so changing one breaks existing scenes.
  static const bool registered = [] {
    torvo::ComponentRegistry::Register<Spin>("Spin").ScriptPath("Spin").Field("degreesPerFrame", &Spin::degrees_per_frame);
    torvo::ComponentRegistry::Register<SceneScript>("SceneScript")
        .ScriptPath("SceneScript")
        .Field("script", &SceneScript::script);
    return true;
  }();
  (void)registered;
}

namespace {

int LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The texts between single quotes in a message, in order ('A/B', 'Light', ...).
std::vector<std::string> Quoted(std::string_view message) {
  std::vector<std::string> parts;
  for (std::size_t open = message.find('\''); open != std::string_view::npos;) {
    const std::size_t close = message.find('\'', open + 1);
    // An opening quote without a partner ends the search; the pairs found before it are kept.
    if (close == std::string_view::npos) break;
    parts.emplace_back(message.substr(open + 1, close - open - 1));
    open = message.find('\'', close + 1);
  }
  return parts;
}

// The file's "layers": {"names": {"10": "ShadowObject"}}; empty when it names none.
torvo::Status ReadLayerNames(const std::string& text, std::vector<std::pair<int, std::string>>* out) {
  rapidjson::Document doc;
  // Comments and trailing commas are accepted, and the iterative parser keeps deeply nested input
  // from using up the call stack.
  doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag | rapidjson::kParseIterativeFlag>(
      text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return torvo::Status::Ok();  // the template parse reports it
  const auto layers = doc.FindMember("layers");
  if (layers == doc.MemberEnd()) return torvo::Status::Ok();
  const auto names = layers->value.IsObject() ? layers->value.FindMember("names") : layers->value.MemberEnd();
  if (!layers->value.IsObject() || names == layers->value.MemberEnd() || !names->value.IsObject())
    return torvo::Status::Damaged("\"layers\" must be {\"names\": {\"<0..31>\": \"<name>\"}}");
  for (const auto& m : names->value.GetObject()) {
    const std::string key = m.name.GetString();
    char* end = nullptr;
    const long layer = std::strtol(key.c_str(), &end, 10);
    // The whole key must be a number: "1x" stops strtol at the x. The empty key needs its own
    // test, because there strtol stops at the terminator just as it does after a valid number.
    if (key.empty() || *end != '\0' || layer < 0 || layer >= torvo::Layers::kCount || !m.value.IsString())
      return torvo::Status::Damaged("\"layers.names\": '" + key + "' must be a layer 0..31 with a name");
    out->emplace_back(static_cast<int>(layer), m.value.GetString());
  }
  return torvo::Status::Ok();
}

// Counts the node itself and everything below it: a node with two children, one of which has a
// child, gives 4.
int ObjectCount(const torvo::TemplateNode& node) {
  int n = 1;
  for (const auto& child : node.children) n += ObjectCount(child);
  return n;
}

}  // namespace

SceneFile::SceneFile(Key) {}
SceneFile::~SceneFile() = default;

// The messages name a node path and then what is wrong ('Cube' ... 'materials/red'); each is
// found as a JSON string after the one before, which lands on the line the fault is written on.
std::string SceneFile::Where(const std::string& message) const {
  if (const auto at = message.find("JSON error at byte "); at != std::string::npos) {
    // 19 is the length of "JSON error at byte ", so the two must change together. A negative
    // number is taken as byte 0.
    const long byte = std::strtol(message.c_str() + at + 19, nullptr, 10);
    return path_ + ":" + std::to_string(LineAt(text_, static_cast<std::size_t>(std::max(byte, 0L))));
  }
  std::vector<std::string> parts = Quoted(message);
  // Instantiation messages name the object after the field or type ("... on 'Cubes/Left'").
  if (const auto on = message.find(" on '"); on != std::string::npos) {
    const std::vector<std::string> after = Quoted(message.substr(on));
    // Brings the object's path to the front and keeps the others in order: 'red' ... on
    // 'Cubes/Left' becomes Cubes/Left, red. The search below needs this, as it looks for the
    // object first and then for the fault inside it.
    if (auto it = std::find(parts.begin(), parts.end(), after.empty() ? "" : after.front()); it != parts.end())
      std::rotate(parts.begin(), it, it + 1);
  }
  std::size_t pos = std::string::npos;
  // Each search starts after the last hit, so a name that also occurs earlier in the file is not
  // picked up. A word that is not found leaves pos alone, and the line reported is that of the
  // last word that was.
  auto find = [&](std::string_view word) {
    if (word.empty() || word.front() == '[') return;
    const std::size_t from = pos == std::string::npos ? 0 : pos + 1;
    if (const auto hit = text_.find("\"" + std::string(word) + "\"", from); hit != std::string::npos) pos = hit;
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view rest = parts[i];
    // Only the first part is a node path, split at its slashes: Cubes/Left is searched as "Cubes"
    // and then "Left". Later parts are searched whole, since an asset name such as materials/red
    // is one string in the file.
    if (i > 0) {
      find(rest);
      continue;
    }
    for (std::size_t slash = rest.find('/');; slash = rest.find('/')) {
      find(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (pos == std::string::npos) return path_;
  return path_ + ":" + std::to_string(LineAt(text_, pos));
}

torvo::Result<std::unique_ptr<SceneFile>> SceneFile::Open(const std::string& path) {
  torvo::RegisterRenderAssetDecoders();
  torvo::RegisterRenderComponents();
  torvo::RegisterAnimationComponents();
  torvo::RegisterTemplateInstance();
  Pellwyn::UI::RegisterUiComponents();
  SceneBehaviour::Register();
  Vantrel::RegisterQualityComponents();
  Vantrel::RegisterPostEffectComponents();
  Vantrel::RegisterCharacterComponents();
  Vantrel::RegisterSceneCopyComponents();
  Vantrel::RegisterEffectsComponents();
  Vantrel::RegisterEnvironmentComponents();
  RegisterBundleComponents();
  RegisterGameplayComponents();
  RegisterPlayerComponents();
  torvo::RegisterNavComponents();
  auto file = std::make_unique<SceneFile>(Key());
  file->path_ = path;
  auto text = torvo::files::ReadText(path);
  // The code of the failed read is passed on, so a caller can still tell a missing file from a
  // refused one.
  if (!text) return torvo::Status(text.status().code(), path + ": cannot read the scene file");
  file->text_ = std::move(*text);
  // The file name without folder and extension names the template, and Instantiate builds its
  // message prefix from that name.
  const std::string name = std::filesystem::path(path).stem().string();
  auto document = torvo::Template::Parse(torvo::AssetType::kScene, name, file->text_);
  if (!document) {
    const std::string& why = document.status().detail();
    return torvo::Status::Damaged(file->Where(why) + ": " + why);
  }
  file->document_ = std::move(*document);
  // The inner quotes matter: Where looks only for quoted words, and so finds the line of the
  // "layers" key.
  if (torvo::Status layers = ReadLayerNames(file->text_, &file->layer_names_); !layers.ok())
    return torvo::Status::Damaged(file->Where("'layers'") + ": " + layers.detail());
  // The lookup holds its own reference to the folder, because it is used after Open has returned.
  auto folder = std::make_shared<torvo::Resources>(std::filesystem::path(path).parent_path());
  file->document_->lookup = [folder](std::string_view asset, std::optional<torvo::AssetType> type) {
    if (auto found = folder->Load(asset, type)) return found;
    if (auto builtin = torvo::FindBuiltinRenderAsset(asset, type)) return builtin;
    // Without a package there is nowhere else to look (and asking would only log an error).
    if (torvo::Resources::Shared().root().empty()) return std::shared_ptr<torvo::Asset>();
    return torvo::LookupAsset(asset, type);
  };
  return file;
}

torvo::Status SceneFile::Instantiate(torvo::World& world) const {
  std::vector<std::string> faults;
  const std::string prefix = "Template.Instantiate(" + document_->name() + "): ";
  // Faults are gathered from the log while the template is built. The listener refers to local
  // variables, so it must be removed before this function returns.
  const std::uint64_t listener = torvo::Log::AddListener([&](const torvo::LogLine& line) {
    if (line.level >= torvo::LogLevel::kError) faults.push_back(line.text);
  });
  // Named before the build, so the names are in place when the objects are made.
  for (const auto& [layer, name] : layer_names_)
    if (world.layers().LayerToName(layer).empty()) world.layers().SetName(layer, name);
  const auto roots = document_->InstantiateAll(world, nullptr);
  torvo::Log::RemoveListener(listener);
  // Reset first, so that instantiating again does not add to the old count.
  objects_ = 0;
  for (const auto& root : document_->roots()) objects_ += ObjectCount(root);
  if (faults.empty()) return torvo::Status::Ok();
  // The instantiation's own line names the object; prefer it to what a lookup logged first.
  auto named = std::find_if(faults.begin(), faults.end(), [&](const std::string& f) { return f.starts_with(prefix); });
  // Without a line from the instantiation itself, the first error logged stands in.
  std::string first = named == faults.end() ? faults.front() : *named;
  const std::string where = Where(first);
  if (first.starts_with(prefix)) first.erase(0, prefix.size());
  // Cuts the 9 characters of "; skipped".
  if (first.ends_with("; skipped")) first.resize(first.size() - 9);
  std::string detail = where + ": " + first;
  // Three faults give the first one followed by "(and 2 more)".
  if (faults.size() > 1) detail += " (and " + std::to_string(faults.size() - 1) + " more)";
  return torvo::Status::Damaged(std::move(detail));
}
