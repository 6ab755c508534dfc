#pragma once
// The environment part's process-wide state: one entry of ShellServices.

#include <vector>

#include "graphics/environment/water.h"
#include "torvo/core/handle.h"

namespace Vantrel::Water::detail {

struct WaterState {
  /// Registered water objects (WaterQuality).
  std::vector<torvo::Handle<Water>> waterObjects;
  /// Set while a water object renders its reflection, so that water a reflection camera sees
  /// renders none of its own.
  bool insideWater = false;
  /// The under-water state of the last UnderWater evaluated.
  bool isUnderWater = false;

  static WaterState& Get();
};

}  // namespace Vantrel::Water::detail
