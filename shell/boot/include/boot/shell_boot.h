#pragma once
// ShellBoot: the one place that knows every part of the shell. It owns the boot sequence
// launch -> hot update -> Lua host: each part only declares what it needs from the parts above
// it (LaunchLinks, BundleLinks, HotFixLinks, LuaHostLinks), and Wire hands each its successor
// and its collaborators, in the parts' order, as entries of ShellServices. Nothing registers
// itself during static initialisation.
//
// Main thread only.

#include <memory>

namespace torvo {
class World;
}
class LaunchMono;

class ShellBoot {
 public:
  /// Stores the links of every part in the current ShellServices (again after a Release). Makes
  /// no service and no scene object.
  static void Wire();
  /// Wires, then starts the sequence: a new scene object "Launch" with the launcher in `world`.
  static std::shared_ptr<LaunchMono> Launch(torvo::World& world);
};
