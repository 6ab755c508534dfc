#pragma once
// LuaHostLinks: what the Lua host reaches in the layer above it. The script-facing classes of
// every shell part are bound by the binding layer, which sits on top of all of them; the boot
// hands its binder in (an entry of ShellServices) before the host is made. Without it the VM
// offers the engine types only. Main thread only.

#include <functional>

namespace torvo::lua {
class State;
}

struct LuaHostLinks {
  /// Binds the shell's classes under Native into a new VM; called once per VM, before any script.
  std::function<void(torvo::lua::State&)> bind;
};
