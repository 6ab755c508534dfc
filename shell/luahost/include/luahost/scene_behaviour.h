#pragma once
// SceneBehaviour: tells the scripts that a scene has started. Before its first frame it calls
// the function "SceneStart" of the Lua host's script environment (no arguments, under the
// callback guard; logged when the host or the function is missing) and then removes itself
// from its object. Main thread.

#include "torvo/core/component.h"

class SceneBehaviour final : public torvo::Component {
 public:
  const char* type_name() const override { return "SceneBehaviour"; }
  void OnStart() override;

  /// Describes SceneBehaviour in torvo::ComponentRegistry (scene documents, copies, scripts as
  /// Native.SceneBehaviour). Idempotent; main thread, at start-up.
  static void Register();
};
