#pragma once
// Implementation detail of torvo/lua/lua.h: Ref's templates and C++ callables pushed to Lua.

namespace torvo::lua {
namespace detail {
/// The message handler used for every protected call: adds the traceback.
int MessageHandler(lua_State* L);
/// Pops the error object a failed protected call left at the top and turns it into an Error.
Error PopError(lua_State* L);
[[noreturn]] void ThrowResultError(lua_State* L, const TypeError& e);
int IndexProtected(lua_State* L);
int NewIndexProtected(lua_State* L);

// Arguments going to Lua: engine objects and non-const references by identity, the rest copied.
template <class A>
void PushArg(lua_State* L, const A& value) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_array_v<T>) {
    Convert<const char*>::Push(L, value);
  } else if constexpr (IsBoundClass<T>::value && kIsEngineObject<T>) {
    PushPointer(L, &value);
  } else {
    Convert<T>::Push(L, value);
  }
}

template <class R>
R TakeResult(lua_State* L, int first) {
  if constexpr (std::is_same_v<R, std::vector<Ref>>) {
    std::vector<Ref> out;
    for (int i = first, top = lua_gettop(L); i <= top; ++i) out.push_back(Ref::FromStack(L, i));
    return out;
  } else {
    try {
      return Convert<R>::Get(L, first);
    } catch (const TypeError& e) {
      ThrowResultError(L, e);
    }
  }
}

template <class R, class... A>
int PushStdFunction(lua_State* L, const std::function<R(A...)>& f) {
  using Fn = std::function<R(A...)>;
  struct Op final : InvokerBase {
    int Invoke(lua_State*) override { return -1; }
    bool Matches(lua_State*, int) const override { return false; }
  };
  static constexpr auto call = [](lua_State* L) -> int {
    auto* fn = static_cast<Fn*>(lua_touserdata(L, lua_upvalueindex(1)));
    Op op;
    op.name = "function";
    return CallWith(L, *fn, op);
  };
  // `op` above is gone before lua_error unwinds.
  static constexpr auto thunk = [](lua_State* L) -> int {
    const int n = call(L);
    if (n < 0) [[unlikely]]
      return lua_error(L);
    return n;
  };
  static constexpr auto gc = [](lua_State* L) -> int {
    static_cast<Fn*>(lua_touserdata(L, 1))->~Fn();
    return 0;
  };
  new (lua_newuserdatauv(L, sizeof(Fn), 0)) Fn(f);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, +gc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, +thunk, 1);
  return 1;
}
}  // namespace detail

template <class T>
T Ref::As() const {
  if (!alive()) {
    if constexpr (std::is_default_constructible_v<T>) return T{};
    else throw Error("Lua value of a closed state", "");
  }
  lua_State* L = core_->L;
  detail::TopRestore restore{L, lua_gettop(L)};
  Push(L);
  return detail::TakeResult<T>(L, lua_gettop(L));
}

template <class K>
Ref Ref::operator[](const K& key) const {
  if (!alive()) return {};
  lua_State* L = core_->L;
  detail::TopRestore restore{L, lua_gettop(L)};
  lua_pushcfunction(L, detail::MessageHandler);
  const int handler = lua_gettop(L);
  lua_pushcfunction(L, detail::IndexProtected);
  Push(L);
  detail::PushArg(L, key);
  if (lua_pcall(L, 2, 1, handler) != LUA_OK) throw detail::PopError(L);
  return FromStack(L, -1);
}

template <class K, class V>
void Ref::Set(const K& key, const V& value) const {
  if (!alive()) return;
  lua_State* L = core_->L;
  detail::TopRestore restore{L, lua_gettop(L)};
  lua_pushcfunction(L, detail::MessageHandler);
  const int handler = lua_gettop(L);
  lua_pushcfunction(L, detail::NewIndexProtected);
  Push(L);
  detail::PushArg(L, key);
  detail::PushArg(L, value);
  if (lua_pcall(L, 3, 0, handler) != LUA_OK) throw detail::PopError(L);
}

template <class R, class... A>
R Ref::Call(const A&... args) const {
  // The thread check comes first: the alive flag may only be read on the State's thread.
  if (!core_ || !detail::CheckOwnerThread(*this) || !alive()) {
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  lua_State* L = core_->L;
  detail::TopRestore restore{L, lua_gettop(L)};
  if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 3)) throw Error("Lua stack overflow", "");
  lua_pushcfunction(L, detail::MessageHandler);
  const int handler = lua_gettop(L);
  Push(L);
  (detail::PushArg(L, args), ...);
  constexpr int want = std::is_void_v<R> ? 0 : std::is_same_v<R, std::vector<Ref>> ? LUA_MULTRET : 1;
  if (lua_pcall(L, static_cast<int>(sizeof...(A)), want, handler) != LUA_OK) throw detail::PopError(L);
  if constexpr (!std::is_void_v<R>) return detail::TakeResult<R>(L, handler + 1);
}

}  // namespace torvo::lua
