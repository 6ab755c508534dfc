#pragma once
// Implementation detail of torvo/lua/lua.h: the per-state binding registry, object boxes and
// the built-in Convert specialisations. Include torvo/lua/lua.h instead.
//
// Sections: stack checks · registry and core · boxes (bound objects and values) · Convert for
// bound classes · scalars · strings and bytes · containers · Lua values and callbacks.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "torvo/core/object.h"
#include "torvo/core/transform.h"

namespace torvo {
class Component;
class SceneObject;
}  // namespace torvo

namespace torvo::lua {
namespace detail {

// Debug-only check that a scope leaves the Lua stack `delta` slots higher than it found it.
class StackCheck {
 public:
#ifndef NDEBUG
  explicit StackCheck(lua_State* L, int delta = 0) : L_(L), top_(lua_gettop(L) + delta) {}
  ~StackCheck() {
    if (std::uncaught_exceptions() == 0) assert(lua_gettop(L_) == top_ && "Lua stack unbalanced");
  }

 private:
  lua_State* L_;
  int top_;
#else
  explicit StackCheck(lua_State*, int = 0) {}
#endif
};

// Restores the stack top on every exit path of a C++ → Lua call.
struct TopRestore {
  lua_State* L;
  int top;
  ~TopRestore() { lua_settop(L, top); }
};

struct InvokerBase {
  virtual ~InvokerBase() = default;
  /// Runs the bound operation; the results' count, or -1 with an error message pushed.
  virtual int Invoke(lua_State* L) = 0;
  /// True when the arguments on the stack fit this overload.
  virtual bool Matches(lua_State* L, int nargs) const = 0;
  std::string name;
  bool method = false;  // argument numbers in errors exclude self
};

struct ClassInfo;
struct BaseLink {
  ClassInfo* base;
  void* (*up)(void*);
};

struct ClassInfo {
  std::string name;        // dotted path under Native ("Torvo.SceneObject")
  const void* key = nullptr;
  Object* (*to_object)(void*) = nullptr;  // set for engine objects
  void* (*from_object)(Object*) = nullptr;
  void (*destroy_value)(void*) = nullptr;  // for value boxes
  std::size_t value_offset = 0;
  std::size_t value_size = 0;
  std::vector<BaseLink> bases;
  int metatable = LUA_NOREF;
  int methods = LUA_NOREF;
  int getters = LUA_NOREF;
  int setters = LUA_NOREF;
  int klass = LUA_NOREF;
  int static_getters = LUA_NOREF;
  int static_setters = LUA_NOREF;
  std::map<std::string, InvokerBase*, std::less<>> overloads;         // instance, own names
  std::map<std::string, InvokerBase*, std::less<>> static_overloads;  // class table
};

struct Registry {
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::unordered_map<const void*, ClassInfo*> by_key;
  std::unordered_map<std::type_index, ClassInfo*> by_dynamic_type;
  std::vector<std::unique_ptr<InvokerBase>> invokers;
  int cache = LUA_NOREF;  // weak-valued: object address -> userdata
  struct ComponentType {
    std::function<std::shared_ptr<Component>(SceneObject&)> get;
    std::function<std::shared_ptr<Component>(SceneObject&)> add;  // empty: not constructible
    std::function<bool(const Component&)> is;                     // of the type (or derived)
  };
  std::map<std::string, ComponentType, std::less<>> components;  // by full and short name
  std::unordered_map<const void*, std::size_t> generated_fields;  // described classes: fields bound so far
};

struct Core : std::enable_shared_from_this<Core> {
  lua_State* L = nullptr;
  State* state = nullptr;
  std::thread::id owner = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> queued;  // guarded by mutex
  bool alive = true;        // written under mutex, on the owner thread
  std::size_t live_refs = 0;
  Registry registry;
  std::vector<std::function<std::optional<ModuleSource>(std::string_view)>> loaders;
  std::vector<std::filesystem::path> module_folders;
};

inline Core& CoreOf(lua_State* L) { return **static_cast<Core**>(lua_getextraspace(L)); }

// A class's key is its type_info, so classes generated at run time from component
// descriptions (which know only the type_info) meet the ClassBinder of the same type.
template <class T>
const void* TypeKey() {
  return &typeid(std::remove_cv_t<T>);
}

// A bound object or value as Lua holds it.
struct Box {
  const ClassInfo* info;
  void* ptr;
  Object* object;                // the engine object, for the null test
  std::shared_ptr<void> owner;   // empty for borrowed objects and values
};

/// The box at `index` when it is one of ours, else null. Leaves the stack as it was.
Box* ToBox(lua_State* L, int index);
/// ptr converted to the class with `key`, walking base links; null when unrelated.
void* CastTo(const ClassInfo* info, void* ptr, const void* key);
ClassInfo* FindClass(lua_State* L, const void* key);
/// The class whose class table is at `index`, or null.
ClassInfo* ClassOfTable(lua_State* L, int index);
void AddComponentType(lua_State* L, const ClassInfo* info, Registry::ComponentType type);
ClassInfo* FindDynamicClass(lua_State* L, const Object* object);
/// "SceneObject" style name of the class with `key`, or "object" when it is not bound.
const char* ClassName(lua_State* L, const void* key);
/// Pushes the identity-cached userdata for (info, ptr), creating it when needed.
void PushBox(lua_State* L, ClassInfo* info, void* ptr, Object* object, std::shared_ptr<void> owner);
/// A new value box for `info` with its metatable; the caller constructs the value at
/// ValueStorage and then sets box->ptr to it (a box whose ptr is still null is never finalized
/// as a value, so a throwing copy leaves nothing to destroy).
Box* NewValueBox(lua_State* L, ClassInfo* info);
inline void* ValueStorage(Box* box) { return reinterpret_cast<char*>(box) + box->info->value_offset; }
[[noreturn]] void ThrowNotBound(const char* what);

struct DestroyedError {
  int index;
  const char* type;
};

template <class T>
constexpr bool kIsEngineObject = std::is_base_of_v<Object, T>;

template <class T>
ClassInfo* RequireClass(lua_State* L) {
  ClassInfo* info = FindClass(L, TypeKey<T>());
  if (!info) ThrowNotBound(typeid(T).name());
  return info;
}

// The pointer to a T held by the box at index; null for nil (and for destroyed engine objects
// unless `strict`). Throws TypeError for other values.
template <class T>
T* ObjectAt(lua_State* L, int index, bool strict) {
  if (lua_isnoneornil(L, index)) {
    if (strict) throw TypeError{index, ClassName(L, TypeKey<T>()), {}};
    return nullptr;
  }
  Box* box = ToBox(L, index);
  void* p = box ? CastTo(box->info, box->ptr, TypeKey<T>()) : nullptr;
  if (!p) throw TypeError{index, ClassName(L, TypeKey<T>()), {}};
  if (box->object && box->object->destroyed()) {
    if (strict) throw DestroyedError{index, box->info->name.c_str()};
    return nullptr;
  }
  return static_cast<T*>(p);
}

template <class T>
bool IsObjectAt(lua_State* L, int index) {
  Box* box = ToBox(L, index);
  return box && CastTo(box->info, box->ptr, TypeKey<T>()) != nullptr;
}

template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  ClassInfo* info = nullptr;
  void* ptr = const_cast<std::remove_cv_t<T>*>(p.get());
  Object* object = nullptr;
  if constexpr (kIsEngineObject<T>) {
    object = const_cast<Object*>(static_cast<const Object*>(p.get()));
    if (ClassInfo* dyn = FindDynamicClass(L, object); dyn && dyn->from_object) {
      info = dyn;
      ptr = dyn->from_object(object);
    }
  }
  if (!info) info = RequireClass<std::remove_cv_t<T>>(L);
  PushBox(L, info, ptr, object, std::shared_ptr<void>(std::const_pointer_cast<std::remove_cv_t<T>>(p)));
}

template <class T>
void PushPointer(lua_State* L, T* p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  if constexpr (kIsEngineObject<T>) {
    PushShared(L, SharedFrom(const_cast<std::remove_cv_t<T>*>(p)));
  } else {
    // Borrowed: the object must outlive the scripts' use of it (process-wide services).
    PushBox(L, RequireClass<std::remove_cv_t<T>>(L), const_cast<std::remove_cv_t<T>*>(p), nullptr, nullptr);
  }
}

}  // namespace detail

// --- classes bound with ClassBinder: by value (copied into a value userdata) ------------------
template <class T, class Enable>
struct Convert {
  static constexpr bool kObject = true;
  static void Push(lua_State* L, const T& v) {
    if constexpr (std::is_copy_constructible_v<T> && !detail::kIsEngineObject<T>) {
      detail::Box* box = detail::NewValueBox(L, detail::RequireClass<T>(L));
      box->ptr = new (detail::ValueStorage(box)) T(v);
    } else {
      detail::PushPointer(L, &v);
    }
  }
  static T Get(lua_State* L, int index) { return *detail::ObjectAt<T>(L, index, true); }
  static bool Is(lua_State* L, int index) { return detail::IsObjectAt<T>(L, index); }
};

template <class T>
struct Convert<T*, std::enable_if_t<std::is_class_v<T>>> {
  static void Push(lua_State* L, T* p) { detail::PushPointer(L, p); }
  static T* Get(lua_State* L, int index) {
    return detail::ObjectAt<std::remove_cv_t<T>>(L, index, false);
  }
  static bool Is(lua_State* L, int index) {
    return lua_isnil(L, index) || detail::IsObjectAt<std::remove_cv_t<T>>(L, index);
  }
};

template <class T>
struct Convert<std::shared_ptr<T>> {
  static void Push(lua_State* L, const std::shared_ptr<T>& p) { detail::PushShared(L, p); }
  static std::shared_ptr<T> Get(lua_State* L, int index) {
    using U = std::remove_cv_t<T>;
    U* p = detail::ObjectAt<U>(L, index, false);
    if (!p) return nullptr;
    detail::Box* box = detail::ToBox(L, index);
    if (box->owner) return std::shared_ptr<T>(box->owner, p);
    if constexpr (detail::kIsEngineObject<U>) return SharedFrom(p);
    return std::shared_ptr<T>(std::shared_ptr<void>(), p);  // borrowed: non-owning
  }
  static bool Is(lua_State* L, int index) { return Convert<T*>::Is(L, index); }
};

// --- scalars -----------------------------------------------------------------------------------
template <>
struct Convert<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Get(lua_State* L, int index) {
    int t = lua_type(L, index);
    if (t == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0;
    if (t == LUA_TNIL || t == LUA_TNONE) return false;
    throw TypeError{index, "boolean", {}};
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T Get(lua_State* L, int index) {
    int isnum = 0;
    lua_Integer v = lua_tointegerx(L, index, &isnum);
    if (!isnum) [[unlikely]] {
      if (lua_type(L, index) == LUA_TNUMBER)
        throw TypeError{index, "number", "number has no integer representation"};
      throw TypeError{index, "number", {}};
    }
    if constexpr (sizeof(T) < sizeof(lua_Integer) || std::is_unsigned_v<T>) {
      // 64-bit unsigned values travel as their two's-complement bit pattern.
      if constexpr (!(std::is_unsigned_v<T> && sizeof(T) == sizeof(lua_Integer))) {
        if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
            v > static_cast<lua_Integer>(std::numeric_limits<T>::max())) [[unlikely]]
          throw TypeError{index, "number", "integer out of range"};
      }
    }
    return static_cast<T>(v);
  }
  static bool Is(lua_State* L, int index) {
    int isnum = 0;
    lua_tointegerx(L, index, &isnum);
    return isnum != 0;
  }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Get(lua_State* L, int index) {
    int isnum = 0;
    lua_Number v = lua_tonumberx(L, index, &isnum);
    if (!isnum) [[unlikely]]
      throw TypeError{index, "number", {}};
    return static_cast<T>(v);
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { Convert<U>::Push(L, static_cast<U>(v)); }
  static T Get(lua_State* L, int index) { return static_cast<T>(Convert<U>::Get(L, index)); }
  static bool Is(lua_State* L, int index) { return Convert<U>::Is(L, index); }
};

// --- strings and bytes --------------------------------------------------------------------------
namespace detail {
inline std::string_view StringAt(lua_State* L, int index) {
  int t = lua_type(L, index);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) [[unlikely]]
    throw TypeError{index, "string", {}};
  std::size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  return {s, n};
}
}  // namespace detail

template <>
struct Convert<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  /// Points into the Lua string: valid while the value stays on the stack (the bound call).
  static std::string_view Get(lua_State* L, int index) { return detail::StringAt(L, index); }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
};
template <>
struct Convert<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Get(lua_State* L, int index) { return std::string(detail::StringAt(L, index)); }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
};
template <>
struct Convert<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
  static const char* Get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return nullptr;
    return detail::StringAt(L, index).data();
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
};
template <>
struct Convert<std::vector<std::uint8_t>> {
  static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::vector<std::uint8_t> Get(lua_State* L, int index) {
    auto s = detail::StringAt(L, index);
    return {s.begin(), s.end()};
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
};
template <>
struct Convert<std::span<const std::uint8_t>> {
  static void Push(lua_State* L, std::span<const std::uint8_t> v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  /// Points into the Lua string: valid during the bound call.
  static std::span<const std::uint8_t> Get(lua_State* L, int index) {
    auto s = detail::StringAt(L, index);
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
};

namespace detail {
/// "<expected> expected, got <type>", or the error's own reason.
inline std::string Describe(lua_State* L, const TypeError& e) {
  if (!e.reason.empty()) return e.reason;
  return std::string(e.expected) + " expected, got " + luaL_typename(L, e.index);
}
}  // namespace detail

// --- containers ----------------------------------------------------------------------------------
template <class T>
struct Convert<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Convert<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::optional<T> Get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return std::nullopt;
    return Convert<T>::Get(L, index);
  }
  static bool Is(lua_State* L, int index) { return lua_isnil(L, index) || Convert<T>::Is(L, index); }
};

template <class T>
struct Convert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (std::size_t i = 0; i < v.size(); ++i) {
      Convert<T>::Push(L, v[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  }
  static std::vector<T> Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) throw TypeError{index, "table", {}};
    index = lua_absindex(L, index);
    std::vector<T> out;
    lua_Unsigned n = lua_rawlen(L, index);
    // rawlen is any border: for a sparse table it may lie far beyond the entries there are.
    out.reserve(static_cast<std::size_t>(std::min<lua_Unsigned>(n, 1u << 16)));
    for (lua_Unsigned i = 1; i <= n; ++i) {
      lua_rawgeti(L, index, static_cast<lua_Integer>(i));
      const int at = lua_gettop(L);  // absolute: a failing inner conversion may leave extras
      try {
        out.push_back(Convert<T>::Get(L, at));
      } catch (const TypeError& e) {
        throw TypeError{index, "table", "element #" + std::to_string(i) + ": " + detail::Describe(L, e)};
      }
      lua_settop(L, at - 1);
    }
    return out;
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
};

template <class K, class V>
struct Convert<std::map<K, V>> {
  static void Push(lua_State* L, const std::map<K, V>& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Convert<K>::Push(L, k);
      Convert<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
  static std::map<K, V> Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) throw TypeError{index, "table", {}};
    index = lua_absindex(L, index);
    std::map<K, V> out;
    lua_pushnil(L);
    while (lua_next(L, index)) {
      // Keys are converted from a copy: converting the key itself would confuse lua_next.
      lua_pushvalue(L, -2);
      const int key_at = lua_gettop(L);  // absolute: a failing inner conversion may leave extras
      try {
        K key = Convert<K>::Get(L, key_at);
        out.emplace(std::move(key), Convert<V>::Get(L, key_at - 1));
      } catch (const TypeError& e) {
        const char* key = lua_type(L, key_at) == LUA_TSTRING ? lua_tostring(L, key_at) : "?";
        throw TypeError{index, "table", std::string("entry '") + key + "': " + detail::Describe(L, e)};
      }
      lua_settop(L, key_at - 2);
    }
    return out;
  }
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
};

// --- Lua values and callbacks ---------------------------------------------------------------------
template <>
struct Convert<Ref> {
  static void Push(lua_State* L, const Ref& v) { v.Push(L); }
  static Ref Get(lua_State* L, int index) { return Ref::FromStack(L, index); }
  static bool Is(lua_State*, int) { return true; }
};

namespace detail {
/// False (after an assertion in debug builds) when called off the State's thread.
bool CheckOwnerThread(const Ref& ref);

// Copies of the std::function share one reference: C++ may copy a callback on any thread,
// and copying a Ref would take a registry reference there. Every call runs inside Guard, so
// no C++ caller ever sees a script's error.
template <class R, class... A>
struct LuaCallable {
  std::shared_ptr<const Ref> fn;
  R operator()(A... args) const {
    if constexpr (std::is_void_v<R>) {
      if (!CheckOwnerThread(*fn) || !fn->alive()) return;
      Guard([&] { fn->template Call<void>(args...); });
    } else {
      R result{};
      if (!CheckOwnerThread(*fn) || !fn->alive()) return result;
      Guard([&] { result = fn->template Call<R>(args...); });
      return result;
    }
  }
};

template <class R, class... A>
int PushStdFunction(lua_State* L, const std::function<R(A...)>& f);
}  // namespace detail

template <class R, class... A>
struct Convert<std::function<R(A...)>> {
  static void Push(lua_State* L, const std::function<R(A...)>& f) {
    if (!f) {
      lua_pushnil(L);
    } else if (auto* lc = f.template target<detail::LuaCallable<R, A...>>();
               lc && (!lc->fn->alive() || lc->fn->BelongsTo(L))) {
      lc->fn->Push(L);
    } else {  // a C++ function, or another State's Lua function (called in that State)
      detail::PushStdFunction(L, f);
    }
  }
  /// The callable holds a registry reference to the Lua function until it is destroyed.
  static std::function<R(A...)> Get(lua_State* L, int index) {
    int t = lua_type(L, index);
    if (t == LUA_TNIL || t == LUA_TNONE) return {};
    if (t != LUA_TFUNCTION && !luaL_getmetafield(L, index, "__call")) throw TypeError{index, "function", {}};
    if (t != LUA_TFUNCTION) lua_pop(L, 1);
    return detail::LuaCallable<R, A...>{std::make_shared<const Ref>(Ref::FromStack(L, index))};
  }
  static bool Is(lua_State* L, int index) {
    return lua_isnil(L, index) || lua_type(L, index) == LUA_TFUNCTION;
  }
};

// --- 32-bit masks -------------------------------------------------------------------------------
/// A layer or area mask. Scripts write masks both as signed 32-bit values (-1 for every bit) and
/// as unsigned ones (1 << 31 for bit 31), so any integer from -2^31 to 2^32 - 1 is taken as its
/// low 32 bits; pushed as 0..2^32 - 1.
struct Mask {
  std::uint32_t bits = 0;
};

template <>
struct Convert<Mask> {
  static void Push(lua_State* L, Mask m) { lua_pushinteger(L, static_cast<lua_Integer>(m.bits)); }
  static Mask Get(lua_State* L, int index) {
    const auto v = Convert<std::int64_t>::Get(L, index);
    if (v < -(std::int64_t{1} << 31) || v > static_cast<std::int64_t>(0xFFFFFFFFu)) [[unlikely]]
      throw TypeError{index, "number", "mask outside 32 bits"};
    return {static_cast<std::uint32_t>(v)};
  }
  static bool Is(lua_State* L, int index) { return Convert<std::int64_t>::Is(L, index); }
};

}  // namespace torvo::lua
