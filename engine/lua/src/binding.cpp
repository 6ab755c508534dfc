// The binding layer's untyped half: object boxes, class tables and metatables, overload sets
// and the error texts of bound calls.
//
// Sections: metamethods · boxes · classes (creation, operations, enums, inheritance) · error
// texts.
//
// The metamethods below are plain C-style functions: they may raise Lua errors, so they hold
// no C++ object with a destructor.
#include <algorithm>
#include <string>

#include "torvo/lua/lua.h"

namespace torvo::lua {
namespace detail {
namespace {

// Only the address matters; the value is never read. The same address marks two things: as a user
// value it tags a box, and as a table key it leads from a class table to its ClassInfo.
char kInfoKey;  // our userdata's user value; class tables map it to their ClassInfo

// Marks the userdata at the top as one of our boxes.
void Tag(lua_State* L) {
  // The userdata must have been created with at least one user value, as PushBox and NewValueBox
  // do. The key is popped by the call, so the userdata is on top again afterwards.
  lua_pushlightuserdata(L, &kInfoKey);
  lua_setiuservalue(L, -2, 1);
}

// --- boxes ---------------------------------------------------------------------------------
// Scripts can reach __gc through getmetatable and call it on anything, any number of times.
// A finalized box loses its tag, so it reads as a foreign userdata from then on.
int BoxGc(lua_State* L) {
  // On a second call the tag is gone, ToBox returns null and nothing is destroyed twice.
  Box* box = ToBox(L, 1);
  if (!box) return 0;
  // The tag is cleared before any destructor runs, so code reached from a destructor can no longer
  // get at the half-destroyed box.
  lua_pushnil(L);
  lua_setiuservalue(L, 1, 1);
  const ClassInfo* info = box->info;
  // The value belongs to the box only if it lies in the box's own memory. With a value_offset of
  // 48, a box at address 1000 owns a value at 1048; a pointer to anywhere else is left alone. A
  // null ptr, as NewValueBox leaves it, fails the test too.
  if (info->destroy_value && box->ptr == reinterpret_cast<char*>(box) + info->value_offset)
    info->destroy_value(box->ptr);
  // The destructor is called by hand because Lua frees the memory itself and knows nothing of the
  // C++ members. It also releases the box's hold on its owner.
  box->~Box();
  return 0;
}

int BoxEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  // Boxes are equal when they point to the same address, whatever their classes. Two value boxes
  // with the same contents therefore differ, unless the class installs its own __eq through
  // Slot::kMeta.
  lua_pushboolean(L, a && b && a->ptr == b->ptr);
  return 1;
}

int BoxToString(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (!box) return luaL_error(L, "not a bound object");
  // A destroyed object prints as "null" and a live one as, say, "Player (Torvo.SceneObject)".
  // Boxes without an object have no name to show, so they print their address.
  if (box->object) {
    if (box->object->destroyed()) lua_pushliteral(L, "null");
    else lua_pushfstring(L, "%s (%s)", box->object->name().c_str(), box->info->name.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", box->info->name.c_str(), box->ptr);
  }
  return 1;
}

// Getter and setter tables hold their invokers as light userdata, run straight from the
// metamethod with the arguments they expect at 1.. (a getter ignores the key after self).
InvokerBase* AccessorAt(lua_State* L, int table_upvalue, int key) {
  // A missing key reads as nil, for which lua_touserdata returns null, so callers need just one
  // test. The pointer stays usable after the pop because light userdata is a plain address that
  // Lua does not manage.
  lua_pushvalue(L, key);
  lua_rawget(L, lua_upvalueindex(table_upvalue));
  auto* inv = static_cast<InvokerBase*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return inv;
}

// Upvalues: methods, getters.
int InstanceIndex(lua_State* L) {
  // Methods are looked up before getters, so a method hides a property of the same name.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  if (InvokerBase* get = AccessorAt(L, 2, 2)) {
    // A negative result means that Invoke left an error message on top of the stack. The error is
    // raised here, after the invoker has returned, so the jump of lua_error does not skip the
    // destructors of its locals.
    const int n = get->Invoke(L);
    if (n < 0) return lua_error(L);
    return n;
  }
  // An unknown member reads as nil and is no error, whereas writing one is.
  return 0;
}

// Upvalues: setters, getters, class name.
int InstanceNewIndex(lua_State* L) {
  if (InvokerBase* set = AccessorAt(L, 1, 2)) {
    // Lua passes (self, key, value); removing the key leaves the arguments where a setter expects
    // them.
    lua_remove(L, 2);  // (self, value)
    if (set->Invoke(L) < 0) return lua_error(L);
    return 0;
  }
  // luaL_tolstring leaves its string on the stack, which keeps `key` valid until the message is
  // built. It also copes with keys that are not strings.
  const char* key = luaL_tolstring(L, 2, nullptr);
  const char* cls = lua_tostring(L, lua_upvalueindex(3));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
    return luaL_error(L, "property '%s' of %s is read-only", key, cls);
  return luaL_error(L, "%s has no member '%s' to set", cls, key);
}

// Class tables. Upvalue: static getters.
int StaticIndex(lua_State* L) {
  if (InvokerBase* get = AccessorAt(L, 1, 2)) {
    // A static getter takes no arguments, so the class table and the key are dropped first.
    lua_settop(L, 0);
    const int n = get->Invoke(L);
    if (n < 0) return lua_error(L);
    return n;
  }
  return 0;
}

// Upvalues: static setters, static getters, class name. Unknown names are stored, so scripts
// may add their own helpers to a class table.
int StaticNewIndex(lua_State* L) {
  if (InvokerBase* set = AccessorAt(L, 1, 2)) {
    // The rotation turns (class, key, value) into (value, class, key), and cutting the stack to
    // one entry leaves the value at index 1.
    lua_rotate(L, 1, -2);
    lua_settop(L, 1);  // (value)
    if (set->Invoke(L) < 0) return lua_error(L);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
    return luaL_error(L, "property '%s' of %s is read-only", luaL_tolstring(L, 2, nullptr),
                      lua_tostring(L, lua_upvalueindex(3)));
  // Drops the nil left by the lookup, so the stack is (class, key, value) again. The store must be
  // raw, since a normal one would call this metamethod again.
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Native.X(...) is Native.X.New(...).
int ClassCall(lua_State* L) {
  lua_pushliteral(L, "New");
  if (lua_rawget(L, 1) != LUA_TFUNCTION) return luaL_error(L, "this class has no constructor");
  // New takes the place of the class table, so the arguments need not move: (Class, 5, 6) becomes
  // (New, 5, 6), called with 3 - 1 = 2 arguments.
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The registry reference keeps the table alive while C++ knows it just by number.
int NewRefTable(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// Leaves Native.<path without its last part> on the stack, creating tables on the way; returns
// the last part.
std::string PushParentTable(lua_State* L, std::string_view path) {
  // For "Torvo.UI.Button" the loop steps into Torvo, then UI, and returns "Button". A path without
  // a dot leaves Native itself on the stack.
  lua_getglobal(L, "Native");
  for (;;) {
    auto dot = path.find('.');
    if (dot == std::string_view::npos) return std::string(path);
    std::string part(path.substr(0, dot));
    path.remove_prefix(dot + 1);
    lua_pushlstring(L, part.data(), part.size());
    // The raw lookup keeps a class table in the path from running its static getters. Anything
    // found that is not a table is replaced by a new one.
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
  }
}

std::string TypeNameAt(lua_State* L, int index) {
  if (Box* box = ToBox(L, index)) return box->info->name;
  return luaL_typename(L, index);
}

// Holds the operations that share one name, in the order they were added. The first match wins, so
// an overload that accepts more must be added after the narrower ones. The pointers in the list
// are not owned here.
struct OverloadSet final : InvokerBase {
  std::vector<InvokerBase*> list;

  int Invoke(lua_State* L) override {
    const int n = lua_gettop(L);
    for (InvokerBase* op : list)
      if (op->Matches(L, n)) return op->Invoke(L);
    std::string types;
    // Self is left out for methods, so o:Move(3, "a") reports (number, string).
    for (int i = method ? 2 : 1; i <= n; ++i) types += (types.empty() ? "" : ", ") + TypeNameAt(L, i);
    luaL_where(L, 1);
    lua_pushfstring(L, "no overload of '%s' takes (%s)", name.c_str(), types.c_str());
    lua_concat(L, 2);
    // The message is returned and not raised here, because `types` must be destroyed before
    // lua_error jumps out of the C++ code.
    return -1;
  }
  bool Matches(lua_State* L, int nargs) const override {
    for (InvokerBase* op : list)
      if (op->Matches(L, nargs)) return true;
    return false;
  }
  // Entry point from Lua, with the set as its upvalue. It holds nothing that needs a destructor,
  // so it may raise the error. Naming the class in the call avoids a virtual dispatch.
  static int Thunk(lua_State* L) {
    auto* self = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int n = self->OverloadSet::Invoke(L);
    if (n < 0) return lua_error(L);
    return n;
  }
};

}  // namespace

// --- boxes -----------------------------------------------------------------------------------

// Our userdata carry &kInfoKey as their user value: one lookup, no metatable walk.
Box* ToBox(lua_State* L, int index) {
  // lua_getiuservalue needs a full userdata, so other types are turned away first.
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  const bool ours = lua_getiuservalue(L, index, 1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == &kInfoKey;
  // The lookup pushes one value in either case, so one pop is right. It comes before the index is
  // used again, which lets callers pass negative indices.
  lua_pop(L, 1);
  return ours ? static_cast<Box*>(lua_touserdata(L, index)) : nullptr;
}

void* CastTo(const ClassInfo* info, void* ptr, const void* key) {
  if (info->key == key) return ptr;
  // Searches the bases depth first. Each step goes through link.up because a base part can lie at
  // another address than the whole object, so the pointer must be adjusted and not just
  // reinterpreted.
  for (const BaseLink& link : info->bases)
    if (void* p = CastTo(link.base, link.up(ptr), key)) return p;
  return nullptr;
}

ClassInfo* FindClass(lua_State* L, const void* key) {
  auto& by_key = CoreOf(L).registry.by_key;
  auto it = by_key.find(key);
  return it == by_key.end() ? nullptr : it->second;
}

ClassInfo* FindDynamicClass(lua_State* L, const Object* object) {
  auto& by_type = CoreOf(L).registry.by_dynamic_type;
  // typeid on the dereferenced pointer gives the real type of the object, so an Object pointer to
  // a Template finds the Template class. The object must not be null. The match is exact: a
  // subclass that is not registered gives null, not its base.
  auto it = by_type.find(std::type_index(typeid(*object)));
  return it == by_type.end() ? nullptr : it->second;
}

ClassInfo* ClassOfTable(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  // The raw read skips StaticIndex. A table that is no class table has no such key and gives null.
  lua_rawgetp(L, index, &kInfoKey);
  auto* info = static_cast<ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return info;
}

void AddComponentType(lua_State* L, const ClassInfo* info, Registry::ComponentType type) {
  auto& components = CoreOf(L).registry.components;
  const std::string& full = info->name;
  auto dot = full.rfind('.');
  // "Torvo.Camera" is stored as "Camera" and as "Torvo.Camera". If two namespaces share a last
  // name, the later registration takes the short one. The copy comes first because the next line
  // moves the value away.
  if (dot != std::string::npos) components[full.substr(dot + 1)] = type;
  components[full] = std::move(type);
}

const char* ClassName(lua_State* L, const void* key) {
  ClassInfo* info = FindClass(L, key);
  return info ? info->name.c_str() : "object";
}

void ThrowNotBound(const char* what) {
  throw std::logic_error(std::string("C++ type is not bound to Lua: ") + what);
}

void PushBox(lua_State* L, ClassInfo* info, void* ptr, Object* object, std::shared_ptr<void> owner) {
  // Objects are cached by their Object address, since `ptr` may be the address of another part of
  // the same object.
  void* key = object ? static_cast<void*>(object) : ptr;
  PushRef(L, CoreOf(L).registry.cache);
  if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
    Box* box = ToBox(L, -1);
    // Reusing the box gives scripts the same userdata for the same object, so it also works as a
    // table key. An entry with another class or pointer, or one already finalized, is not reused;
    // the new box below takes its place in the cache.
    if (box && box->info == info && box->ptr == ptr) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  // The Box is built before it is tagged and before it gets its metatable, so neither ToBox nor
  // BoxGc can meet raw memory as a box.
  new (lua_newuserdatauv(L, sizeof(Box), 1)) Box{info, ptr, object, std::move(owner)};
  Tag(L);
  PushRef(L, info->metatable);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, key);
  lua_remove(L, -2);
}

Box* NewValueBox(lua_State* L, ClassInfo* info) {
  // Box and value share one allocation: an offset of 48 and a size of 12 take 60 bytes. `ptr`
  // stays null until the caller has built the value, so a box abandoned before that has no value
  // destroyed. Value boxes are not cached.
  auto* box = new (lua_newuserdatauv(L, info->value_offset + info->value_size, 1)) Box{info, nullptr, nullptr, {}};
  Tag(L);
  PushRef(L, info->metatable);
  lua_setmetatable(L, -2);
  return box;
}

// --- classes ---------------------------------------------------------------------------------

ClassInfo* CreateClass(lua_State* L, std::string_view path, const void* key) {
  StackCheck check(L);
  Registry& reg = CoreOf(L).registry;
  auto owned = std::make_unique<ClassInfo>();
  // The raw pointer stays valid after `owned` is moved into the registry, because the ClassInfo
  // itself does not move when the vector grows.
  ClassInfo* info = owned.get();
  info->name = std::string(path);
  info->key = key;
  info->methods = NewRefTable(L);
  info->getters = NewRefTable(L);
  info->setters = NewRefTable(L);
  info->static_getters = NewRefTable(L);
  info->static_setters = NewRefTable(L);

  lua_createtable(L, 0, 8);
  lua_pushstring(L, info->name.c_str());
  lua_setfield(L, -2, "__name");
  // The metamethods hold these tables themselves as upvalues, so members added later are seen at
  // once. The order of the pushes must match the upvalue numbers read in InstanceIndex, and
  // likewise for the closures below.
  PushRef(L, info->methods);
  PushRef(L, info->getters);
  lua_pushcclosure(L, InstanceIndex, 2);
  lua_setfield(L, -2, "__index");
  PushRef(L, info->setters);
  PushRef(L, info->getters);
  lua_pushstring(L, info->name.c_str());
  lua_pushcclosure(L, InstanceNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, BoxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, BoxEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, BoxToString);
  lua_setfield(L, -2, "__tostring");
  info->metatable = luaL_ref(L, LUA_REGISTRYINDEX);

  // The class table, at Native.<path>; a namespace table already there keeps its entries.
  std::string leaf = PushParentTable(L, path);
  lua_newtable(L);
  lua_pushstring(L, leaf.c_str());
  if (lua_rawget(L, -3) == LUA_TTABLE) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      // The key is doubled because lua_rawset consumes one, while lua_next needs the other to go
      // on. At the store the new table is at -5, below the old table, the spare key, the key and
      // the value.
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -5);
    }
  }
  lua_pop(L, 1);
  // Written after the copy, so an entry taken over from an earlier class table of this name is
  // replaced.
  lua_pushlightuserdata(L, info);
  lua_rawsetp(L, -2, &kInfoKey);
  lua_createtable(L, 0, 3);
  PushRef(L, info->static_getters);
  lua_pushcclosure(L, StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  PushRef(L, info->static_setters);
  PushRef(L, info->static_getters);
  lua_pushstring(L, info->name.c_str());
  lua_pushcclosure(L, StaticNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, ClassCall);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  // The raw store puts the class into its parent even when the parent is itself a class table with
  // a __newindex.
  lua_pushstring(L, leaf.c_str());
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  info->klass = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);

  reg.by_key[key] = info;
  reg.classes.push_back(std::move(owned));
  return info;
}

void AliasClass(lua_State* L, const ClassInfo* info, std::string_view path) {
  StackCheck check(L);
  std::string leaf = PushParentTable(L, path);
  lua_pushstring(L, leaf.c_str());
  // Both names lead to the same table, so a static added through one is seen through the other.
  PushRef(L, info->klass);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void PushInvoker(lua_State* L, InvokerBase* invoker, lua_CFunction thunk) {
  lua_pushlightuserdata(L, invoker);
  lua_pushcclosure(L, thunk, 1);
}

void AddOperation(lua_State* L, ClassInfo* info, Slot slot, const char* name, InvokerBase* inv,
                  lua_CFunction thunk) {
  int table = LUA_NOREF;
  std::map<std::string, InvokerBase*, std::less<>>* overloads = nullptr;
  switch (slot) {
    case Slot::kMethod: table = info->methods; overloads = &info->overloads; break;
    // Metamethods share the overload map with methods, so a name such as __add can have overloads
    // as well.
    case Slot::kMeta: table = info->metatable; overloads = &info->overloads; break;
    case Slot::kStatic: table = info->klass; overloads = &info->static_overloads; break;
    case Slot::kGetter: table = info->getters; break;
    case Slot::kSetter: table = info->setters; break;
    case Slot::kStaticGetter: table = info->static_getters; break;
    case Slot::kStaticSetter: table = info->static_setters; break;
  }
  auto install = [&](InvokerBase* target, lua_CFunction fn) {
    PushRef(L, table);
    lua_pushstring(L, name);
    PushInvoker(L, target, fn);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  };
  // Accessors are stored as bare pointers for AccessorAt and have no overloads; adding one again
  // under the same name replaces the first.
  if (!overloads) {  // accessors
    PushRef(L, table);
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, inv);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return;
  }
  auto it = overloads->find(name);
  if (it == overloads->end()) {
    overloads->emplace(name, inv);
    // The first operation of a name is installed directly, so a call to it does not pass through
    // an overload search.
    return install(inv, thunk);
  }
  // From the third operation on, the closure in Lua already points to the set, so extending the
  // list is enough.
  if (auto* set = dynamic_cast<OverloadSet*>(it->second)) {
    set->list.push_back(inv);
    return;
  }
  auto set = std::make_unique<OverloadSet>();
  set->name = name;
  set->method = inv->method;
  // The second operation turns the name into a set: the one already there comes first, the new one
  // after it, and the set's thunk overwrites the closure installed before.
  set->list = {it->second, inv};
  it->second = set.get();
  install(set.get(), &OverloadSet::Thunk);
  // The closure holds a raw pointer to the set, so the registry takes ownership to keep it alive.
  CoreOf(L).registry.invokers.push_back(std::move(set));
}

void AddEnum(lua_State* L, int table_ref, const char* name,
             std::initializer_list<std::pair<const char*, lua_Integer>> values) {
  StackCheck check(L);
  PushRef(L, table_ref);
  lua_pushstring(L, name);
  lua_createtable(L, 0, static_cast<int>(values.size()));
  for (const auto& [key, value] : values) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void InheritMembers(lua_State* L, ClassInfo* derived, ClassInfo* base) {
  StackCheck check(L);
  // Static members are not copied. The copy reflects the base at this moment; a member added to
  // the base later does not reach the derived class by itself.
  const std::pair<int, int> tables[] = {{derived->methods, base->methods},
                                        {derived->getters, base->getters},
                                        {derived->setters, base->setters}};
  for (auto [to, from] : tables) {
    PushRef(L, to);
    PushRef(L, from);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pushvalue(L, -2);
      // Only missing names are filled in, so a derived member wins. This goes by name alone: one
      // derived overload hides all base overloads of that name.
      if (lua_rawget(L, -5) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
      } else {
        lua_pop(L, 2);
      }
    }
    lua_pop(L, 2);
  }
}

// --- error texts -------------------------------------------------------------------------------

void PushArgError(lua_State* L, const InvokerBase& op, const TypeError& e) {
  std::string got = TypeNameAt(L, e.index);
  luaL_where(L, 1);
  // A bad self usually means the method was called with a dot in place of a colon, so it gets its
  // own text and no argument number.
  if (op.method && e.index == 1) {
    lua_pushfstring(L, "calling '%s' on bad self (%s expected, got %s)", op.name.c_str(), e.expected,
                    got.c_str());
  } else {
    // Scripts do not count self, so stack index 2 of a method is reported as argument #1.
    const int shown = op.method ? e.index - 1 : e.index;
    if (!e.reason.empty())
      lua_pushfstring(L, "bad argument #%d to '%s' (%s)", shown, op.name.c_str(), e.reason.c_str());
    else
      lua_pushfstring(L, "bad argument #%d to '%s' (%s expected, got %s)", shown, op.name.c_str(),
                      e.expected, got.c_str());
  }
  lua_concat(L, 2);
}

void PushDestroyedError(lua_State* L, const InvokerBase& op, const DestroyedError& e) {
  luaL_where(L, 1);
  if (op.method && e.index == 1)
    lua_pushfstring(L, "calling '%s' on a destroyed %s", op.name.c_str(), e.type);
  else
    lua_pushfstring(L, "bad argument #%d to '%s' (destroyed %s)", op.method ? e.index - 1 : e.index,
                    op.name.c_str(), e.type);
  lua_concat(L, 2);
}

void PushExceptionError(lua_State* L, const InvokerBase& op, const char* what) {
  luaL_where(L, 1);
  lua_pushfstring(L, "error in '%s': %s", op.name.c_str(), what);
  lua_concat(L, 2);
}

// The text goes on unchanged, with no position or operation name put in front.
void PushLuaError(lua_State* L, const Error& e) { lua_pushstring(L, e.what()); }

}  // namespace detail

void BindEnum(State& state, std::string_view path,
              std::initializer_list<std::pair<const char*, lua_Integer>> values) {
  lua_State* L = state.get();
  detail::StackCheck check(L);
  std::string leaf = detail::PushParentTable(L, path);
  lua_pushstring(L, leaf.c_str());
  // Unlike a class, an enum is a plain table without a metatable, and it replaces whatever stood
  // under that name.
  lua_createtable(L, 0, static_cast<int>(values.size()));
  for (const auto& [key, value] : values) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

namespace {
// The string keys of the table at the top of the stack.
std::vector<std::string> KeysOf(lua_State* L) {
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pop(L, 1);
    // The type is tested before lua_tostring because converting a number key in place would
    // confuse lua_next. The test also skips the light userdata key of class tables.
    if (lua_type(L, -1) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -1));
  }
  return keys;
}
}  // namespace

ClassMembers MembersOf(State& state, std::string_view path) {
  lua_State* L = state.get();
  detail::StackCheck check(L);
  ClassMembers out;
  lua_getglobal(L, "Native");
  std::string_view rest = path;
  // Follows the path part by part with raw reads, so no static getter runs. If a part on the way
  // is not a table, the loop ends there and `found` stays false.
  while (lua_type(L, -1) == LUA_TTABLE) {
    const std::size_t dot = rest.find('.');
    // At the last part `dot` is npos, and substr then takes the whole rest.
    const std::string part(rest.substr(0, dot));
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (lua_type(L, -1) == LUA_TTABLE) {
    out.found = true;
    out.statics = KeysOf(L);
    if (const detail::ClassInfo* info = detail::ClassOfTable(L, -1)) {
      const auto keys = [L](int ref) {
        detail::PushRef(L, ref);
        auto k = KeysOf(L);
        lua_pop(L, 1);
        return k;
      };
      out.operations = keys(info->methods);
      out.readable = keys(info->getters);
      out.writable = keys(info->setters);
      const auto static_getters = keys(info->static_getters);
      // Static properties live in their own table and not in the class table, so they are added to
      // the names found there. A plain namespace or enum table gets its statics alone.
      out.statics.insert(out.statics.end(), static_getters.begin(), static_getters.end());
      out.writable_statics = keys(info->static_setters);
      for (const auto& link : info->bases) out.bases.push_back(link.base->name);
    }
  }
  lua_pop(L, 1);
  return out;
}

std::vector<std::string> BoundClasses(State& state) {
  std::vector<std::string> names;
  for (const auto& info : state.registry().classes) names.push_back(info->name);
  std::sort(names.begin(), names.end());
  // The same path can be bound more than once, and each binding has its own entry. unique removes
  // only neighbours, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace torvo::lua
