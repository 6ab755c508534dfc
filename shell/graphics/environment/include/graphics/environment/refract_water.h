#pragma once
// RefractWater: any other refracting surface; a user of the scene copy while it is visible.
// Main thread only.

#include <memory>

#include "torvo/core/component.h"

namespace Vantrel {

class RefractWater final : public torvo::Component {
 public:
  const char* type_name() const override { return "RefractWater"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Uses the scene copy while visible; switched off or destroyed, gives it up at once.
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
  void OnDisable() override;
};

}  // namespace Vantrel
