/*
 * Turns C++ callables, members and variables into operations of a Lua class. Constructing a
 * ClassBinder finds or creates the ClassInfo for T, and the binding methods then fill it in.
 * Callables go through detail::Bind, which wraps them in an Invoker owned by the State's registry
 * and files them under a Slot. Fields and static variables are first reduced to getter and setter
 * lambdas, so they share that path; enums and base classes bypass it.
 */
#pragma once
// Implementation detail of torvo/lua/lua.h: ClassBinder's templates.

namespace torvo::lua {
namespace detail {
enum class Slot { kMethod, kStatic, kMeta, kGetter, kSetter, kStaticGetter, kStaticSetter };
ClassInfo* CreateClass(lua_State* L, std::string_view path, const void* key);
/// Makes Native.<path> name the class table of `info` too (a class generated from a component
/// description under one path and extended by a ClassBinder under another).
void AliasClass(lua_State* L, const ClassInfo* info, std::string_view path);
void AddOperation(lua_State* L, ClassInfo* info, Slot slot, const char* name, InvokerBase* inv,
                  lua_CFunction thunk);
void AddEnum(lua_State* L, int table_ref, const char* name,
             std::initializer_list<std::pair<const char*, lua_Integer>> values);
void InheritMembers(lua_State* L, ClassInfo* derived, ClassInfo* base);

// The invoker and thunk must stay paired: the thunk casts its upvalue to Invoker<F> for exactly
// this F.
template <class F>
void Bind(State& state, ClassInfo* info, Slot slot, const char* name, F f) {
  lua_State* L = state.get();
  StackCheck check(L);
  // These slots receive the object as argument 1, which error messages leave out of their
  // numbering. Metamethods are not among them, so their operands are all counted.
  const bool method = slot == Slot::kMethod || slot == Slot::kGetter || slot == Slot::kSetter;
  lua_CFunction thunk = nullptr;
  InvokerBase* inv = MakeInvoker(L, std::move(f), name, method, &thunk);
  AddOperation(L, info, slot, name, inv, thunk);
}
}  // namespace detail

template <class T>
ClassBinder<T>::ClassBinder(State& state, std::string_view path) : state_(state) {
  lua_State* L = state.get();
  info_ = detail::FindClass(L, detail::TypeKey<T>());
  // A second binder for the same T extends the existing class; a different path only becomes
  // another name for it. The conversion setup below is skipped.
  if (info_) {
    if (info_->name != path) detail::AliasClass(L, info_, path);
    return;
  }
  info_ = detail::CreateClass(L, path, detail::TypeKey<T>());
  if constexpr (detail::kIsEngineObject<T>) {
    // The void* must become a T* first, since the Object part may sit at another address inside T.
    // The way back yields null when the object is not a T.
    info_->to_object = [](void* p) -> Object* { return static_cast<T*>(p); };
    info_->from_object = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
    detail::CoreOf(L).registry.by_dynamic_type[std::type_index(typeid(T))] = info_;
  } else if constexpr (std::is_copy_constructible_v<T>) {
    static_assert(alignof(T) <= alignof(double), "Lua aligns userdata to 8 bytes");
    info_->value_size = sizeof(T);
    // The value lives inside the userdata's own memory, so only its destructor runs and nothing is
    // deleted.
    info_->destroy_value = [](void* p) { static_cast<T*>(p)->~T(); };
    // Rounds the Box size up to T's alignment: a 20-byte Box and alignment 8 give (20 + 7) / 8 * 8
    // = 24.
    info_->value_offset = (sizeof(detail::Box) + alignof(T) - 1) / alignof(T) * alignof(T);
  }
}

template <class T>
template <class F>
ClassBinder<T>& ClassBinder<T>::StaticFunction(const char* name, F f) {
  detail::Bind(state_, info_, detail::Slot::kStatic, name, std::move(f));
  return *this;
}

template <class T>
template <class F>
ClassBinder<T>& ClassBinder<T>::Function(const char* name, F f) {
  detail::Bind(state_, info_, detail::Slot::kMethod, name, std::move(f));
  return *this;
}

template <class T>
template <class G>
ClassBinder<T>& ClassBinder<T>::Property(const char* name, G get) {
  detail::Bind(state_, info_, detail::Slot::kGetter, name, std::move(get));
  return *this;
}

template <class T>
template <class G, class S>
ClassBinder<T>& ClassBinder<T>::Property(const char* name, G get, S set) {
  detail::Bind(state_, info_, detail::Slot::kGetter, name, std::move(get));
  detail::Bind(state_, info_, detail::Slot::kSetter, name, std::move(set));
  return *this;
}

// The getter returns a const reference, so a member of a bound value class reaches Lua as a copy:
// changing that copy leaves the object alone until the script assigns it back.
template <class T>
template <class M>
ClassBinder<T>& ClassBinder<T>::Field(const char* name, M T::*member) {
  return Property(
      name, [member](const T& self) -> const M& { return self.*member; },
      [member](T& self, M value) { self.*member = std::move(value); });
}

template <class T>
template <class G>
ClassBinder<T>& ClassBinder<T>::StaticProperty(const char* name, G get) {
  detail::Bind(state_, info_, detail::Slot::kStaticGetter, name, std::move(get));
  return *this;
}

template <class T>
template <class G, class S>
ClassBinder<T>& ClassBinder<T>::StaticProperty(const char* name, G get, S set) {
  detail::Bind(state_, info_, detail::Slot::kStaticGetter, name, std::move(get));
  detail::Bind(state_, info_, detail::Slot::kStaticSetter, name, std::move(set));
  return *this;
}

// Both lambdas keep the raw pointer, so the variable must outlive the binding.
template <class T>
template <class V>
ClassBinder<T>& ClassBinder<T>::StaticField(const char* name, V* variable) {
  return StaticProperty(
      name, [variable]() -> const V& { return *variable; },
      [variable](V value) { *variable = std::move(value); });
}

// The accessor runs on each read and write, not while binding.
template <class T>
template <class V>
ClassBinder<T>& ClassBinder<T>::StaticField(const char* name, V& (*accessor)()) {
  return StaticProperty(
      name, [accessor]() -> const V& { return accessor(); },
      [accessor](V value) { accessor() = std::move(value); });
}

template <class T>
ClassBinder<T>& ClassBinder<T>::Enum(
    const char* name, std::initializer_list<std::pair<const char*, lua_Integer>> values) {
  detail::AddEnum(state_.get(), info_->klass, name, values);
  return *this;
}

template <class T>
template <class F>
ClassBinder<T>& ClassBinder<T>::Constructor(F factory) {
  return StaticFunction("New", std::move(factory));
}

template <class T>
template <class F>
ClassBinder<T>& ClassBinder<T>::Meta(const char* name, F f) {
  detail::Bind(state_, info_, detail::Slot::kMeta, name, std::move(f));
  return *this;
}

template <class T>
template <class B>
ClassBinder<T>& ClassBinder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  lua_State* L = state_.get();
  // Throws when B is not bound yet, so bind base classes first.
  detail::ClassInfo* base = detail::RequireClass<B>(L);
  // Going through T* applies the offset of B within T, which a bare void* cast would lose; CastTo
  // follows these links.
  info_->bases.push_back({base, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }});
  detail::InheritMembers(L, info_, base);
  return *this;
}

}  // namespace torvo::lua
