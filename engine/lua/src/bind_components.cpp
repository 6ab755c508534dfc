// Lua classes generated from the component descriptions (torvo/assets/component_registry.h):
// every registered field becomes a property whose value travels through FieldValue, so a type
// needs no binding code of its own.
//
// Sections: field values to and from Lua · the accessors · classes.
#include <set>
#include <string>

#include "bind_core.h"
#include "torvo/assets/component_registry.h"

namespace torvo::lua {
namespace detail {
namespace {

// --- field values to and from Lua ------------------------------------------------------------

void PushObjectRef(lua_State* L, const ObjectRef& ref) {
  // A ref made from a component or transform holds the scene object as well, so the part is tried
  // first; the other order would hand the script the scene object instead of the component.
  if (ref.part && !IsNull(ref.part.get())) PushShared(L, ref.part);
  else if (!IsNull(ref.object)) PushShared(L, ref.object);
  else lua_pushnil(L);
}

template <class E>
void PushArray(lua_State* L, const std::vector<E>& items) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An object ref that counts as null leaves nil at its position, so the elements after it keep
    // their indices.
    if constexpr (std::is_same_v<E, ObjectRef>) PushObjectRef(L, items[i]);
    else if constexpr (std::is_same_v<E, AssetRef>) PushShared(L, items[i].asset);
    else Convert<E>::Push(L, items[i]);
    // lua_rawseti pops the value, which leaves the table on top for the next round. Element 0
    // lands at Lua index 1.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

void PushFieldValue(lua_State* L, const FieldValue& value) {
  std::visit(
      [L](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ObjectRef>) PushObjectRef(L, v);
        else if constexpr (std::is_same_v<V, AssetRef>) PushShared(L, v.asset);
        else if constexpr (std::is_same_v<V, std::vector<ObjectRef>> || std::is_same_v<V, std::vector<AssetRef>>)
          PushArray(L, v);
        else Convert<V>::Push(L, v);
      },
      value);
}

// The engine object in the box at `index`, or null for anything else (nil included).
Object* ObjectIn(lua_State* L, int index) {
  Box* box = ToBox(L, index);
  return box ? box->object : nullptr;
}

FieldValue ReadObjectRef(lua_State* L, int index) {
  // nil, a destroyed object and a component without a scene object all read as an empty ref. A
  // value that is no engine object, or one of an unsuitable class, raises instead.
  if (lua_isnil(L, index)) return ObjectRef{};
  Object* o = ObjectIn(L, index);
  if (!o) throw TypeError{index, "Torvo.SceneObject", {}};
  if (o->destroyed()) return ObjectRef{};
  if (auto* so = dynamic_cast<SceneObject*>(o)) return ObjectRef{SharedFrom(so), nullptr};
  if (auto* c = dynamic_cast<Component*>(o)) {
    if (!c->object()) return ObjectRef{};
    return ObjectRef{SharedFrom(c->object()), SharedFrom(static_cast<Object*>(c))};
  }
  // Transforms have their own branch, with the scene object as the owner and the transform itself
  // as the part, so PushObjectRef gives the same transform back.
  if (auto* t = dynamic_cast<Transform*>(o)) return ObjectRef{SharedFrom(&t->object()), std::shared_ptr<Object>(SharedFrom(t))};
  throw TypeError{index, "Torvo.SceneObject", {}};
}

FieldValue ReadAssetRef(lua_State* L, int index) {
  if (lua_isnil(L, index)) return AssetRef{};
  // dynamic_cast passes null through, so a value that is no engine object and an object that is no
  // asset end in the same error.
  auto* asset = dynamic_cast<Asset*>(ObjectIn(L, index));
  if (!asset) throw TypeError{index, "Torvo.Asset", {}};
  if (asset->destroyed()) return AssetRef{};
  return AssetRef{std::static_pointer_cast<Asset>(asset->shared_from_this())};
}

FieldValue ReadFieldValue(lua_State* L, int index, FieldKind kind);

template <class E>
FieldValue ReadArray(lua_State* L, int index, FieldKind element) {
  if (lua_type(L, index) != LUA_TTABLE) throw TypeError{index, "table", {}};
  // The pushes in the loop would make a negative index point at another slot, so it is made
  // absolute first.
  index = lua_absindex(L, index);
  std::vector<E> out;
  const lua_Unsigned n = lua_rawlen(L, index);
  for (lua_Unsigned i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, static_cast<lua_Integer>(i));
    const int at = lua_gettop(L);
    try {
      // std::get needs the element kind to yield exactly E, and would throw
      // std::bad_variant_access otherwise. Each case in ReadFieldValue therefore has to pair the
      // element type with its own kind.
      out.push_back(std::get<E>(ReadFieldValue(L, at, element)));
    } catch (const TypeError& e) {
      // The inner error carries the stack slot of the element, which means nothing to the script.
      // It is rethrown for the whole argument with the position in the text, so a bad third entry
      // reads "element #3: ...".
      throw TypeError{index, "table", "element #" + std::to_string(i) + ": " + detail::Describe(L, e)};
    }
    // Drops the element and anything its conversion left above it, so a long array doesn't fill
    // the Lua stack.
    lua_settop(L, at - 1);
  }
  return FieldValue(std::move(out));
}

FieldValue ReadFieldValue(lua_State* L, int index, FieldKind kind) {
  switch (kind) {
    case FieldKind::kBool:
      // lua_toboolean accepts every value and takes even 0 as true, so the type is checked first
      // to keep numbers and nil out of boolean fields.
      if (lua_type(L, index) != LUA_TBOOLEAN) throw TypeError{index, "boolean", {}};
      return lua_toboolean(L, index) != 0;
    case FieldKind::kInt: return Convert<int>::Get(L, index);
    case FieldKind::kFloat: return Convert<float>::Get(L, index);
    case FieldKind::kString: return Convert<std::string>::Get(L, index);
    case FieldKind::kVec2: return Convert<Vec2>::Get(L, index);
    case FieldKind::kVec3: return Convert<Vec3>::Get(L, index);
    case FieldKind::kVec4: return Convert<Vec4>::Get(L, index);
    case FieldKind::kColor: return Convert<Color>::Get(L, index);
    case FieldKind::kAsset: return ReadAssetRef(L, index);
    case FieldKind::kObject: return ReadObjectRef(L, index);
    case FieldKind::kInts: return ReadArray<int>(L, index, FieldKind::kInt);
    case FieldKind::kFloats: return ReadArray<float>(L, index, FieldKind::kFloat);
    case FieldKind::kStrings: return ReadArray<std::string>(L, index, FieldKind::kString);
    case FieldKind::kVec2s: return ReadArray<Vec2>(L, index, FieldKind::kVec2);
    case FieldKind::kVec3s: return ReadArray<Vec3>(L, index, FieldKind::kVec3);
    case FieldKind::kVec4s: return ReadArray<Vec4>(L, index, FieldKind::kVec4);
    case FieldKind::kAssets: return ReadArray<AssetRef>(L, index, FieldKind::kAsset);
    case FieldKind::kObjects: return ReadArray<ObjectRef>(L, index, FieldKind::kObject);
    case FieldKind::kCurve: return Convert<AnimationCurve>::Get(L, index);
    case FieldKind::kGradient: return Convert<Gradient>::Get(L, index);
  }
  throw TypeError{index, "field value", {}};
}

// --- the accessors -----------------------------------------------------------------------------

// A field's getter (called with self, key) or setter (called with self, value). The field is
// found by its index at each call: registering the type again replaces its list of fields.
struct FieldAccessor final : InvokerBase {
  // Borrowed, like info below: the description and the class both have to outlive the accessor.
  const ComponentType* type = nullptr;
  std::size_t index = 0;
  const ClassInfo* info = nullptr;
  bool setter = false;

  // Accepts any arguments, because Invoke checks them itself and can report what was wrong.
  bool Matches(lua_State*, int) const override { return true; }

  // Returns the number of Lua results, 1 for a getter and 0 for a setter, or -1 with the error
  // pushed. Standard exceptions and TypeErrors from the field access are turned into such errors
  // here.
  int Invoke(lua_State* L) override {
    Box* box = ToBox(L, 1);
    void* p = box ? CastTo(box->info, box->ptr, info->key) : nullptr;
    if (!p) {
      PushArgError(L, *this, TypeError{1, info->name.c_str(), {}});
      return -1;
    }
    if (box->object && box->object->destroyed()) {
      PushDestroyedError(L, *this, DestroyedError{1, box->info->name.c_str()});
      return -1;
    }
    // p points at the registered class itself. to_component turns it into a Component pointer,
    // which may be a different address, so casting p directly would not be valid in general.
    auto& component = *static_cast<Component*>(type->casts().to_component(p));
    const FieldInfo* field = index < type->fields().size() ? &type->fields()[index] : nullptr;
    // After a new registration the index may lie past the end or belong to another field.
    // Comparing the name as well keeps a setter from writing to the wrong field.
    if (!field || field->name != name) {
      PushExceptionError(L, *this, "the field is no longer in the type's description");
      return -1;
    }
    try {
      if (!setter) {
        PushFieldValue(L, field->get(component));
        return 1;
      }
      // A false result from set becomes a TypeError about argument 2, which the handler just below
      // reports like a failed conversion.
      if (!field->set(component, ReadFieldValue(L, 2, field->kind)))
        throw TypeError{2, "", "the value does not fit the " + std::string(ToString(field->kind)) + " field"};
      return 0;
    } catch (const TypeError& e) {
      PushArgError(L, *this, e);
    } catch (const std::exception& e) {
      PushExceptionError(L, *this, e.what());
    }
    return -1;
  }
};

void AddAccessor(lua_State* L, const ComponentType& type, std::size_t index, ClassInfo* info, bool setter) {
  const FieldInfo& field = type.fields()[index];
  auto accessor = std::make_unique<FieldAccessor>();
  accessor->name = field.name;
  accessor->method = true;
  accessor->type = &type;
  accessor->index = index;
  accessor->info = info;
  accessor->setter = setter;
  // The operation gets a plain pointer while the registry's invokers list takes ownership. Moving
  // the unique_ptr into the list doesn't move the accessor, so the pointer stays good.
  AddOperation(L, info, setter ? Slot::kSetter : Slot::kGetter, field.name.c_str(), accessor.get(), nullptr);
  CoreOf(L).registry.invokers.push_back(std::move(accessor));
}

// --- classes -------------------------------------------------------------------------------------

void BindType(lua_State* L, const ComponentType& type) {
  Registry& reg = CoreOf(L).registry;
  const void* key = &type.type_info();
  // The number of fields that already have accessors, 0 for a new type. If 3 were bound and the
  // list now has 5, this call adds accessors for indices 3 and 4 alone.
  std::size_t& bound = reg.generated_fields[key];
  ClassInfo* info = FindClass(L, key);
  // A class that already exists under this key is kept and just gains the field properties; its
  // casts, base and dynamic type entry are not touched here.
  if (!info) {
    info = CreateClass(L, type.script_path(), key);
    info->to_object = type.casts().to_object;
    info->from_object = type.casts().from_object;
    reg.by_dynamic_type[type.type()] = info;
    ClassInfo* base = RequireClass<Component>(L);
    info->bases.push_back({base, type.casts().to_component});
    InheritMembers(L, info, base);
  }
  for (; bound < type.fields().size(); ++bound) {
    AddAccessor(L, type, bound, info, false);
    AddAccessor(L, type, bound, info, true);
  }
  // Checked by name so that a repeated call leaves an existing component lookup in place.
  if (!reg.components.contains(info->name)) {
    Registry::ComponentType lookup;
    // Gives the first component, in the scene object's order, that casts to this type, or null
    // when there is none. The three functions hold the description by pointer, so it has to
    // outlive them.
    lookup.get = [t = &type](SceneObject& o) -> std::shared_ptr<Component> {
      for (const auto& c : o.components())
        if (!IsNull(c) && t->casts().from_object(c.get())) return c;
      return nullptr;
    };
    lookup.is = [t = &type](const Component& c) { return t->casts().from_object(const_cast<Component*>(&c)) != nullptr; };
    lookup.add = [t = &type](SceneObject& o) -> std::shared_ptr<Component> {
      // Create may return null; then nothing is attached and the caller gets the null.
      auto c = t->Create();
      if (c) o.Attach(c);
      return c;
    };
    AddComponentType(L, info, std::move(lookup));
  }
}

}  // namespace
}  // namespace detail

void BindComponents(State& state) {
  lua_State* L = state.get();
  detail::StackCheck check(L);
  // Can run again after more types or fields are registered, since BindType adds what is not bound
  // yet.
  for (const ComponentType* type : ComponentRegistry::Types()) detail::BindType(L, *type);
}

}  // namespace torvo::lua
