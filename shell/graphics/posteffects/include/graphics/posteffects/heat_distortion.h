#pragma once
// HeatDistortion: heat haze over a fire or a hot surface. On an object whose renderer carries a
// heat-haze material (shader "Vantrel/Effect/Heat Distortion", which bends the scene copy
// "_SceneTex" behind it). Main thread only.

#include <memory>

#include "torvo/core/component.h"

class HeatDistortion final : public torvo::Component {
 public:
  const char* type_name() const override { return "HeatDistortion"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// A user of the scene copy while its renderer is visible to some camera; switched off or
  /// destroyed, it gives the copy up at once.
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
  void OnDisable() override;
};
