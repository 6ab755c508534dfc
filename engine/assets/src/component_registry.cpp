/*
 * Keeps the process-wide table of component types, found by registered name or by C++ type, and
 * uses a type's field list to read defaults and copy components. Add creates an entry or refreshes
 * it in place; the name map owns it and the type map only points to it, so both change together
 * under one mutex. Entries are never removed, which lets lookups hand out plain pointers. The
 * field kind helpers rely on the enum's numbering, which is checked against FieldValue at compile
 * time.
 */
#include <map>
#include <mutex>
#include <unordered_map>

#include "torvo/assets/component_registry.h"

namespace torvo {
namespace {

// FieldKind numbers FieldValue's alternatives; KindOf relies on it.
template <FieldKind K, class T>
constexpr bool kAt = std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(K), FieldValue>, T> &&
                     (!detail::kIsPlainField<T> || detail::PlainKind<T>() == K);
// The size check at the end catches an alternative added after kGradient without a kind of its
// own.
static_assert(kAt<FieldKind::kBool, bool> && kAt<FieldKind::kInt, int> && kAt<FieldKind::kFloat, float> &&
              kAt<FieldKind::kString, std::string> && kAt<FieldKind::kVec2, Vec2> && kAt<FieldKind::kVec3, Vec3> &&
              kAt<FieldKind::kVec4, Vec4> && kAt<FieldKind::kColor, Color> && kAt<FieldKind::kAsset, AssetRef> &&
              kAt<FieldKind::kObject, ObjectRef> && kAt<FieldKind::kInts, std::vector<int>> &&
              kAt<FieldKind::kFloats, std::vector<float>> && kAt<FieldKind::kStrings, std::vector<std::string>> &&
              kAt<FieldKind::kVec2s, std::vector<Vec2>> && kAt<FieldKind::kVec3s, std::vector<Vec3>> &&
              kAt<FieldKind::kVec4s, std::vector<Vec4>> && kAt<FieldKind::kAssets, std::vector<AssetRef>> &&
              kAt<FieldKind::kObjects, std::vector<ObjectRef>> && kAt<FieldKind::kCurve, AnimationCurve> &&
              kAt<FieldKind::kGradient, Gradient> &&
              std::variant_size_v<FieldValue> == static_cast<std::size_t>(FieldKind::kGradient) + 1);

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name;
  // Points to entries owned by by_name; a type registered under two names leads to the later one.
  std::unordered_map<std::type_index, ComponentType*> by_type;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::string_view ToString(FieldKind kind) {
  switch (kind) {
    case FieldKind::kBool: return "bool";
    case FieldKind::kInt: return "int";
    case FieldKind::kFloat: return "float";
    case FieldKind::kString: return "string";
    case FieldKind::kVec2: return "vec2";
    case FieldKind::kVec3: return "vec3";
    case FieldKind::kVec4: return "vec4";
    case FieldKind::kColor: return "color";
    case FieldKind::kAsset: return "asset";
    case FieldKind::kObject: return "object";
    case FieldKind::kInts: return "int[]";
    case FieldKind::kFloats: return "float[]";
    case FieldKind::kStrings: return "string[]";
    case FieldKind::kVec2s: return "vec2[]";
    case FieldKind::kVec3s: return "vec3[]";
    case FieldKind::kVec4s: return "vec4[]";
    case FieldKind::kAssets: return "asset[]";
    case FieldKind::kObjects: return "object[]";
    case FieldKind::kCurve: return "curve";
    case FieldKind::kGradient: return "gradient";
  }
  return "unknown";
}

// Holds only while the array kinds are numbered in one run from kInts to kObjects; an array kind
// placed outside it would be taken for a single value.
bool IsArrayKind(FieldKind kind) { return kind >= FieldKind::kInts && kind <= FieldKind::kObjects; }

FieldKind ElementKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInts: return FieldKind::kInt;
    case FieldKind::kFloats: return FieldKind::kFloat;
    case FieldKind::kStrings: return FieldKind::kString;
    case FieldKind::kVec2s: return FieldKind::kVec2;
    case FieldKind::kVec3s: return FieldKind::kVec3;
    case FieldKind::kVec4s: return FieldKind::kVec4;
    case FieldKind::kAssets: return FieldKind::kAsset;
    case FieldKind::kObjects: return FieldKind::kObject;
    // A kind that is no array, curve and gradient included, is its own element kind.
    default: return kind;
  }
}

// The pointer leads into fields_ and ends when Add clears them for a repeated name.
const FieldInfo* ComponentType::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<FieldValue> ComponentType::Defaults() const {
  std::vector<FieldValue> out;
  // Defaults are read from a newly made component, in the order of fields_, so they follow
  // whatever the factory sets. Without a component the list is empty.
  auto fresh = Create();
  if (!fresh) return out;
  out.reserve(fields_.size());
  for (const auto& f : fields_) out.push_back(f.get(*fresh));
  return out;
}

std::shared_ptr<Component> ComponentType::Copy(const Component& source) const {
  auto copy = Create();
  if (!copy) return nullptr;
  copy->set_name(source.name());
  copy->set_enabled(source.enabled());
  // Besides name and enabled, only registered fields are carried over; other state stays as the
  // factory left it.
  for (const auto& f : fields_) f.set(*copy, f.get(source));
  return copy;
}

ComponentType& ComponentRegistry::Add(std::string name, const std::type_info& info, const ComponentType::Casts& casts,
                                      std::function<std::shared_ptr<Component>()> factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const std::type_index type(info);
  auto it = r.by_name.find(name);
  if (it == r.by_name.end()) {
    auto entry = std::make_unique<ComponentType>(name, type, std::move(factory));
    it = r.by_name.emplace(std::move(name), std::move(entry)).first;
  } else {
    // Replaced in place: pointers handed out earlier stay valid.
    ComponentType& existing = *it->second;
    // Only a link that still leads here is cut. If A and then B registered type X, X leads to B,
    // and registering A again for type Y must leave that link alone.
    if (auto old = r.by_type.find(existing.type_); old != r.by_type.end() && old->second == &existing)
      r.by_type.erase(old);
    existing.type_ = type;
    existing.factory_ = std::move(factory);
    existing.script_path_ = "Torvo." + existing.name_;
    existing.fields_.clear();
  }
  // Keeping the address is fine, as type_info objects last as long as the program.
  it->second->type_info_ = &info;
  it->second->casts_ = casts;
  r.by_type[type] = it->second.get();
  return *it->second;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.by_name.find(name);
  return it == r.by_name.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::FindFor(const Component& component) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // typeid gives the component's dynamic type, matched exactly: a class derived from a registered
  // one is not found unless it is registered itself.
  auto it = r.by_type.find(std::type_index(typeid(component)));
  return it == r.by_type.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::Types() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<const ComponentType*> out;
  out.reserve(r.by_name.size());
  // by_name is sorted, so the list comes out in name order.
  for (const auto& [name, type] : r.by_name) out.push_back(type.get());
  return out;
}

}  // namespace torvo
