// Property ids, shader values, keyword sets and the global shader state.
#include <algorithm>
#include <mutex>

#include "torvo/render/render_texture.h"
#include "torvo/render/shader_globals.h"
#include "torvo/render/shader_values.h"

namespace torvo {
namespace {
// Maps shader property names to small integer ids, wraps shader inputs as tagged ShaderValue
// objects, and holds one process-wide set of property values and keywords. The id table and the
// global state are function-local statics, built on first use. ShaderGlobals setters wrap their
// argument through a ShaderValue factory and store it in the shared sheet, and its getters look it
// up again by id. Keyword calls go to one KeywordSet, whose list stays sorted and free of
// duplicates. Ids come from PropertyToID and stay the same for the life of the process.
struct IdTable {
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names{""};  // id 0 is never handed out
};
IdTable& id_table() {
  static IdTable t;
  return t;
}

struct GlobalState {
  PropertySheet values;
  KeywordSet keywords;
};
GlobalState& globals() {
  static GlobalState g;
  return g;
}
}  // namespace

// The new id is the size of the name list before the name is appended, so it is also the name's
// index there. The placeholder at index 0 makes the first name get 1. Entries are not removed, so
// callers may keep an id in a static.
int PropertyToID(std::string_view name) {
  auto& t = id_table();
  auto it = t.ids.find(std::string(name));
  if (it != t.ids.end()) return it->second;
  int id = static_cast<int>(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(std::string(name), id);
  return id;
}

// An unknown id, 0 or a negative one gives the empty placeholder. The reference points into the
// name vector, which may reallocate when PropertyToID adds a name, so copy the string if it must
// last longer.
const std::string& PropertyName(int id) {
  auto& t = id_table();
  if (id <= 0 || id >= static_cast<int>(t.names.size())) return t.names[0];
  return t.names[static_cast<std::size_t>(id)];
}

bool TextureRef::empty() const { return IsNull(texture) && IsNull(render_texture); }

std::string TextureRef::name() const {
  // The render texture wins when both references are set.
  if (!IsNull(render_texture)) return render_texture->name();
  if (!IsNull(texture)) return texture->name();
  return "";
}

ShaderValue ShaderValue::Float(float f) {
  ShaderValue v;
  v.type = ShaderValueType::kFloat;
  v.f = f;
  return v;
}
ShaderValue ShaderValue::Vector(const Vec4& vec) {
  ShaderValue v;
  v.type = ShaderValueType::kVector;
  v.v = vec;
  return v;
}
ShaderValue ShaderValue::Matrix(const Mat4& m) {
  ShaderValue v;
  v.type = ShaderValueType::kMatrix;
  v.m = m;
  return v;
}
ShaderValue ShaderValue::Texture(TextureRef t) {
  ShaderValue v;
  v.type = ShaderValueType::kTexture;
  v.texture = std::move(t);
  return v;
}
// Leaves the texture reference unset and records only which fallback applies, under the same type
// tag as a real texture.
ShaderValue ShaderValue::DefaultTexture(TextureDefault fallback) {
  ShaderValue v;
  v.type = ShaderValueType::kTexture;
  v.texture_default = fallback;
  return v;
}
ShaderValue ShaderValue::FloatArray(std::span<const float> values) {
  ShaderValue v;
  v.type = ShaderValueType::kFloatArray;
  v.array.assign(values.begin(), values.end());
  return v;
}
ShaderValue ShaderValue::VectorArray(std::span<const Vec4> values) {
  ShaderValue v;
  v.type = ShaderValueType::kVectorArray;
  // Arrays of all three kinds share one flat float vector. Two vectors become 8 floats, which
  // array_size() turns back into 2.
  v.array.reserve(values.size() * 4);
  for (const Vec4& e : values) v.array.insert(v.array.end(), {e.x, e.y, e.z, e.w});
  return v;
}
ShaderValue ShaderValue::MatrixArray(std::span<const Mat4> values) {
  ShaderValue v;
  v.type = ShaderValueType::kMatrixArray;
  v.array.reserve(values.size() * 16);
  // Copies 16 consecutive floats from the first element, which relies on the matrix being stored
  // without gaps, as glm does column by column.
  for (const Mat4& e : values) v.array.insert(v.array.end(), &e[0][0], &e[0][0] + 16);
  return v;
}
// Counts elements, not floats: 32 stored floats are 32 for a float array, 8 for vectors and 2 for
// matrices. Types that are not arrays give 0.
std::size_t ShaderValue::array_size() const {
  switch (type) {
    case ShaderValueType::kFloatArray: return array.size();
    case ShaderValueType::kVectorArray: return array.size() / 4;
    case ShaderValueType::kMatrixArray: return array.size() / 16;
    default: return 0;
  }
}

// Returns a pointer to the stored entry, not a copy, so don't hold it across changes to the sheet.
const ShaderValue* PropertySheet::Find(int id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

void KeywordSet::Enable(std::string_view keyword) {
  if (keyword.empty()) return;
  // Inserting at the lower bound keeps the names sorted and unique, which Disable, IsEnabled and
  // Union depend on. With A and C present, B lands before C, and enabling B again changes nothing.
  auto it = std::lower_bound(names_.begin(), names_.end(), keyword);
  if (it == names_.end() || *it != keyword) names_.insert(it, std::string(keyword));
}

void KeywordSet::Disable(std::string_view keyword) {
  auto it = std::lower_bound(names_.begin(), names_.end(), keyword);
  if (it != names_.end() && *it == keyword) names_.erase(it);
}

bool KeywordSet::IsEnabled(std::string_view keyword) const {
  return std::binary_search(names_.begin(), names_.end(), keyword);
}

KeywordSet KeywordSet::Union(const KeywordSet& a, const KeywordSet& b) {
  KeywordSet out;
  out.names_.reserve(a.names_.size() + b.names_.size());
  // Both inputs are sorted and unique, so the merge is too: {A, B} and {B, C} give {A, B, C}.
  std::set_union(a.names_.begin(), a.names_.end(), b.names_.begin(), b.names_.end(),
                 std::back_inserter(out.names_));
  return out;
}

void ShaderGlobals::SetFloat(int id, float v) { globals().values.Set(id, ShaderValue::Float(v)); }
void ShaderGlobals::SetVector(int id, const Vec4& v) { globals().values.Set(id, ShaderValue::Vector(v)); }
void ShaderGlobals::SetMatrix(int id, const Mat4& m) { globals().values.Set(id, ShaderValue::Matrix(m)); }
void ShaderGlobals::SetFloatArray(int id, std::span<const float> v) {
  globals().values.Set(id, ShaderValue::FloatArray(v));
}
void ShaderGlobals::SetVectorArray(int id, std::span<const Vec4> v) {
  globals().values.Set(id, ShaderValue::VectorArray(v));
}
void ShaderGlobals::SetMatrixArray(int id, std::span<const Mat4> v) {
  globals().values.Set(id, ShaderValue::MatrixArray(v));
}
void ShaderGlobals::SetTexture(int id, TextureRef t) {
  // An empty reference deletes the entry instead of storing it, so a later Find reports the
  // property as unset.
  if (t.empty())
    globals().values.Remove(id);
  else
    globals().values.Set(id, ShaderValue::Texture(std::move(t)));
}
float ShaderGlobals::GetFloat(int id) {
  const ShaderValue* v = globals().values.Find(id);
  return v ? v->f : 0.0f;
}
Vec4 ShaderGlobals::GetVector(int id) {
  const ShaderValue* v = globals().values.Find(id);
  return v ? v->v : Vec4(0.0f);
}
Mat4 ShaderGlobals::GetMatrix(int id) {
  const ShaderValue* v = globals().values.Find(id);
  // An unset matrix reads as identity rather than zero, so multiplying by it changes nothing.
  return v ? v->m : Mat4(1.0f);
}
TextureRef ShaderGlobals::GetTexture(int id) {
  const ShaderValue* v = globals().values.Find(id);
  return v ? v->texture : TextureRef{};
}
void ShaderGlobals::EnableKeyword(std::string_view k) { globals().keywords.Enable(k); }
void ShaderGlobals::DisableKeyword(std::string_view k) { globals().keywords.Disable(k); }
bool ShaderGlobals::IsKeywordEnabled(std::string_view k) { return globals().keywords.IsEnabled(k); }
const PropertySheet& ShaderGlobals::values() { return globals().values; }
const KeywordSet& ShaderGlobals::keywords() { return globals().keywords; }
// Clears values and keywords but leaves the id table alone, so ids held elsewhere remain valid.
void ShaderGlobals::Reset() {
  globals().values.Clear();
  globals().keywords.Clear();
}

}  // namespace torvo
