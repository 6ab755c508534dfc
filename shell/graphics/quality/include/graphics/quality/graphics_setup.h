#pragma once
// The one user-facing quality setting and the detail tier it drives. The chain is one-way:
// GraphicsSetup (what the scripts write) -> GraphicsDetails -> the feature holders
// (feature_quality.h), the projected shadow's size and the DBOPMgr registry (dbop.h).
// Process-wide state (entries of ShellServices); main thread only.

#include <memory>

#include "torvo/render/camera.h"

namespace Vantrel {

class GraphicsSetup {
 public:
  static constexpr int MaxQualityLevelCount = 4;
  /// The stored level, 0..3 (initially 3): one less than what the scripts wrote.
  static int QualityLevel();
  /// The scripts write 1..4: stores clamp(v - 1, 0, 3) and writes it to GraphicsDetails.
  static void SetQualityLevel(int v);
  /// Whether the free 3D view is on (initially true).
  static bool View3D();
  /// Stores the value and always re-runs the post-effect proxies' level handling.
  static void SetView3D(bool value);
  /// Applies every feature level of the current detail tier whether or not it changed (the
  /// keywords, the post-effect proxies, water, vegetation, the shadow size, the registry), so
  /// the first frame runs with the stored level switched on. Run at the scripts' start.
  static void PushStoredLevel();
};

class GraphicsDetails {
 public:
  enum class Quality { Lowest = 0, Low = 1, Medium = 2, High = 3 };
  static Quality QualityLevel();
  /// A different value is stored and OnChangeQualityLevel runs; the current value does nothing.
  static void SetQualityLevel(Quality level);
  /// The current level's row of the table: each feature holder set (changing only if its level
  /// differs), anisotropic filtering off, the shadow size pushed; then the registry
  /// re-evaluation. A level outside 0..3 sets nothing but still re-evaluates the registry.
  static void OnChangeQualityLevel();

  /// The camera last assigned; null when none or destroyed.
  static std::shared_ptr<torvo::Camera> CurrentCamera();
  /// The same camera again does nothing. Otherwise it is stored, and with the scene's fog on:
  /// without a skybox material the camera clears to a solid colour; a solid-colour camera
  /// takes the fog colour as background and, for linear fog only (where the end distance is
  /// where the fog is complete), a far clip no further than the fog's end.
  static void SetCurrentCamera(const std::shared_ptr<torvo::Camera>& camera);
};

}  // namespace Vantrel
