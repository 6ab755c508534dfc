/*
 * Converts the bundle dependency manifest between its JSON payload and a list of bundles in
 * memory, and answers lookups by bundle name. Payload bytes come in through the registered
 * decoder, which hands them to Parse; that checks nesting, then syntax, then shape, and builds the
 * object only when every entry has passed. ToJson writes the same shape back. The name queries
 * scan the list from the front and return copies, so a caller may keep a result after the manifest
 * is gone.
 */
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <mutex>
#include <unordered_set>

#include "torvo/assets/bundle.h"

namespace torvo {
namespace {

// Appends while it checks, so on false `out` may already hold the names before the bad one; Parse
// then gives up the whole manifest. An empty array passes, a missing key does not.
bool ReadNames(const rapidjson::Value& object, const char* key, std::vector<std::string>* out) {
  auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsArray()) return false;
  for (const auto& v : it->value.GetArray()) {
    if (!v.IsString() || v.GetStringLength() == 0) return false;
    out->emplace_back(v.GetString(), v.GetStringLength());
  }
  return true;
}

// Deeper nesting than a manifest ever has would only cost stack in the parser and destructor.
bool NestingAtMost(std::span<const std::uint8_t> bytes, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (in_string) {
      // Steps over the escaped character, so the quote in \" does not end the string and brackets
      // after it stay uncounted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // A well-formed manifest reaches depth 4: the outer object, "bundles", one entry, one name
      // array. With a limit of 16 the seventeenth open bracket fails.
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Result<std::shared_ptr<Asset>> DecodeManifest(std::string name, std::span<const std::uint8_t> bytes) {
  return BundleManifest::Parse(std::move(name), bytes);
}

}  // namespace

BundleManifest::BundleManifest(std::string name, std::vector<Bundle> bundles)
    : Asset(AssetType::kManifest, std::move(name)), bundles_(std::move(bundles)) {}

Result<std::shared_ptr<BundleManifest>> BundleManifest::Parse(std::string name, std::span<const std::uint8_t> bytes) {
  // Holds `name` by reference, so `name` may be moved from only once no failure can follow.
  auto fail = [&](std::string why) { return Status::Damaged("manifest " + name + ": " + why); };
  if (!NestingAtMost(bytes, 16)) return fail("nested too deeply");
  rapidjson::Document doc;
  doc.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (doc.HasParseError())
    return fail(std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " at byte " +
                std::to_string(doc.GetErrorOffset()));
  if (!doc.IsObject()) return fail("not a JSON object");
  auto root = doc.FindMember("bundles");
  if (root == doc.MemberEnd() || !root->value.IsObject()) return fail("no \"bundles\" object");
  std::vector<Bundle> bundles;
  std::unordered_set<std::string> seen;  // each name against every earlier one was quadratic
  for (const auto& m : root->value.GetObject()) {
    Bundle b;
    b.name.assign(m.name.GetString(), m.name.GetStringLength());
    // The IsObject test must come first, because FindMember inside ReadNames requires an object.
    if (b.name.empty() || !m.value.IsObject() || !ReadNames(m.value, "direct", &b.direct) ||
        !ReadNames(m.value, "all", &b.all))
      return fail("bad entry \"" + b.name + "\"");
    // RapidJSON keeps repeated keys as separate members, so duplicates show up here.
    if (!seen.insert(b.name).second) return fail("bundle \"" + b.name + "\" listed twice");
    bundles.push_back(std::move(b));
  }
  return std::make_shared<BundleManifest>(std::move(name), std::move(bundles));
}

std::string BundleManifest::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  auto names = [&](const std::vector<std::string>& list) {
    w.StartArray();
    for (const auto& n : list) w.String(n.data(), static_cast<rapidjson::SizeType>(n.size()));
    w.EndArray();
  };
  w.StartObject();
  w.Key("bundles");
  w.StartObject();
  for (const auto& b : bundles_) {
    w.Key(b.name.data(), static_cast<rapidjson::SizeType>(b.name.size()));
    w.StartObject();
    w.Key("direct");
    names(b.direct);
    w.Key("all");
    names(b.all);
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Compares exact bytes, so "UI/Main" does not find "ui/main". The pointer leads into bundles_;
// null means not listed.
const BundleManifest::Bundle* BundleManifest::Find(std::string_view bundle) const {
  for (const auto& b : bundles_)
    if (b.name == bundle) return &b;
  return nullptr;
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  out.reserve(bundles_.size());
  for (const auto& b : bundles_) out.push_back(b.name);
  return out;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const Bundle* b = Find(bundle);
  return b ? b->direct : std::vector<std::string>{};
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
  const Bundle* b = Find(bundle);
  return b ? b->all : std::vector<std::string>{};
}

void RegisterManifestDecoder() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterAssetDecoder(AssetType::kManifest, &DecodeManifest); });
}

}  // namespace torvo
