#pragma once
// SmoothYMove and SmoothYRotate: an effect bobs up and down, or turns about its Y axis, along a
// curve of its own time. Main thread.

#include <memory>

#include "torvo/anim/curve.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"

class SmoothYMove final : public torvo::Component {
 public:
  const char* type_name() const override { return "SmoothYMove"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Units of Y added to the start position at the effect's time.
  torvo::AnimationCurve Curve;
  /// How fast the effect's time runs against game time.
  float ScaleTime = 1.0f;
  float _time = 0.0f;
  torvo::Vec3 _basePosition{0.0f};

  /// Remembers the local position.
  void OnStart() override;
  void OnUpdate() override;
};

class SmoothYRotate final : public torvo::Component {
 public:
  const char* type_name() const override { return "SmoothYRotate"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Turns (1 = 360 degrees) about Y added to the start angle at the effect's time.
  torvo::AnimationCurve Curve;
  float ScaleTime = 1.0f;
  float _time = 0.0f;
  /// The start's local Euler angles (degrees) and their Y.
  torvo::Vec3 _baseEulerAngles{0.0f};
  float baseRoatateY = 0.0f;

  /// Remembers the local Euler angles.
  void OnStart() override;
  void OnUpdate() override;
};
