#pragma once
// A component that turns its object a fixed angle each frame, so a static scene's frames differ.

#include "torvo/core/component.h"
#include "torvo/core/math.h"

class Spin final : public torvo::Component {
 public:
  const char* type_name() const override { return "Spin"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }
  /// Euler degrees about the local axes, per frame (not per second: a run's frames are the same
  /// whether it is paced or uncapped).
  torvo::Vec3 degrees_per_frame{0.0f, 1.0f, 0.0f};

  void OnUpdate() override;
};
