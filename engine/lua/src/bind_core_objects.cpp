// Native.Torvo: IsNull, Object, Component, SceneObject and Transform.
#include "bind_core.h"

#include "torvo/core/world.h"

namespace torvo::lua::core_binding {
namespace {

// The component type named by the argument at `index`: a name or a class table.
const detail::Registry::ComponentType* ComponentTypeAt(lua_State* L, int index) {
  // AddComponentType in binding.cpp fills this map under both the full and the last name, so
  // "Camera" and "Torvo.Camera" would reach the same entry.
  auto& components = detail::CoreOf(L).registry.components;
  std::string_view name;
  // A class table stands for its full dotted name. For the rest lua_type is used and not
  // lua_isstring, because a number would pass lua_isstring; here a 5 ends in the TypeError below.
  if (const detail::ClassInfo* info = detail::ClassOfTable(L, index)) name = info->name;
  else if (lua_type(L, index) == LUA_TSTRING) name = lua_tostring(L, index);
  else throw TypeError{index, "string or class", {}};
  auto it = components.find(name);
  // An unknown name is not an error at this point, unlike an argument of the wrong type. The
  // caller decides: GetComponentAt returns null, FindAll and AddComponent throw.
  return it == components.end() ? nullptr : &it->second;
}

bool IsTransformName(lua_State* L, int index) {
  // Comparing type keys instead of names means a class table published under an alias matches too.
  if (const detail::ClassInfo* info = detail::ClassOfTable(L, index))
    return info->key == detail::TypeKey<Transform>();
  // Other argument types give false here without an error, because GetComponentAt goes on to
  // ComponentTypeAt, which raises it.
  if (lua_type(L, index) != LUA_TSTRING) return false;
  std::string_view s = lua_tostring(L, index);
  return s == "Transform" || s == "Torvo.Transform";
}

// The component (pushed as its bound type), the transform, or null.
std::shared_ptr<Object> GetComponentAt(lua_State* L, SceneObject& object, int index) {
  // The transform is asked for first because it comes from object.transform() and not from the
  // component registry. That call returns a reference, so SharedFrom supplies the shared pointer
  // this function has to return.
  if (IsTransformName(L, index)) return SharedFrom(&object.transform());
  const auto* type = ComponentTypeAt(L, index);
  return type ? type->get(object) : nullptr;
}

// The components of the type named at `index`, world-wide.
std::vector<std::shared_ptr<Object>> FindAll(lua_State* L, int index, bool include_inactive) {
  const auto* type = ComponentTypeAt(L, index);
  // A registered type may lack the `is` test, and without it the loop below could not pick out its
  // components. Both cases raise an error, so a misspelt name does not look like an empty result.
  if (!type || !type->is) throw std::runtime_error("not a component type");
  std::vector<std::shared_ptr<Object>> out;
  CurrentWorld().ForEachObject(
      [&](SceneObject& o) {
        // The test runs for each component, not for each object, so an object carrying two
        // matching components adds two entries. IsNull comes first because `is` takes a reference
        // and needs a component to look at.
        for (const auto& c : o.components())
          if (!IsNull(c) && type->is(*c)) out.push_back(c);
      },
      include_inactive);
  return out;
}

}  // namespace

// Lambdas that take a lua_State read their arguments from the stack themselves: self is at index
// 1, so the first script argument is at index 2. Static functions have no self, which is why
// FindObjectsOfType reads from index 1.
void BindObjects(State& state) {
  lua_State* L = state.get();
  ClassBinder<Object>(state, "Torvo.Object")
      .Property("name", [](const Object& o) { return o.name(); },
                [](Object& o, std::string name) { o.set_name(std::move(name)); })
      .Function("GetInstanceID", [](const Object& o) { return o.instance_id(); })
      .StaticFunction("Destroy", [](const std::shared_ptr<Object>& o) {
        // Destroying null does nothing, so a script need not test its variable first.
        if (o) CurrentWorld().Destroy(o);
      })
      .StaticFunction("DestroyImmediate", [](const std::shared_ptr<Object>& o) {
        if (o) CurrentWorld().DestroyImmediate(o);
      })
      // Every component of a type in the world: FindObjectsOfType("Camera"[, includeInactive]).
      .StaticFunction("FindObjectsOfType", [](lua_State* L) { return FindAll(L, 1, lua_toboolean(L, 2) != 0); });

  // A property given without a setter is read-only: assigning activeSelf ends in the error of
  // InstanceNewIndex. `active` reads the object's own flag and writes through SetActive, so
  // o.active = false and o:SetActive(false) do the same.
  ClassBinder<SceneObject>(state, "Torvo.SceneObject")
      .Base<Object>()
      .Constructor([](std::string name) { return CurrentWorld().CreateObject(std::move(name)); })
      .StaticFunction("Find", [](std::string_view path) { return CurrentWorld().FindObject(path); })
      .StaticFunction("FindGameObjectsWithTag", [](std::string_view tag) { return CurrentWorld().FindObjectsWithTag(tag); })
      .Property("activeSelf", &SceneObject::active_self)
      .Property("activeInHierarchy", &SceneObject::active_in_hierarchy)
      .Property("active", &SceneObject::active_self, &SceneObject::SetActive)
      .Function("SetActive", &SceneObject::SetActive)
      .Property("layer", &SceneObject::layer, &SceneObject::set_layer)
      .Property("tag", [](const SceneObject& o) { return o.tag(); },
                [](SceneObject& o, std::string tag) { o.set_tag(std::move(tag)); })
      .Function("CompareTag", [](const SceneObject& o, std::string_view tag) { return o.tag() == tag; })
      .Property("isStatic", &SceneObject::is_static, &SceneObject::set_static)
      .Property("transform", [](SceneObject& o) -> Transform& { return o.transform(); })
      .Function("GetComponent", [](lua_State* L, SceneObject& o) { return GetComponentAt(L, o, 2); })
      .Function("AddComponent", [](lua_State* L, SceneObject& o) -> std::shared_ptr<Component> {
        // Unlike GetComponent, which answers null, an unknown type is an error here. So is a known
        // type that was registered without an `add` function.
        const auto* type = ComponentTypeAt(L, 2);
        if (!type || !type->add) throw std::runtime_error("not a component type that can be added");
        return type->add(o);
      });

  // A component may have no scene object, so the accessors that go through object() test it first:
  // the name falls back to the component's own, and the transform becomes null. The name getter
  // given here stays in force over Object's, because InheritMembers copies only names the derived
  // class lacks.
  ClassBinder<Component>(state, "Torvo.Component")
      .Base<Object>()
      // A component is named after its scene object.
      .Property("name", [](const Component& c) { return c.object() ? c.object()->name() : c.name(); })
      .Property("gameObject", [](const Component& c) { return c.object(); })
      .Property("transform", [](const Component& c) { return c.object() ? &c.object()->transform() : nullptr; })
      .Property("enabled", &Component::enabled, &Component::set_enabled)
      .Property("isActiveAndEnabled", &Component::is_active_and_enabled)
      .Function("GetComponent", [](lua_State* L, Component& c) -> std::shared_ptr<Object> {
        // Index 2 is the type argument after self. Without a scene object the argument is not
        // looked at, and the answer is null.
        return c.object() ? GetComponentAt(L, *c.object(), 2) : nullptr;
      });

  // Names given twice, such as SetParent and LookAt, become overload sets that try their entries
  // in this order. Assigning `parent` and calling SetParent with one argument both pass true, so
  // they act alike. gameObject needs no null test, as object() returns a reference here.
  ClassBinder<Transform>(state, "Torvo.Transform")
      .Base<Object>()
      .Property("gameObject", [](const Transform& t) { return &t.object(); })
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::local_position, &Transform::set_local_position)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localRotation", &Transform::local_rotation, &Transform::set_local_rotation)
      .Property("eulerAngles", &Transform::euler_angles, &Transform::set_euler_angles)
      .Property("localEulerAngles", &Transform::local_euler_angles, &Transform::set_local_euler_angles)
      .Property("localScale", &Transform::local_scale, &Transform::set_local_scale)
      .Property("lossyScale", &Transform::lossy_scale)
      .Property("forward", &Transform::forward)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("parent", &Transform::parent,
                [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
      .Property("childCount", &Transform::child_count)
      .Function("GetChild", &Transform::GetChild)
      .Function("Find", &Transform::Find)
      .Function("SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
      .Function("SetParent", &Transform::SetParent)
      .Function("GetSiblingIndex", &Transform::sibling_index)
      .Function("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Function("IsChildOf", &Transform::IsChildOf)
      .Function("Translate", &Transform::Translate)
      .Function("Rotate", &Transform::Rotate)
      .Function("LookAt", [](Transform& t, const Vec3& target) { t.LookAt(target); })
      .Function("LookAt", &Transform::LookAt)
      .Function("TransformPoint", &Transform::TransformPoint)
      .Function("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Function("TransformDirection", &Transform::TransformDirection)
      .Function("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Function("GetComponent", [](lua_State* L, Transform& t) { return GetComponentAt(L, t.object(), 2); });

  // IsNull last: it must see every engine class bound above.
  lua_getglobal(L, "Native");
  // The Torvo table exists by now because creating the classes above made it, through
  // PushParentTable.
  lua_getfield(L, -1, "Torvo");
  // This is a bare C function and not a bound one, so it takes any argument and answers false for
  // odd types instead of raising a type error.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    detail::Box* box = detail::ToBox(S, 1);
    // True for nil, for a missing argument and for a box whose object was destroyed. IsNull(0),
    // IsNull("") and a box holding a plain value give false, since they have no object to ask.
    lua_pushboolean(S, lua_isnoneornil(S, 1) || (box && box->object && box->object->destroyed()));
    return 1;
  });
  lua_setfield(L, -2, "IsNull");
  // Removes Torvo and Native; lua_setfield has already taken the function.
  lua_pop(L, 2);
}

}  // namespace torvo::lua::core_binding
