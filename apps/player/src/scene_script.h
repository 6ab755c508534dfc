#pragma once
// A component that runs a Lua script with a scene file, so a scene can drive itself (a camera
// tour, quality switches) without a game package. The script sees the whole Native binding; its
// global function Update(frame) is called once per frame, frame counting from 1. Main thread.

#include <memory>

#include "torvo/assets/asset.h"
#include "torvo/core/component.h"
#include "torvo/lua/lua.h"

class SceneScript final : public torvo::Component {
 public:
  const char* type_name() const override { return "SceneScript"; }

  /// The Lua source; a text asset found beside the scene file ({"asset": "tour"} for tour.lua).
  std::shared_ptr<torvo::TextAsset> script;

  /// Makes the VM and runs the script; an error in it is logged once and the scene runs on.
  void OnStart() override;
  /// Calls Update(frame) inside the callback guard.
  void OnUpdate() override;

 private:
  std::unique_ptr<torvo::lua::State> lua_;
  long frame_ = 0;
};
