#pragma once
// WaterQuality: the water's feature level (set by the quality tiers) and the registry of the
// water objects it applies to. Process-wide (an entry of ShellServices); main thread only.

#include <memory>
#include <vector>

#include "graphics/quality/feature_quality.h"

namespace Vantrel::Water {

class Water;

class WaterQuality {
 public:
  using Quality = Vantrel::WaterQuality::Quality;
  /// The level the quality tiers hold (initially High).
  static Quality QualityLevel();
  /// A different value is stored and applied to every registered water; the same value does
  /// nothing.
  static void SetQualityLevel(Quality level);
  /// Applies the current level to `water` (Low or High mode, then its keywords) and appends it;
  /// one already registered is left alone.
  static void RegisterWaterObject(const std::shared_ptr<Water>& water);
  /// Removes it if registered.
  static void UnregisterWaterObject(const Water* water);
  /// The registered water objects still alive, in registration order.
  static std::vector<std::shared_ptr<Water>> Registered();
};

}  // namespace Vantrel::Water
