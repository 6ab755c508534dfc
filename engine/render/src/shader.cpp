// Shaders: the registry of shaders found by name, and the JSON asset form.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cctype>
#include <map>
#include <tuple>

#include "builtin_shaders.h"
#include "torvo/core/log.h"
#include "torvo/render/material.h"
#include "torvo/render/shader.h"

namespace torvo {
namespace {

// Turns shader JSON into Shader objects, keeps them findable by name, and answers materials'
// property reads. FromJson builds a shader out of the parse helpers, for both the asset decoder
// and the built-in documents. Find looks in the process-wide registry, first among shaders added
// through Register, then among the built-ins, which are parsed the first time they are needed. A
// Material holds its own values and falls back to its shader's defaults through Lookup, so a
// default applies until the material sets that property.
struct Registry {
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> registered;
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> builtins;
  bool builtins_loaded = false;
};
Registry& registry() {
  static Registry r;
  return r;
}

void LoadBuiltins(Registry& r) {
  if (r.builtins_loaded) return;
  // Set before the loop, so a built-in that fails to parse is logged once and not tried again on
  // each later miss.
  r.builtins_loaded = true;
  for (std::string_view doc : builtin::ShaderDocuments()) {
    auto shader = Shader::FromJson(doc);
    if (!shader) {
      Log::Error("Torvo.Shader.Builtin: " + shader.status().detail());
      continue;
    }
    r.builtins[(*shader)->name()] = *shader;
  }
}

// Matches a JSON string exactly, case included, against a table of names. On failure *out is left
// untouched.
template <class Enum, std::size_t N>
bool ParseName(const rapidjson::Value& v, const std::pair<std::string_view, Enum> (&table)[N], Enum* out) {
  if (!v.IsString()) return false;
  std::string_view s(v.GetString(), v.GetStringLength());
  for (const auto& [name, value] : table) {
    if (name == s) {
      *out = value;
      return true;
    }
  }
  return false;
}

constexpr std::pair<std::string_view, BlendMode> kBlends[] = {
    {"off", BlendMode::kOff},           {"alpha", BlendMode::kAlpha},
    {"additive", BlendMode::kAdditive}, {"premultiplied", BlendMode::kPremultiplied},
    {"multiply", BlendMode::kMultiply}};
constexpr std::pair<std::string_view, CompareFunc> kCompares[] = {
    {"less", CompareFunc::kLess},         {"lequal", CompareFunc::kLessEqual},
    {"equal", CompareFunc::kEqual},       {"gequal", CompareFunc::kGreaterEqual},
    {"greater", CompareFunc::kGreater},   {"notequal", CompareFunc::kNotEqual},
    {"always", CompareFunc::kAlways},     {"never", CompareFunc::kNever}};
constexpr std::pair<std::string_view, CullMode> kCulls[] = {
    {"back", CullMode::kBack}, {"front", CullMode::kFront}, {"off", CullMode::kOff}};

// Keywords become preprocessor names in the shader sources.
bool IsIdentifier(std::string_view s) {
  // A preprocessor name cannot begin with a digit: "FOG_2" passes, "2FOG" does not.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  // The cast matters because isalnum is undefined for negative values, which a plain char holds
  // for non-ASCII bytes where char is signed.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Fills one pass from its JSON object. Only "vertex" and "fragment" are required; a key that is
// absent leaves the ShaderPass default in place, while one that is present but malformed fails the
// pass. On an error *pass may be half filled, so the caller must drop it. The index goes into the
// message, and FromJson puts the shader's name in front, as in: shader "Glow": pass 1: missing
// "vertex".
Status ParsePass(const rapidjson::Value& p, std::size_t index, ShaderPass* pass) {
  const std::string where = "pass " + std::to_string(index) + ": ";
  if (!p.IsObject()) return Status::Damaged(where + "not an object");
  auto str = [&](const char* key, std::string* out, bool required) {
    auto it = p.FindMember(key);
    if (it == p.MemberEnd())
      return required ? Status::Damaged(where + "missing \"" + key + "\"") : Status::Ok();
    if (!it->value.IsString()) return Status::Damaged(where + "\"" + key + "\" is not a string");
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return Status::Ok();
  };
  for (auto [key, out, required] : {std::tuple{"name", &pass->name, false}, std::tuple{"vertex", &pass->vertex, true},
                                    std::tuple{"fragment", &pass->fragment, true}})
    if (Status read = str(key, out, required); !read.ok()) return read;
  // The lookup comes first in the condition, so ParseName runs only when the key exists. The same
  // pattern serves "ztest" and "cull".
  if (auto it = p.FindMember("blend"); it != p.MemberEnd() && !ParseName(it->value, kBlends, &pass->blend))
    return Status::Damaged(where + "bad \"blend\"");
  if (auto it = p.FindMember("ztest"); it != p.MemberEnd() && !ParseName(it->value, kCompares, &pass->ztest))
    return Status::Damaged(where + "bad \"ztest\"");
  if (auto it = p.FindMember("cull"); it != p.MemberEnd() && !ParseName(it->value, kCulls, &pass->cull))
    return Status::Damaged(where + "bad \"cull\"");
  if (auto it = p.FindMember("zwrite"); it != p.MemberEnd()) {
    if (!it->value.IsBool()) return Status::Damaged(where + "\"zwrite\" is not a bool");
    pass->zwrite = it->value.GetBool();
  }
  if (auto it = p.FindMember("tags"); it != p.MemberEnd()) {
    if (!it->value.IsObject()) return Status::Damaged(where + "\"tags\" is not an object");
    for (auto& m : it->value.GetObject()) {
      if (!m.value.IsString()) return Status::Damaged(where + "tag values must be strings");
      pass->tags[m.name.GetString()] = m.value.GetString();
    }
  }
  return Status::Ok();
}

// The JSON type picks the kind of value: a number becomes a float, a list of one to four numbers a
// vector, a string a default texture. Anything else, such as a bool, an empty list or a list of
// five, reaches the error at the end.
Status ParseDefault(const std::string& name, const rapidjson::Value& v, PropertySheet* sheet) {
  const int id = PropertyToID(name);
  if (v.IsNumber()) {
    sheet->Set(id, ShaderValue::Float(static_cast<float>(v.GetDouble())));
    return Status::Ok();
  }
  if (v.IsArray() && v.Size() >= 1 && v.Size() <= 4) {
    // Components the list leaves out stay 0, so [1, 0.5] is stored as (1, 0.5, 0, 0).
    Vec4 out(0.0f);
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      if (!v[i].IsNumber()) return Status::Damaged("property \"" + name + "\": not a number list");
      out[static_cast<int>(i)] = static_cast<float>(v[i].GetDouble());
    }
    sheet->Set(id, ShaderValue::Vector(out));
    return Status::Ok();
  }
  if (v.IsString()) {
    // Texture defaults are empty bindings that name the device texture they read as.
    static constexpr std::pair<std::string_view, TextureDefault> kDefaults[] = {
        {"white", TextureDefault::kWhite}, {"black", TextureDefault::kBlack},
        {"grey", TextureDefault::kGrey},   {"bump", TextureDefault::kBump}};
    TextureDefault fallback = TextureDefault::kWhite;
    if (!ParseName(v, kDefaults, &fallback))
      return Status::Damaged("property \"" + name + "\": unknown texture default");
    sheet->Set(id, ShaderValue::DefaultTexture(fallback));
    return Status::Ok();
  }
  return Status::Damaged("property \"" + name + "\": unsupported value");
}

// The asset's name is ignored, since a shader is known by the "name" in its JSON.
Result<std::shared_ptr<Asset>> DecodeShaderAsset(std::string /*name*/, std::span<const std::uint8_t> bytes) {
  std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return Shader::FromJson(json);
}
}  // namespace

Shader::Shader(std::string name) : Asset(AssetType::kShader, std::move(name)) {}

// Parses a whole shader or returns an error; the half-built object is dropped on failure, so
// callers never see a partial shader. Members that are not looked up here are ignored without an
// error.
Result<std::shared_ptr<Shader>> Shader::FromJson(std::string_view json) {
  rapidjson::Document doc;
  // The length is passed because a string_view need not end in a null character.
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError()) {
    return Status::Damaged(std::string("shader JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " at " +
                           std::to_string(doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) return Status::Damaged("shader JSON: not an object");
  // Read before the other members so that every later error can say which shader it concerns.
  auto name = doc.FindMember("name");
  if (name == doc.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
    return Status::Damaged("shader JSON: missing \"name\"");
  auto shader = std::make_shared<Shader>(std::string(name->value.GetString(), name->value.GetStringLength()));
  const std::string where = "shader \"" + shader->name() + "\": ";
  if (auto it = doc.FindMember("queue"); it != doc.MemberEnd()) {
    if (!it->value.IsInt()) return Status::Damaged(where + "\"queue\" is not an integer");
    shader->queue_ = it->value.GetInt();
  }
  if (auto it = doc.FindMember("supported"); it != doc.MemberEnd()) {
    if (!it->value.IsBool()) return Status::Damaged(where + "\"supported\" is not a bool");
    shader->supported_ = it->value.GetBool();
  }
  if (auto it = doc.FindMember("tags"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return Status::Damaged(where + "\"tags\" is not an object");
    for (auto& m : it->value.GetObject()) {
      if (!m.value.IsString()) return Status::Damaged(where + "tag values must be strings");
      shader->tags_[m.name.GetString()] = m.value.GetString();
    }
  }
  if (auto it = doc.FindMember("keywords"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) return Status::Damaged(where + "\"keywords\" is not a list");
    std::vector<std::string> kws;
    for (auto& k : it->value.GetArray()) {
      if (!k.IsString() || !IsIdentifier(std::string_view(k.GetString(), k.GetStringLength())))
        return Status::Damaged(where + "keywords must be names of letters, digits and '_'");
      kws.emplace_back(k.GetString(), k.GetStringLength());
    }
    // Goes through the setter so that the list ends up sorted and free of duplicates.
    shader->set_variant_keywords(std::move(kws));
  }
  if (auto it = doc.FindMember("properties"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return Status::Damaged(where + "\"properties\" is not an object");
    for (auto& m : it->value.GetObject()) {
      if (Status read = ParseDefault(m.name.GetString(), m.value, &shader->defaults_); !read.ok())
        return Status::Damaged(where + read.detail());
    }
  }
  auto passes = doc.FindMember("passes");
  if (passes == doc.MemberEnd() || !passes->value.IsArray() || passes->value.Empty())
    return Status::Damaged(where + "needs at least one pass");
  // List order is kept: a pass's place in the JSON is the index that pass_tag takes and
  // FindPassByTag returns.
  for (rapidjson::SizeType i = 0; i < passes->value.Size(); ++i) {
    ShaderPass pass;
    if (Status read = ParsePass(passes->value[i], i, &pass); !read.ok()) return Status::Damaged(where + read.detail());
    shader->passes_.push_back(std::move(pass));
  }
  return shader;
}

void Shader::RegisterDecoder() { RegisterAssetDecoder(AssetType::kShader, &DecodeShaderAsset); }

// A registered shader hides a built-in of the same name. An entry that IsNull reports as null
// counts as absent, so the search goes on to the built-ins. Returns nullptr when neither map has
// the name.
std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& r = registry();
  if (auto it = r.registered.find(name); it != r.registered.end() && !IsNull(it->second)) return it->second;
  LoadBuiltins(r);
  if (auto it = r.builtins.find(name); it != r.builtins.end()) return it->second;
  return nullptr;
}

void Shader::Register(std::shared_ptr<Shader> shader) {
  if (IsNull(shader)) return;
  // Replaces an earlier shader of the same name. std::move is only a cast here; the pointer is
  // emptied by the assignment itself, after shader->name() has been read for the key.
  registry().registered[shader->name()] = std::move(shader);
}

// Drops only the registry's reference, so others holding the shader keep it alive. A built-in that
// it was hiding can be found again.
void Shader::Unregister(std::string_view name) {
  auto& r = registry();
  if (auto it = r.registered.find(name); it != r.registered.end()) r.registered.erase(it);
}

void Shader::set_variant_keywords(std::vector<std::string> k) {
  // std::unique removes only neighbouring duplicates, so the sort must come first: {"FOG", "CLIP",
  // "FOG"} becomes {"CLIP", "FOG"}. It also makes the result independent of the order given.
  std::sort(k.begin(), k.end());
  k.erase(std::unique(k.begin(), k.end()), k.end());
  variant_keywords_ = std::move(k);
}

std::string Shader::tag(std::string_view key) const {
  auto it = tags_.find(std::string(key));
  return it == tags_.end() ? std::string() : it->second;
}

// A pass's own tag wins over the shader-wide one. An index out of range gives an empty string
// without consulting the shader's tags.
std::string Shader::pass_tag(int pass, std::string_view key) const {
  if (pass < 0 || pass >= pass_count()) return "";
  const auto& tags = passes_[static_cast<std::size_t>(pass)].tags;
  if (auto it = tags.find(std::string(key)); it != tags.end()) return it->second;
  return tag(key);
}

// Compares through pass_tag, so a shader-wide tag also matches, at the first pass that does not
// override it. Returns -1 if no pass matches.
int Shader::FindPassByTag(std::string_view key, std::string_view value) const {
  for (int p = 0; p < pass_count(); ++p)
    if (pass_tag(p, key) == value) return p;
  return -1;
}

// --- materials -------------------------------------------------------------------------------

Material::Material(std::shared_ptr<Shader> shader, std::string name)
    : Asset(AssetType::kMaterial, name.empty() && shader ? shader->name() : std::move(name)),
      shader_(std::move(shader)) {}

// Members are copied by hand, so a field added to Material must be listed here too or copies will
// not carry it.
Material::Material(const Material& other)
    : Asset(other), shader_(other.shader_), values_(other.values_), keywords_(other.keywords_), queue_(other.queue_) {}

int Material::render_queue() const {
  // A negative queue_ means the material has no choice of its own; 0 is a real override.
  if (queue_ >= 0) return queue_;
  return shader_ ? shader_->render_queue() : kGeometryQueue;
}

namespace {
// Finds the value in effect: the material's own, else its shader's default, else nullptr. Every
// getter below goes through it, so each needs an answer for a property that neither has.
const ShaderValue* Lookup(const Material& m, int id) {
  if (const ShaderValue* v = m.values().Find(id)) return v;
  return m.shader() ? m.shader()->defaults().Find(id) : nullptr;
}
}  // namespace

float Material::GetFloat(int id) const {
  const ShaderValue* v = Lookup(*this, id);
  return v ? v->f : 0.0f;
}
Vec4 Material::GetVector(int id) const {
  const ShaderValue* v = Lookup(*this, id);
  return v ? v->v : Vec4(0.0f);
}
Color Material::GetColor(int id) const {
  Vec4 v = GetVector(id);
  return {v.x, v.y, v.z, v.w};
}
Mat4 Material::GetMatrix(int id) const {
  const ShaderValue* v = Lookup(*this, id);
  // The fallback is Mat4(1.0f), not zero as for floats and vectors.
  return v ? v->m : Mat4(1.0f);
}
TextureRef Material::GetTexture(int id) const {
  const ShaderValue* v = Lookup(*this, id);
  return v ? v->texture : TextureRef{};
}
// Also true when only the shader's defaults hold the property.
bool Material::HasProperty(int id) const { return Lookup(*this, id) != nullptr; }

}  // namespace torvo
