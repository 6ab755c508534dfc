#pragma once
// The Lua 5.4 VM wrapper and the binding layer.
//
// Sections: Error · State · Ref · Convert (value conversion) · ClassBinder · Enum · BindCore.
//
// Threads: a State and everything that touches its Lua values belong to the thread that made
// it. The one exception is a Ref (or a callback made from a Lua function) released on another
// thread: the release is queued and done by the next State::Step. Callbacks may also be copied
// on any thread (the copies share one reference). Calling a Lua callback or
// Ref::Call on another thread is a programming error: it aborts in debug builds and is logged
// and ignored otherwise.
//
// Errors: a Lua error that reaches C++ through a chunk (Run, Eval) or a Ref::Call is thrown as
// torvo::lua::Error with the Lua traceback. A Lua function called as a C++ callable (a
// std::function made from it) never throws: its errors stop at the guard (torvo/lua/guard.h),
// which logs them once with the traceback. Every C++ exception thrown inside a bound operation
// becomes a Lua error naming the operation. Nothing longjmps over a C++ destructor.
//
// How scripts see bound classes:
//   Native.<ns>.<Class>            a table: static operations, static properties, enums, New()
//   obj:Method(...)                instance operations (base operations too, see Base())
//   obj.Prop / obj.Prop = v        properties and fields
//   Native.Torvo.IsNull(obj)       true for nil and for a destroyed engine object
// Argument errors read like Lua's own: "bad argument #2 to 'Send' (number expected, got nil)".
// Instance operations number their arguments after self; a bad self reads
// "calling 'Send' on bad self (ClientSocket expected, got nil)".
// Out parameters: a C++ parameter of type T& (T a number, bool, enum or std::string) takes no
// Lua argument; its final value is returned after the operation's own result, so
// `std::string F(const std::string& p, bool& out)` is called as `local path, out = F(p)`.
// A lua_State* parameter receives the VM and takes no Lua argument either (for operations that
// read an argument of several kinds by hand; throw TypeError for a bad one, never lua_error).
// Objects: engine objects (torvo::Object) always travel by identity, one userdata per object
// (so `==` and table keys work), and read as null once destroyed; a call on a destroyed one
// raises "calling 'SetActive' on a destroyed Torvo.SceneObject". Plain classes travel as
// std::shared_ptr (shared ownership) or as T* / T& results, which Lua borrows: only for objects
// that outlive the scripts (process-wide services). Value classes (Vector3, Color, ...) are
// copied into a value userdata when C++ returns them and copied out when C++ takes them.

#include <lua.hpp>

#include "torvo/core/scene_object.h"
#include "torvo/lua/allocator.h"
#include "torvo/lua/guard.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace torvo::lua {

/// A Lua error seen from C++: the message as Lua raised it, and the traceback at the raise.
class Error : public std::runtime_error {
 public:
  Error(std::string message, std::string traceback);
  const std::string& message() const { return message_; }
  /// "stack traceback:\n\t..." or empty when none was taken.
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

namespace detail {
struct Core;
struct Registry;
}  // namespace detail

class Ref;

/// Looks a module up by its require name; the bytes are Lua source (or a precompiled chunk).
using ModuleLoader = std::function<std::optional<std::string>(std::string_view name)>;

/// A module's bytes and the chunk name its errors show ("@/game/UI/Login.lua" reads
/// "/game/UI/Login.lua:12: ...").
struct ModuleSource {
  std::string bytes;
  std::string chunk_name;
};

/// Memory and reference figures, for diagnostics and tests.
struct Stats {
  std::size_t bytes_in_use = 0;
  /// Registry references held through Ref (and so by callbacks); 0 when no C++ holds a Lua value.
  std::size_t live_refs = 0;
  /// References released on other threads, waiting for the next Step.
  std::size_t queued_releases = 0;
  /// Bytes of freed large blocks the allocator keeps for reuse (torvo/lua/allocator.h).
  std::size_t kept_bytes = 0;
};

/// One Lua VM with the standard libraries, the `Native` table and the module searcher. Its memory
/// comes from an Allocator (torvo/lua/allocator.h), which keeps a few freed large blocks for reuse.
/// Not copyable; destroying it closes the VM (finalizers run) and turns every Ref and callback
/// made from it into a no-op.
class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  /// The raw VM, for code that speaks the Lua C API; owned by this State.
  lua_State* get() const { return L_; }
  /// The State behind a raw VM (or one of its coroutines); the VM must be one made by State.
  static State& From(lua_State* L);

  /// Loads `bytes` under `chunk_name` and runs it, optionally with `env` as its _ENV, and
  /// returns its results. A name without a leading '@' or '=' is shown as given ("Launch:3:").
  /// Throws Error for syntax and run-time errors.
  std::vector<Ref> Run(std::string_view bytes, std::string_view chunk_name,
                       const Ref* env = nullptr);
  /// Like Run, converting the first result.
  template <class R>
  R Eval(std::string_view bytes, std::string_view chunk_name = "eval", const Ref* env = nullptr);

  /// A global by name (a nil Ref when absent); a dotted name walks tables ("Native.Torvo.Time").
  Ref Global(std::string_view name);
  /// Assigns with metamethods; throws Error when the globals' __newindex raises.
  template <class T>
  void SetGlobal(std::string_view name, const T& value);
  Ref NewTable();
  /// A fresh table whose metatable sends missing names to the globals: an environment table
  /// for Run whose own assignments stay in it.
  Ref NewEnvironment();

  /// `require` consults loaders in the order added, after built-in modules and before the
  /// standard file searchers. A loader that throws makes `require` fail with its message. The
  /// module's chunk is named after it, so its errors read "UI.Login:12: ...".
  void AddModuleLoader(ModuleLoader loader);
  /// A loader over a folder of source files, for development: module "UI/Login" (or "UI.Login")
  /// is the file "UI/Login.lua" below `folder` (or "UI/Login" with any other extension), named by
  /// its path so that errors show the file and line. A name that would leave the folder ("..", a
  /// leading '/') is never looked up there. Consulted in order with AddModuleLoader's loaders.
  void AddModuleFolder(std::filesystem::path folder);
  /// The source file that AddModuleFolder's folders give for a module, or empty.
  std::filesystem::path ModuleFile(std::string_view name) const;
  /// Loads a module again that `require` has loaded: drops it from package.loaded, requires it
  /// afresh and, when the new module is a table with a function `OnReload`, calls it. Returns
  /// false (and does nothing) for a module not loaded before. Throws Error when the new code
  /// fails to load or run; the old module then stays in package.loaded.
  bool ReloadModule(std::string_view name);
  /// A module that `require(name)` opens on first use (package.preload).
  void AddBuiltinModule(const char* name, lua_CFunction open);

  /// Per-frame housekeeping: releases queued references, then an incremental GC step of about
  /// `step_kb` kilobytes (0: one basic step); gives the large blocks the VM's allocator keeps back
  /// to the system once they have been idle for a while (torvo/lua/allocator.h).
  void Step(int step_kb = 0);
  /// A full collection, after which the allocator's kept large blocks go back to the system.
  void CollectGarbage();
  Stats stats() const;

  /// For the binding layer.
  detail::Registry& registry();

 private:
  friend class Ref;
  std::shared_ptr<detail::Core> core_;
  Allocator allocator_;  // outlives the VM: it frees the last blocks when the VM closes
  lua_State* L_;
};

/// A handle to one Lua value, kept alive by a registry reference. Copies share the value (each
/// holds its own reference). Usable on the State's thread; may be destroyed on any thread.
/// Once the State is gone every operation is a no-op (Get/Call return empty values).
class Ref {
 public:
  Ref() = default;
  ~Ref();
  Ref(const Ref& other);
  Ref& operator=(const Ref& other);
  Ref(Ref&& other) noexcept;
  Ref& operator=(Ref&& other) noexcept;

  /// A reference to the value at `index` of L's stack (which is left unchanged).
  static Ref FromStack(lua_State* L, int index);

  /// False for a default Ref, a nil value, or when the State is gone.
  bool valid() const;
  explicit operator bool() const { return valid(); }
  /// LUA_TNIL, LUA_TTABLE, ... (LUA_TNONE when the State is gone).
  int type() const;
  bool is_function() const { return type() == LUA_TFUNCTION; }
  bool is_table() const { return type() == LUA_TTABLE; }
  /// True while the State that made this reference lives.
  bool alive() const;
  /// The thread that may use the value.
  std::thread::id owner_thread() const;

  /// The value converted to T; throws Error when it does not convert.
  template <class T>
  T As() const;
  /// t[key] with metamethods (so an environment table sees the globals); nil Ref when absent.
  template <class K>
  Ref operator[](const K& key) const;
  template <class T, class K>
  T Get(const K& key) const {
    return (*this)[key].template As<T>();
  }
  /// t[key] = value, with metamethods.
  template <class K, class V>
  void Set(const K& key, const V& value) const;
  /// The raw length (#t without __len) of a table or string; 0 for other values.
  std::size_t Length() const;
  /// Calls fn(key, value) for every entry of a table, in lua_next order, without metamethods.
  /// fn must not add keys to the table.
  void ForEach(const std::function<void(const Ref& key, const Ref& value)>& fn) const;
  /// Calls the value with the arguments; R is void, a convertible type, Ref, or
  /// std::vector<Ref> for all results. Throws Error on a Lua error (with traceback): code that
  /// calls a script's function from a frame, an event or a completion runs it inside Guard.
  /// After the State is gone it does nothing and returns R{}.
  template <class R = void, class... A>
  R Call(const A&... args) const;

  /// Pushes the value (nil when empty) onto L, which must be the State's VM or a coroutine;
  /// nil onto the VM of another State.
  void Push(lua_State* L) const;
  /// True while the State lives and L is its VM or one of its coroutines (L must be a VM made
  /// by some State).
  bool BelongsTo(lua_State* L) const;

 private:
  friend class State;
  std::shared_ptr<detail::Core> core_;
  int ref_ = LUA_NOREF;
};

/// Value conversion between C++ and Lua. Specialise it for your own types with
///   static void Push(lua_State*, const T&);
///   static T Get(lua_State*, int index);    // throws lua::TypeError(index, "what") on mismatch
///   static bool Is(lua_State*, int index);  // for choosing among overloads
/// The unspecialised template handles classes bound with ClassBinder.
/// Built in: bool, every integer type (range-checked; int64 exact), float, double,
/// std::string / std::string_view / const char* (bytes, embedded zeros kept),
/// std::vector<std::uint8_t> and std::span<const std::uint8_t> (byte arrays as Lua strings),
/// enums (as integers), std::optional<T> (nil), std::vector<T> (array tables), std::map<K, V>
/// (tables), Ref (any value, e.g. a table as a result),
/// std::function<R(A...)> (Lua functions as callbacks, guarded: a Lua error is logged and the
/// call returns R{}; nil gives an empty function, which callers skip),
/// std::shared_ptr<T>, T*, T& of bound classes (engine objects and plain classes),
/// lua::Mask (a 32-bit layer or area mask, signed or unsigned, see convert.h).
template <class T, class Enable = void>
struct Convert;

/// Thrown by Convert::Get; the binding layer turns it into "bad argument #n to 'op' (...)".
struct TypeError {
  int index;
  const char* expected;  // "number", "string", a class name
  std::string reason;    // when set, replaces "<expected> expected, got <type>"
};

}  // namespace torvo::lua

#include "torvo/lua/detail/convert.h"
#include "torvo/lua/detail/binder.h"
#include "torvo/lua/detail/ref_impl.h"

namespace torvo::lua {

// --- ClassBinder -----------------------------------------------------------------------------
// Registers (or extends) the class T under Native.<path> ("ClientSocket",
// "Pellwyn.UI.PellButton", "Torvo.SceneObject"). Every call returns *this:
//   StaticFunction(name, f)         f: free function, static member or lambda
//   Function(name, f)               f: member function, or a callable whose first parameter is
//                                   T& / T* / shared_ptr<T> (extension style)
//   Property(name, get[, set])      get: `R (T::*)() const` or callable(T&); set likewise
//   Field(name, &T::member)         read and write
//   StaticProperty(name, get[, set]) / StaticField(name, &variable)
//   Enum(name, {{"A", 0}, ...})     Native.<path>.<name> as a table of integers
//   Constructor(factory)            Native.<path>.New(...) and Native.<path>(...); the factory
//                                   returns T (a value userdata) or shared_ptr<T>
//   Meta(name, f)                   a metamethod ("__add", "__eq", "__tostring", ...)
//   Base<B>()                       B (bound before) supplies operations, properties and the
//                                   conversion to B; call it before adding T's own members
// Registering a name twice with Function / StaticFunction makes an overload set: a call picks
// the first overload, in registration order, whose parameter count equals the number of Lua
// arguments and whose arguments all convert.
template <class T>
class ClassBinder {
 public:
  ClassBinder(State& state, std::string_view path);

  template <class F>
  ClassBinder& StaticFunction(const char* name, F f);
  template <class F>
  ClassBinder& Function(const char* name, F f);
  template <class G>
  ClassBinder& Property(const char* name, G get);
  template <class G, class S>
  ClassBinder& Property(const char* name, G get, S set);
  template <class M>
  ClassBinder& Field(const char* name, M T::*member);
  template <class G>
  ClassBinder& StaticProperty(const char* name, G get);
  template <class G, class S>
  ClassBinder& StaticProperty(const char* name, G get, S set);
  template <class V>
  ClassBinder& StaticField(const char* name, V* variable);
  /// A static field whose storage `accessor` returns, asked again on every read and write (for
  /// state that is made and released while the binding lives).
  template <class V>
  ClassBinder& StaticField(const char* name, V& (*accessor)());
  ClassBinder& Enum(const char* name, std::initializer_list<std::pair<const char*, lua_Integer>> values);
  template <class F>
  ClassBinder& Constructor(F factory);
  template <class F>
  ClassBinder& Meta(const char* name, F f);
  template <class B>
  ClassBinder& Base();

 private:
  State& state_;
  detail::ClassInfo* info_;
};

/// Native.<path> as a table of integers, for enumerations that live outside a class.
void BindEnum(State& state, std::string_view path,
              std::initializer_list<std::pair<const char*, lua_Integer>> values);

/// The names that Native.<path> offers the scripts, for checking a binding against its contract
/// (tests, tools): `found` is false when nothing is there. For a bound class: its instances'
/// operations (own and inherited), readable and writable properties and fields, and the names
/// its class table answers (static operations, New, enumeration values, static properties);
/// for a plain table (an enumeration) only the latter.
struct ClassMembers {
  bool found = false;
  std::vector<std::string> operations, readable, writable, statics, writable_statics;
  std::vector<std::string> bases;  ///< the bound classes it derives from, by path
};
ClassMembers MembersOf(State& state, std::string_view path);
/// The path under Native of every class bound into `state`, sorted (for reference documents).
std::vector<std::string> BoundClasses(State& state);

/// Pushes a bound object or value; shorthand for Convert<T>::Push.
template <class T>
void Push(lua_State* L, const T& value) {
  Convert<T>::Push(L, value);
}

/// Makes the bound component type T reachable by name from scripts: obj:GetComponent("Name"),
/// obj:GetComponent(Native.ns.Name) and obj:AddComponent(...) (when T is default-constructible).
/// Both the full path and its last part are names. Bind T (with Base<Component>) first.
template <class T>
void RegisterComponent(State& state) {
  detail::Registry::ComponentType type;
  type.get = [](SceneObject& o) -> std::shared_ptr<Component> { return o.GetComponent<T>(); };
  type.is = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  if constexpr (std::is_default_constructible_v<T>)
    type.add = [](SceneObject& o) -> std::shared_ptr<Component> { return o.AddComponent<T>(); };
  detail::AddComponentType(state.get(), detail::RequireClass<T>(state.get()), std::move(type));
}

// --- BindCore ---------------------------------------------------------------------------------
/// Binds the engine types the scripts use directly, under Native.Torvo: IsNull, Object,
/// SceneObject, Component, Transform, Asset, Vector2/3/4, Quaternion, Color (value userdata with
/// fields and operators), Keyframe, AnimationCurve, GradientColorKey, GradientAlphaKey, Gradient
/// (values), the enumerations WrapMode and GradientMode, AnimationClip, AnimationEvent,
/// AnimationState, the Animation component's operations, AnimationWrapMode and PlayMode, Time
/// (timeSinceLevelLoad among its values), Layers (LayerToName, NameToLayer, Collide, CollisionMask), Application, Preferences
/// and Log; Object.FindObjectsOfType(type[, includeInactive]) and
/// SceneObject.FindGameObjectsWithTag(tag) search every scene; then every registered component
/// type (BindComponents). Time, Layers, Application and Preferences read the live World
/// (World::Current) at each call.
void BindCore(State& state);

/// Makes a class for every component type registered so far (torvo/assets/component_registry.h)
/// from its description: Native.<script path> with each field as a read-write property (values
/// as the field kind says: vectors and colours as their value classes, assets and objects by
/// identity, a field holding a component as that component, arrays as tables), the members of
/// Torvo.Component, and obj:GetComponent / obj:AddComponent by its name. A class already bound
/// with ClassBinder for the same C++ type gains the fields; a ClassBinder used later extends the
/// generated class (operations and events the description cannot give). Idempotent: call it
/// again after registering more types. Needs BindCore's classes (BindCore calls it).
void BindComponents(State& state);

}  // namespace torvo::lua

#include "torvo/lua/detail/binder_impl.h"

namespace torvo::lua {
template <class R>
R State::Eval(std::string_view bytes, std::string_view chunk_name, const Ref* env) {
  auto results = Run(bytes, chunk_name, env);
  if (results.empty()) return Ref().As<R>();
  return results.front().As<R>();
}
template <class T>
void State::SetGlobal(std::string_view name, const T& value) {
  // Through a protected call: the globals may have a __newindex that raises (strict globals).
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const Ref globals = Ref::FromStack(L_, -1);
  lua_pop(L_, 1);
  globals.Set(name, value);
}
}  // namespace torvo::lua
