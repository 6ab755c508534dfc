#pragma once
// GraphicsManager: world state that several rendering features share (the player character's
// position and swimming flag), and the per-frame drive of the timed radial blur. Main thread.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

class GraphicsManager final : public torvo::Component {
 public:
  const char* type_name() const override { return "GraphicsManager"; }

  /// The component Init attached; null when none was attached or it was destroyed.
  static std::shared_ptr<GraphicsManager> Instance();
  /// Without an instance: attaches one to the scene object "TotalManager" if it exists (the
  /// Lua host's object); otherwise nothing, and a later call may succeed.
  static void Init();

  /// Initially zero. Writing also sets the global shader vector "_WavePos" to (x, y, z, 0).
  static torvo::Vec3 RolePosition();
  static void SetRolePosition(const torvo::Vec3& position);
  /// A plain flag, initially true.
  static bool IsSwimming();
  static void SetIsSwimming(bool swimming);

  /// Drives the post-effect manager's radial blur (QualityLinks::handle_radial_blur).
  void OnUpdate() override;
};
