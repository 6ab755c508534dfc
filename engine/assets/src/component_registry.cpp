#include <map>
#include <mutex>
#include <unordered_map>

#include "torvo/assets/template.h"

namespace torvo {
namespace {

// FieldKind numbers FieldValue's alternatives; KindOf relies on it.
template <FieldKind K, class T>
constexpr bool kAt = std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(K), FieldValue>, T> &&
                     (!detail::kIsPlainField<T> || detail::PlainKind<T>() == K);
static_assert(kAt<FieldKind::kBool, bool> && kAt<FieldKind::kInt, int> && kAt<FieldKind::kFloat, float> &&
              kAt<FieldKind::kString, std::string> && kAt<FieldKind::kVec2, Vec2> && kAt<FieldKind::kVec3, Vec3> &&
              kAt<FieldKind::kVec4, Vec4> && kAt<FieldKind::kColor, Color> && kAt<FieldKind::kAsset, AssetRef> &&
              kAt<FieldKind::kObject, ObjectRef>);

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name;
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
  }
  return "unknown";
}

const FieldInfo* ComponentType::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

ComponentType& ComponentRegistry::Add(std::string name, std::type_index type,
                                      std::function<std::shared_ptr<Component>()> factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.by_name.find(name);
  if (it == r.by_name.end()) {
    auto entry = std::make_unique<ComponentType>(name, type, std::move(factory));
    it = r.by_name.emplace(std::move(name), std::move(entry)).first;
  } else {
    // Replaced in place: pointers handed out earlier stay valid.
    ComponentType& existing = *it->second;
    if (auto old = r.by_type.find(existing.type_); old != r.by_type.end() && old->second == &existing)
      r.by_type.erase(old);
    existing.type_ = type;
    existing.factory_ = std::move(factory);
    existing.fields_.clear();
  }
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
  auto it = r.by_type.find(std::type_index(typeid(component)));
  return it == r.by_type.end() ? nullptr : it->second;
}

}  // namespace torvo
