#pragma once
// The guard for calls from C++ into Lua code: a script's error must never end the process.
//
// Every Lua function that becomes a C++ callable (a std::function made by the binding layer:
// tween, button, slider and UI events, frame timers, socket events, web and bundle completions)
// runs inside Guard, as do the Lua host's per-frame entry points. A Lua error raised there is
// written once to the engine log at the exception level, as the message and its traceback
// ("UI.Login:12: boom\nstack traceback:\n\t..."), and the caller goes on: a callback that
// returns a value gives the value's default (0, false, "", nil).
//
// Thread: the Lua State's thread, like every Lua call.

#include <exception>
#include <utility>

namespace torvo::lua {

/// The log line of a failed call into Lua, as Guard writes it; also for code that catches the
/// error of a chunk it runs itself, so that both read alike. A Lua error gives its message and
/// traceback, any other exception its what().
void LogLuaError(const std::exception& e) noexcept;

namespace detail {
void LogUnknownFailure() noexcept;
}  // namespace detail

/// Runs `call()`; an exception escaping it is logged once (see above) and goes no further.
/// True when the call finished normally.
template <class F>
bool Guard(F&& call) noexcept {
  try {
    std::forward<F>(call)();
    return true;
  } catch (const std::exception& e) {
    LogLuaError(e);
  } catch (...) {
    detail::LogUnknownFailure();
  }
  return false;
}

}  // namespace torvo::lua
