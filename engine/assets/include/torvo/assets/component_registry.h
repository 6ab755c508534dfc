#pragma once
// Component descriptions: each component type is described once, by registering it here with
// its serialised fields and properties (name, kind, accessors; the default is what a new
// component holds). From that one description come
//   - scene documents and templates (template.h): a component entry's "fields" are set by name;
//   - object copies (CloneObject): a component without its own Clone() is copied field by field,
//     and object references into the copied tree are pointed at the copies;
//   - the Lua binding: torvo::lua::BindComponents makes Native.<ScriptPath> with every field as
//     a property, and obj:GetComponent("Name") / obj:AddComponent(...) for the type.
// Adding a component means writing its behaviour and its description, nothing else:
//
//   ComponentRegistry::Register<Spinner>("Spinner")        // once, at start-up, main thread
//       .ScriptPath("Game.Spinner")                        // Native.Game.Spinner; default Torvo.<name>
//       .Field("speed", &Spinner::speed)                   // a data member
//       .Field("target", &Spinner::target)                 // std::weak_ptr<SceneObject>
//       .Property("text", &Spinner::text, &Spinner::set_text);  // accessors with an effect

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "torvo/anim/curve.h"
#include "torvo/anim/gradient.h"
#include "torvo/assets/asset.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/core/scene_object.h"

namespace torvo {

// --- field values ------------------------------------------------------------------------------

/// The kinds of serialised field, in the order of FieldValue's alternatives.
enum class FieldKind : std::uint8_t {
  kBool, kInt, kFloat, kString, kVec2, kVec3, kVec4, kColor, kAsset, kObject,
  kInts, kFloats, kStrings, kVec2s, kVec3s, kVec4s, kAssets, kObjects, kCurve, kGradient,
};
/// "bool", "int", "float", "string", "vec2", "vec3", "vec4", "color", "asset", "object",
/// "int[]", "float[]", "string[]", "vec2[]", "vec3[]", "vec4[]", "asset[]", "object[]", "curve",
/// "gradient".
std::string_view ToString(FieldKind kind);

/// An asset reference; null for none.
struct AssetRef {
  std::shared_ptr<Asset> asset;
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};
/// A scene object reference; null for none. `part` is what a field holding a component or a
/// transform refers to (null: the object itself); documents name only the object, and a
/// component field then takes the object's first component of its type.
struct ObjectRef {
  std::shared_ptr<SceneObject> object;
  std::shared_ptr<Object> part;
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};
using FieldValue = std::variant<bool, int, float, std::string, Vec2, Vec3, Vec4, Color, AssetRef, ObjectRef,
                                std::vector<int>, std::vector<float>, std::vector<std::string>, std::vector<Vec2>,
                                std::vector<Vec3>, std::vector<Vec4>, std::vector<AssetRef>, std::vector<ObjectRef>,
                                AnimationCurve, Gradient>;
inline FieldKind KindOf(const FieldValue& value) { return static_cast<FieldKind>(value.index()); }
/// The kind of one element of an array kind (kInts -> kInt, ...); the kind itself otherwise.
FieldKind ElementKind(FieldKind kind);
bool IsArrayKind(FieldKind kind);

/// One serialised field of a component type.
struct FieldInfo {
  std::string name;
  FieldKind kind;
  /// For kAsset and kAssets: the asset type the lookup is asked for (unset: any type).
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
    std::is_same_v<T, Vec4> || std::is_same_v<T, Color> || std::is_same_v<T, AnimationCurve> ||
    std::is_same_v<T, Gradient>;

// How a member type maps onto FieldValue. Specialised for plain values, enumerations (as int),
// shared_ptr to an asset type, shared_ptr/weak_ptr to SceneObject or a component type,
// shared_ptr to Transform, and std::vector of those (the array kinds).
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
  else if constexpr (std::is_same_v<V, AnimationCurve>) return FieldKind::kCurve;
  else if constexpr (std::is_same_v<V, Gradient>) return FieldKind::kGradient;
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
      return ObjectRef{p, nullptr};
    else
      return ObjectRef{SharedFrom(p->object()), p};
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
      auto c = std::dynamic_pointer_cast<T>(r->part);
      if (!c || c->object() != r->object.get()) c = r->object->GetComponent<T>();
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

// A transform is named by its object; held strongly or weakly.
template <class P>
struct TransformFieldTraits {
  static constexpr FieldKind kind = FieldKind::kObject;
  static FieldValue To(const P& v) {
    std::shared_ptr<Transform> t;
    if constexpr (std::is_same_v<P, std::weak_ptr<Transform>>)
      t = v.lock();
    else
      t = v;
    if (IsNull(t)) return ObjectRef{};
    return ObjectRef{SharedFrom(&t->object()), t};
  }
  static bool From(const FieldValue& f, P& out) {
    const ObjectRef* r = std::get_if<ObjectRef>(&f);
    if (!r) return false;
    out = r->object ? r->object->transform_ptr() : nullptr;
    return true;
  }
};
template <>
struct FieldTraits<std::shared_ptr<Transform>> : TransformFieldTraits<std::shared_ptr<Transform>> {};
template <>
struct FieldTraits<std::weak_ptr<Transform>> : TransformFieldTraits<std::weak_ptr<Transform>> {};

// A Handle is named like the strong reference it stands for, and never keeps its object alive.
template <class T>
  requires requires { FieldTraits<std::shared_ptr<T>>::kind; }
struct FieldTraits<Handle<T>> {
  using Strong = FieldTraits<std::shared_ptr<T>>;
  static constexpr FieldKind kind = Strong::kind;
  static FieldValue To(const Handle<T>& v) { return Strong::To(v.Get()); }
  static bool From(const FieldValue& f, Handle<T>& out) {
    std::shared_ptr<T> p;
    if (!Strong::From(f, p)) return false;
    out = p;
    return true;
  }
};

constexpr FieldKind ArrayOf(FieldKind element) {
  switch (element) {
    case FieldKind::kInt: return FieldKind::kInts;
    case FieldKind::kFloat: return FieldKind::kFloats;
    case FieldKind::kString: return FieldKind::kStrings;
    case FieldKind::kVec2: return FieldKind::kVec2s;
    case FieldKind::kVec3: return FieldKind::kVec3s;
    case FieldKind::kVec4: return FieldKind::kVec4s;
    case FieldKind::kAsset: return FieldKind::kAssets;
    case FieldKind::kObject: return FieldKind::kObjects;
    default: return FieldKind::kBool;  // no array of that kind; refused below
  }
}

// std::vector<E> for any E above whose kind has an array kind; elements go through E's traits.
template <class E>
  requires(ArrayOf(FieldTraits<E>::kind) != FieldKind::kBool)
struct FieldTraits<std::vector<E>> {
  static constexpr FieldKind kind = ArrayOf(FieldTraits<E>::kind);
  using Element = std::variant_alternative_t<static_cast<std::size_t>(FieldTraits<E>::kind), FieldValue>;
  static std::optional<AssetType> asset_type() {
    if constexpr (requires { FieldTraits<E>::asset_type(); }) return FieldTraits<E>::asset_type();
    return std::nullopt;
  }
  static FieldValue To(const std::vector<E>& v) {
    std::vector<Element> out;
    out.reserve(v.size());
    for (const E& e : v) out.push_back(std::get<Element>(FieldTraits<E>::To(e)));
    return FieldValue(std::in_place_type<std::vector<Element>>, std::move(out));
  }
  static bool From(const FieldValue& f, std::vector<E>& out) {
    const auto* items = std::get_if<std::vector<Element>>(&f);
    if (!items) return false;
    std::vector<E> result(items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
      if (!FieldTraits<E>::From(FieldValue(std::in_place_type<Element>, (*items)[i]), result[i])) return false;
    out = std::move(result);
    return true;
  }
};

template <class V>
std::optional<AssetType> FieldAssetType() {
  if constexpr (requires { FieldTraits<V>::asset_type(); })
    return FieldTraits<V>::asset_type();
  else
    return std::nullopt;
}

}  // namespace detail

// --- the component registry ----------------------------------------------------------------------

/// A registered component type: its one description. Owned by the registry; pointers to it stay
/// valid for the process's lifetime.
class ComponentType {
 public:
  /// How the Lua binding reaches the C++ type from its engine-object base and back.
  struct Casts {
    Object* (*to_object)(void*) = nullptr;       // T* -> Object*
    void* (*from_object)(Object*) = nullptr;     // Object* -> T* (null when not a T)
    void* (*to_component)(void*) = nullptr;      // T* -> Component*
  };

  ComponentType(std::string name, std::type_index type, std::function<std::shared_ptr<Component>()> factory)
      : name_(std::move(name)), type_(type), factory_(std::move(factory)), script_path_("Torvo." + name_) {}
  /// The name documents use ("Image").
  const std::string& name() const { return name_; }
  std::type_index type() const { return type_; }
  /// The exact C++ type (the Lua binding's class key).
  const std::type_info& type_info() const { return *type_info_; }
  /// Where scripts find the class under Native ("Torvo.Image", "Pellwyn.UI.PellButton").
  const std::string& script_path() const { return script_path_; }
  const Casts& casts() const { return casts_; }
  /// A new detached component with default field values.
  std::shared_ptr<Component> Create() const { return factory_(); }
  const std::vector<FieldInfo>& fields() const { return fields_; }
  /// Null when the type has no field of that name.
  const FieldInfo* FindField(std::string_view name) const;
  /// The field values of a new component, in the order of fields(); empty when Create() makes
  /// nothing.
  std::vector<FieldValue> Defaults() const;
  /// A detached component with `source`'s fields (and enabled flag, and name), or null when the
  /// type makes nothing. Object references are copied as they are.
  std::shared_ptr<Component> Copy(const Component& source) const;

 private:
  friend class ComponentRegistry;
  template <class T>
  friend class ComponentTypeBuilder;
  std::string name_;
  std::type_index type_;
  const std::type_info* type_info_ = &typeid(void);
  std::function<std::shared_ptr<Component>()> factory_;
  std::string script_path_;
  Casts casts_;
  std::vector<FieldInfo> fields_;
};

/// Adds fields to a type being registered; each call returns the builder for chaining.
template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& type) : type_(&type) {}

  /// Where scripts find the class: Native.<path> (dotted, "Pellwyn.UI.PellButton").
  ComponentTypeBuilder& ScriptPath(std::string path) {
    type_->script_path_ = std::move(path);
    return *this;
  }

  /// A data member of a supported type: those of FieldValue, enumerations as int (scoped, or
  /// with a fixed underlying type, so any int is a valid value), shared_ptr to an asset type,
  /// shared_ptr, weak_ptr or Handle to SceneObject or to a component type (the first of that
  /// type on the referenced object), shared_ptr, weak_ptr or Handle to Transform, and std::vector of any of these but bool,
  /// colours, curves and gradients.
  /// A member of a base class of T is a field of T too.
  template <class V, class B>
    requires std::is_base_of_v<B, T>
  ComponentTypeBuilder& Field(std::string name, V B::*member) {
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

/// Process-wide registry of the component types templates, copies and scripts can make. Register
/// on the main thread before loading templates and before making the Lua state.
class ComponentRegistry {
 public:
  /// Registers T under `name` (made with T's default constructor). Registering a name again
  /// replaces its factory, script path and fields in place.
  template <class T>
  static ComponentTypeBuilder<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    return Register<T>(std::move(name), [] { return std::make_shared<T>(); });
  }
  template <class T, class F>
  static ComponentTypeBuilder<T> Register(std::string name, F factory) {
    static_assert(std::is_base_of_v<Component, T>);
    ComponentType::Casts casts;
    casts.to_object = [](void* p) -> Object* { return static_cast<T*>(p); };
    casts.from_object = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
    casts.to_component = [](void* p) -> void* { return static_cast<Component*>(static_cast<T*>(p)); };
    return ComponentTypeBuilder<T>(Add(std::move(name), typeid(T), casts,
                                       [factory]() -> std::shared_ptr<Component> { return factory(); }));
  }
  /// Null for an unregistered name.
  static const ComponentType* Find(std::string_view name);
  /// The type registered for the component's exact dynamic type, or null.
  static const ComponentType* FindFor(const Component& component);
  /// Every registered type, in name order.
  static std::vector<const ComponentType*> Types();

 private:
  static ComponentType& Add(std::string name, const std::type_info& type, const ComponentType::Casts& casts,
                            std::function<std::shared_ptr<Component>()> factory);
};

}  // namespace torvo
