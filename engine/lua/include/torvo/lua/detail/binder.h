#pragma once
// Implementation detail of torvo/lua/lua.h: calling C++ callables with Lua arguments.
//
// Sections: callable signatures · parameters (in, object references, out) · results ·
// the invoker and its lua_CFunction thunk.

#include <array>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace torvo::lua::detail {

// --- callable signatures ----------------------------------------------------------------------
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<const C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};
// Lambdas and function objects: the call operator's parameters, without the closure object.
template <class F>
struct LambdaSignature;
template <class R, class L, class... A>
struct LambdaSignature<R (L::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class L, class... A>
struct LambdaSignature<R (L::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class L, class... A>
struct LambdaSignature<R (L::*)(A...) const noexcept> : LambdaSignature<R (L::*)(A...) const> {};
template <class R, class L, class... A>
struct LambdaSignature<R (L::*)(A...) noexcept> : LambdaSignature<R (L::*)(A...)> {};
template <class F, class = void>
struct CallableSignature : Signature<F> {};
template <class F>
struct CallableSignature<F, std::void_t<decltype(&F::operator())>>
    : LambdaSignature<decltype(&F::operator())> {};

// A class bound with ClassBinder (handled by the primary Convert template).
template <class T, class = void>
struct IsBoundClass : std::false_type {};
template <class T>
struct IsBoundClass<T, std::void_t<decltype(Convert<T>::kObject)>> : std::true_type {};

// --- parameters -----------------------------------------------------------------------------------
template <class T>
constexpr bool kOutType = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>;

template <class P, class = void>
struct Param {  // by value: converted with Convert<decay P>
  using T = std::remove_cvref_t<P>;
  static constexpr int kLua = 1;
  static constexpr bool kOut = false;
  using Holder = T;
  static Holder Get(lua_State* L, int index) { return Convert<T>::Get(L, index); }
  static bool Is(lua_State* L, int index) { return Convert<T>::Is(L, index); }
  // The holder is used once: a by-value or rvalue parameter takes it over instead of a copy
  // (a string or a callback's registry reference is not duplicated per call).
  static P Pass(Holder& h) {
    if constexpr (std::is_reference_v<P> && !std::is_rvalue_reference_v<P>) return h;
    else return std::move(h);
  }
  static int PushOut(lua_State*, Holder&) { return 0; }
};

// T& / const T& of a bound class: the object itself, never a copy; a destroyed engine object
// or nil is an error.
template <class P>
struct Param<P, std::enable_if_t<std::is_lvalue_reference_v<P> &&
                                 IsBoundClass<std::remove_cvref_t<P>>::value>> {
  using T = std::remove_cvref_t<P>;
  static constexpr int kLua = 1;
  static constexpr bool kOut = false;
  using Holder = T*;
  static Holder Get(lua_State* L, int index) { return ObjectAt<T>(L, index, true); }
  static bool Is(lua_State* L, int index) { return IsObjectAt<T>(L, index); }
  static P Pass(Holder& h) { return *h; }
  static int PushOut(lua_State*, Holder&) { return 0; }
};

// T& of a number, bool, enum or string: an out parameter, returned as an extra result.
template <class P>
struct Param<P, std::enable_if_t<std::is_lvalue_reference_v<P> &&
                                 !std::is_const_v<std::remove_reference_t<P>> &&
                                 kOutType<std::remove_reference_t<P>>>> {
  using T = std::remove_reference_t<P>;
  static constexpr int kLua = 0;
  static constexpr bool kOut = true;
  using Holder = T;
  static Holder Get(lua_State*, int) { return T{}; }
  static bool Is(lua_State*, int) { return true; }
  static P Pass(Holder& h) { return h; }
  static int PushOut(lua_State* L, Holder& h) {
    Convert<T>::Push(L, h);
    return 1;
  }
};

// lua_State*: the VM itself, for operations that read the stack by hand; takes no argument.
template <>
struct Param<lua_State*> {
  static constexpr int kLua = 0;
  static constexpr bool kOut = false;
  using Holder = lua_State*;
  static Holder Get(lua_State* L, int) { return L; }
  static bool Is(lua_State*, int) { return true; }
  static lua_State* Pass(Holder& h) { return h; }
  static int PushOut(lua_State*, Holder&) { return 0; }
};

// Stack index of each parameter: out parameters take no Lua argument.
template <class... A>
constexpr std::array<int, sizeof...(A) + 1> LuaIndices() {
  std::array<int, sizeof...(A) + 1> out{};
  constexpr int counts[] = {Param<A>::kLua..., 0};
  int next = 1;
  for (std::size_t i = 0; i < sizeof...(A); ++i) {
    out[i] = next;
    next += counts[i];
  }
  out[sizeof...(A)] = next - 1;  // the Lua arity
  return out;
}

// --- results --------------------------------------------------------------------------------------
// Engine objects and non-const references travel by identity; everything else is copied.
template <class R>
void PushResult(lua_State* L, R&& value) {
  using T = std::remove_cvref_t<R>;
  if constexpr (IsBoundClass<T>::value &&
                (kIsEngineObject<T> || (std::is_lvalue_reference_v<R> &&
                                        !std::is_const_v<std::remove_reference_t<R>>))) {
    PushPointer(L, &value);
  } else {
    Convert<T>::Push(L, value);
  }
}

// --- invoking -------------------------------------------------------------------------------------
void PushArgError(lua_State* L, const InvokerBase& op, const TypeError& e);
void PushDestroyedError(lua_State* L, const InvokerBase& op, const DestroyedError& e);
void PushExceptionError(lua_State* L, const InvokerBase& op, const char* what);
void PushLuaError(lua_State* L, const Error& e);

template <class F, class R, class... A, std::size_t... I>
int CallUnpacked(lua_State* L, F& f, std::tuple<A...>*, std::index_sequence<I...>) {
  [[maybe_unused]] static constexpr auto kIdx = LuaIndices<A...>();
  std::tuple<typename Param<A>::Holder...> h{Param<A>::Get(L, kIdx[I])...};
  int n = 0;
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, Param<A>::Pass(std::get<I>(h))...);
  } else {
    PushResult<R>(L, std::invoke(f, Param<A>::Pass(std::get<I>(h))...));
    n = 1;
  }
  ((n += Param<A>::PushOut(L, std::get<I>(h))), ...);
  return n;
}

template <class F, class... A, std::size_t... I>
bool MatchesUnpacked([[maybe_unused]] lua_State* L, int nargs, std::tuple<A...>*,
                     std::index_sequence<I...>) {
  static constexpr auto kIdx = LuaIndices<A...>();
  if (nargs != kIdx[sizeof...(A)]) return false;
  return (... && Param<A>::Is(L, kIdx[I]));
}

/// Calls f with the Lua arguments; on any failure pushes the error message and returns -1,
/// so that the caller can raise it after every C++ object of the call is gone.
template <class F>
int CallWith(lua_State* L, F& f, const InvokerBase& op) {
  using S = CallableSignature<F>;
  using Args = typename S::Args;
  try {
    return CallUnpacked<F, typename S::Result>(L, f, static_cast<Args*>(nullptr),
                                               std::make_index_sequence<std::tuple_size_v<Args>>{});
  } catch (const TypeError& e) {
    PushArgError(L, op, e);
  } catch (const DestroyedError& e) {
    PushDestroyedError(L, op, e);
  } catch (const Error& e) {
    PushLuaError(L, e);
  } catch (const std::exception& e) {
    PushExceptionError(L, op, e.what());
  } catch (...) {
    PushExceptionError(L, op, "unknown C++ exception");
  }
  return -1;
}

template <class F>
struct Invoker final : InvokerBase {
  explicit Invoker(F fn) : f(std::move(fn)) {}
  int Invoke(lua_State* L) override { return CallWith(L, f, *this); }
  bool Matches(lua_State* L, int nargs) const override {
    using Args = typename CallableSignature<F>::Args;
    return MatchesUnpacked<F>(L, nargs, static_cast<Args*>(nullptr),
                              std::make_index_sequence<std::tuple_size_v<Args>>{});
  }
  // Upvalue 1 is the Invoker; nothing with a destructor is alive when lua_error runs.
  static int Thunk(lua_State* L) {
    auto* self = static_cast<Invoker*>(lua_touserdata(L, lua_upvalueindex(1)));
#ifndef NDEBUG
    const int top = lua_gettop(L);
#endif
    const int n = self->Invoker::Invoke(L);
    if (n < 0) [[unlikely]]
      return lua_error(L);
#ifndef NDEBUG
    assert(lua_gettop(L) == top + n && "bound call left the Lua stack unbalanced");
#endif
    return n;
  }
  F f;
};

/// Pushes a closure calling the registered invoker.
void PushInvoker(lua_State* L, InvokerBase* invoker, lua_CFunction thunk);

template <class F>
InvokerBase* MakeInvoker(lua_State* L, F f, std::string name, bool method, lua_CFunction* thunk) {
  auto inv = std::make_unique<Invoker<F>>(std::move(f));
  inv->name = std::move(name);
  inv->method = method;
  *thunk = &Invoker<F>::Thunk;
  InvokerBase* raw = inv.get();
  CoreOf(L).registry.invokers.push_back(std::move(inv));
  return raw;
}

}  // namespace torvo::lua::detail
