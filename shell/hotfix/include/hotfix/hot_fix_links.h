#pragma once
// HotFixLinks: what the hot update reaches in the parts above it. The boot fills it (an entry of
// ShellServices) before the launch runs; without it the update ends without a next stage and the
// update window's buttons do nothing. Main thread only.

#include <functional>

namespace torvo {
class SceneObject;
}

struct HotFixLinks {
  /// The stage after the hot update: starts the Lua host. Called once the resources are current.
  std::function<void()> startLuaHost;
  /// Makes the component types of the window's template known (the game's buttons, whose part
  /// sits beside the Lua host). Called before the template is first made.
  std::function<void()> registerWindowComponents;
  /// Adds `handler` to the clicks of the game's button on `button` (the handler gets the button's
  /// object); false when the object has no such button.
  std::function<bool(torvo::SceneObject& button, std::function<void(torvo::SceneObject*)> handler)> onButtonClick;
};
