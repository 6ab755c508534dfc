#pragma once
// Templates and scenes: JSON documents of object trees, the component registry that turns their
// component entries into live components, and the copy of a live object tree.
//
// Document form (a template has exactly one root; a scene document, .torvo, any number):
//
//   {
//     "roots": [
//       {
//         "name": "HotFixView",                        // required, may be empty
//         "active": true, "layer": 5, "tag": "UI",     // optional: true, 0 (0..31), "Untagged"
//         "transform": {"position": [0, 0, 0],         // optional, local; rotation is Euler
//                       "rotation": [0, 0, 0],         // degrees, scale defaults to [1, 1, 1]
//                       "scale": [1, 1, 1]},
//         "components": [
//           {"type": "Image",                          // a name given to ComponentRegistry
//            "enabled": true,                          // optional
//            "fields": {"color": [1, 1, 1, 1],
//                       "sprite": {"asset": "CSWindow/Textures/bg"},
//                       "target": {"object": "MessagePanel/Slider"},
//                       "fillAmount": 0.5}}
//         ],
//         "children": [
//           {"name": "MessagePanel", "children": [{"name": "Slider", "active": false}]}
//         ]
//       }
//     ]
//   }
//
// Field values: true/false, numbers, strings, arrays of 2 to 4 numbers (vectors; colours as
// r, g, b[, a] in 0..1), {"asset": name} (found through the template's asset lookup when it is
// instantiated), {"object": path} (names below the instance's root separated by "/", "" for the
// root itself), or null (an empty reference). Comments and trailing commas are allowed.
//
// Registering a component type (once, at start-up, on the main thread):
//
//   ComponentRegistry::Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)                     // float member
//       .Field("target", &Spinner::target)                   // std::weak_ptr<SceneObject>
//       .Property("text", &Spinner::text, &Spinner::set_text);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/scene_object.h"

namespace torvo {

class World;
class Scene;

// --- field values ------------------------------------------------------------------------------

/// The kinds of serialised field, in the order of FieldValue's alternatives.
enum class FieldKind : std::uint8_t { kBool, kInt, kFloat, kString, kVec2, kVec3, kVec4, kColor, kAsset, kObject };
/// "bool", "int", "float", "string", "vec2", "vec3", "vec4", "color", "asset", "object".
std::string_view ToString(FieldKind kind);

/// An asset reference; null for none.
struct AssetRef {
  std::shared_ptr<Asset> asset;
};
/// A scene object reference; null for none. Component fields refer to the component's object.
struct ObjectRef {
  std::shared_ptr<SceneObject> object;
};
using FieldValue = std::variant<bool, int, float, std::string, Vec2, Vec3, Vec4, Color, AssetRef, ObjectRef>;
inline FieldKind KindOf(const FieldValue& value) { return static_cast<FieldKind>(value.index()); }

/// One serialised field of a component type.
struct FieldInfo {
  std::string name;
  FieldKind kind;
  /// For kAsset: the asset type the lookup is asked for (unset: any type).
  std::optional<AssetType> asset_type;
  std::function<FieldValue(const Component&)> get;
  /// False when the value has the wrong kind or refers to the wrong type (the field is unchanged).
  std::function<bool(Component&, const FieldValue&)> set;
};

namespace detail {

template <class T>
concept HasAssetType = requires { T::kAssetType; };

template <class T>
inline constexpr bool kIsPlainField =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> ||
    std::is_same_v<T, Vec4> || std::is_same_v<T, Color>;

// How a member type maps onto FieldValue. Specialised for plain values, enumerations (as int),
// shared_ptr to an asset type, and shared_ptr/weak_ptr to SceneObject or a component type.
template <class V>
struct FieldTraits;

template <class V>
constexpr FieldKind PlainKind() {
  if constexpr (std::is_same_v<V, bool>) return FieldKind::kBool;
  else if constexpr (std::is_same_v<V, int>) return FieldKind::kInt;
  else if constexpr (std::is_same_v<V, float>) return FieldKind::kFloat;
  else if constexpr (std::is_same_v<V, std::string>) return FieldKind::kString;
  else if constexpr (std::is_same_v<V, Vec2>) return FieldKind::kVec2;
  else if constexpr (std::is_same_v<V, Vec3>) return FieldKind::kVec3;
  else if constexpr (std::is_same_v<V, Vec4>) return FieldKind::kVec4;
  else return FieldKind::kColor;
}

template <class V>
  requires kIsPlainField<V>
struct FieldTraits<V> {
  static constexpr FieldKind kind = PlainKind<V>();
  static FieldValue To(const V& v) { return FieldValue(std::in_place_type<V>, v); }
  static bool From(const FieldValue& f, V& out) {
    if (const V* v = std::get_if<V>(&f)) {
      out = *v;
      return true;
    }
    return false;
  }
};

template <class V>
  requires std::is_enum_v<V>
struct FieldTraits<V> {
  static constexpr FieldKind kind = FieldKind::kInt;
  static FieldValue To(const V& v) { return static_cast<int>(v); }
  static bool From(const FieldValue& f, V& out) {
    if (const int* v = std::get_if<int>(&f)) {
      out = static_cast<V>(*v);
      return true;
    }
    return false;
  }
};

template <class A>
  requires std::is_base_of_v<Asset, A>
struct FieldTraits<std::shared_ptr<A>> {
  static constexpr FieldKind kind = FieldKind::kAsset;
  static std::optional<AssetType> asset_type() {
    if constexpr (HasAssetType<A>) return A::kAssetType;
    return std::nullopt;
  }
  static FieldValue To(const std::shared_ptr<A>& v) { return AssetRef{v}; }
  static bool From(const FieldValue& f, std::shared_ptr<A>& out) {
    const AssetRef* r = std::get_if<AssetRef>(&f);
    if (!r) return false;
    if (!r->asset) {
      out = nullptr;
      return true;
    }
    auto typed = std::dynamic_pointer_cast<A>(r->asset);
    if (!typed) return false;
    out = std::move(typed);
    return true;
  }
};

// Scene objects and components, held strongly or weakly.
template <class P, class T>
struct ObjectFieldTraits {
  static constexpr FieldKind kind = FieldKind::kObject;
  static FieldValue To(const P& v) {
    std::shared_ptr<T> p;
    if constexpr (std::is_same_v<P, std::weak_ptr<T>>)
      p = v.lock();
    else
      p = v;
    if (IsNull(p)) return ObjectRef{};
    if constexpr (std::is_same_v<T, SceneObject>)
      return ObjectRef{p};
    else
      return ObjectRef{SharedFrom(p->object())};
  }
  static bool From(const FieldValue& f, P& out) {
    const ObjectRef* r = std::get_if<ObjectRef>(&f);
    if (!r) return false;
    if (!r->object) {
      out = P();
      return true;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
      out = r->object;
    } else {
      auto c = r->object->GetComponent<T>();
      if (!c) return false;
      out = std::move(c);
    }
    return true;
  }
};

template <class T>
  requires(std::is_same_v<T, SceneObject> || std::is_base_of_v<Component, T>)
struct FieldTraits<std::shared_ptr<T>> : ObjectFieldTraits<std::shared_ptr<T>, T> {};
template <class T>
  requires(std::is_same_v<T, SceneObject> || std::is_base_of_v<Component, T>)
struct FieldTraits<std::weak_ptr<T>> : ObjectFieldTraits<std::weak_ptr<T>, T> {};

template <class V>
std::optional<AssetType> FieldAssetType() {
  if constexpr (FieldTraits<V>::kind == FieldKind::kAsset)
    return FieldTraits<V>::asset_type();
  else
    return std::nullopt;
}

}  // namespace detail

// --- the component registry ----------------------------------------------------------------------

/// A registered component type: a factory and its serialised fields. Owned by the registry;
/// pointers to it stay valid for the process's lifetime.
class ComponentType {
 public:
  ComponentType(std::string name, std::type_index type, std::function<std::shared_ptr<Component>()> factory)
      : name_(std::move(name)), type_(type), factory_(std::move(factory)) {}
  const std::string& name() const { return name_; }
  std::type_index type() const { return type_; }
  /// A new detached component with default field values.
  std::shared_ptr<Component> Create() const { return factory_(); }
  const std::vector<FieldInfo>& fields() const { return fields_; }
  /// Null when the type has no field of that name.
  const FieldInfo* FindField(std::string_view name) const;

 private:
  friend class ComponentRegistry;
  template <class T>
  friend class ComponentTypeBuilder;
  std::string name_;
  std::type_index type_;
  std::function<std::shared_ptr<Component>()> factory_;
  std::vector<FieldInfo> fields_;
};

/// Adds fields to a type being registered; each call returns the builder for chaining.
template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& type) : type_(&type) {}

  /// A data member of a supported type: those of FieldValue, enumerations as int (scoped, or
  /// with a fixed underlying type, so any int is a valid value), shared_ptr to an asset type,
  /// shared_ptr or weak_ptr to SceneObject or to a component type (the first of that type on
  /// the referenced object).
  template <class V>
  ComponentTypeBuilder& Field(std::string name, V T::*member) {
    using Traits = detail::FieldTraits<V>;
    type_->fields_.push_back(FieldInfo{
        std::move(name), Traits::kind, detail::FieldAssetType<V>(),
        [member](const Component& c) { return Traits::To(static_cast<const T&>(c).*member); },
        [member](Component& c, const FieldValue& v) { return Traits::From(v, static_cast<T&>(c).*member); }});
    return *this;
  }

  /// A field read and written through accessors (member functions or callables taking the
  /// component), for fields whose change must have an effect.
  template <class G, class S>
  ComponentTypeBuilder& Property(std::string name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    using Traits = detail::FieldTraits<V>;
    type_->fields_.push_back(FieldInfo{
        std::move(name), Traits::kind, detail::FieldAssetType<V>(),
        [getter](const Component& c) { return Traits::To(std::invoke(getter, static_cast<const T&>(c))); },
        [setter](Component& c, const FieldValue& v) {
          V value{};
          if (!Traits::From(v, value)) return false;
          std::invoke(setter, static_cast<T&>(c), std::move(value));
          return true;
        }});
    return *this;
  }

 private:
  ComponentType* type_;
};

/// Process-wide registry of the component types templates and copies can make. Register on the
/// main thread before loading templates.
class ComponentRegistry {
 public:
  /// Registers T under `name` (made with T's default constructor). Registering a name again
  /// replaces its factory and fields in place.
  template <class T>
  static ComponentTypeBuilder<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    return Register<T>(std::move(name), [] { return std::make_shared<T>(); });
  }
  template <class T, class F>
  static ComponentTypeBuilder<T> Register(std::string name, F factory) {
    static_assert(std::is_base_of_v<Component, T>);
    return ComponentTypeBuilder<T>(
        Add(std::move(name), typeid(T), [factory]() -> std::shared_ptr<Component> { return factory(); }));
  }
  /// Null for an unregistered name.
  static const ComponentType* Find(std::string_view name);
  /// The type registered for the component's exact dynamic type, or null.
  static const ComponentType* FindFor(const Component& component);

 private:
  static ComponentType& Add(std::string name, std::type_index type, std::function<std::shared_ptr<Component>()> factory);
};

// --- templates -----------------------------------------------------------------------------------

/// A field value as written in the document, before the field's kind is known.
struct TemplateValue {
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kNumbers, kAsset, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;           // kString, the asset name of kAsset, the path of kObject
  std::vector<float> numbers; // kNumbers: 2 to 4 of them
};

struct TemplateComponent {
  std::string type;
  bool enabled = true;
  std::vector<std::pair<std::string, TemplateValue>> fields;  // in document order
};

struct TemplateNode {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  Vec3 position{0.0f};
  Vec3 rotation{0.0f};  // local Euler degrees
  Vec3 scale{1.0f};
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

/// A decoded template (kTemplate) or scene document (kScene). Its trees do not change once
/// decoded; any number of instances can be made from it, on the main thread.
class Template final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kTemplate;
  /// Trees deeper than this fail to decode (they would only come from a damaged file).
  static constexpr int kMaxDepth = 256;

  Template(AssetType type, std::string name, std::vector<TemplateNode> roots)
      : Asset(type, std::move(name)), roots_(std::move(roots)) {}
  const char* type_name() const override { return "Template"; }

  /// Parses a document; null with `error` naming the node path ("Root/Child/...") and the fault.
  /// A kTemplate document must have exactly one root.
  static std::shared_ptr<Template> Parse(AssetType type, std::string name, std::string_view json, std::string* error);
  /// True when `json` is a JSON object with a "roots" array (how a .json resource is told apart).
  static bool IsDocument(std::string_view json);

  const std::vector<TemplateNode>& roots() const { return roots_; }

  /// Resolves {"asset": ...} fields; unset means LookupAsset. The loader that made the template
  /// sets it (the built-in resources point it at themselves); it must stay safe to call for as
  /// long as the template lives.
  AssetLookup lookup;

  /// Builds the first root's tree under `parent` (null: a root of the active scene). Components
  /// get their fields before any OnCreate runs; OnCreate and OnEnable then run, per the core's
  /// rules, for what is active. Unknown component types and fields, and values of the wrong
  /// kind, are skipped with an error line. Null when there is no root or `parent` is destroyed.
  std::shared_ptr<SceneObject> Instantiate(World& world, SceneObject* parent = nullptr) const;
  /// Every root, in document order.
  std::vector<std::shared_ptr<SceneObject>> InstantiateAll(World& world, SceneObject* parent = nullptr) const;

 private:
  std::vector<TemplateNode> roots_;
};

/// Makes a new active scene named `scene_name` (empty: the document's name) and builds every
/// root of the document in it. Returns the new scene.
Scene& LoadSceneDocument(World& world, const Template& document, std::string scene_name = {});

/// Copies the tree below `source` (itself included) under `parent` (null: a root of the active
/// scene): names, active flags, layers, tags, local poses and components. A component is copied
/// by its Clone(), or, when that gives null, by its registered fields; object references into the
/// copied tree are pointed at the copies. Components that can be copied neither way are skipped
/// with an error line. Null when `source` is destroyed.
std::shared_ptr<SceneObject> CloneObject(World& world, SceneObject& source, SceneObject* parent = nullptr);

}  // namespace torvo
