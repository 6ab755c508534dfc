#pragma once
// HeightFog: one per scene. While enabled, the global keyword "FOG_HEIGHT" and "_FogHeight" =
// (heightStart, 1 / heightRange, density, noise): shaders that honour it blend toward the scene's
// fog colour below heightStart, fully at heightStart - heightRange (times density), so the fog
// lies in valleys and leaves the heights clear. Main thread.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace Vantrel {

class HeightFog final : public torvo::Component {
 public:
  const char* type_name() const override { return "HeightFog"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// The thinnest range published: a range of 0 (or less) would make the inverse infinite and
  /// the fog's edge undefined in the shaders; it becomes a sharp edge over this many units.
  static constexpr float kMinHeightRange = 0.01f;

  // Settings; a write keeps heightRange and density at 0 or more and publishes again while the
  // fog is enabled.
  float heightStart() const { return heightStart_; }
  void SetHeightStart(float v);
  float heightRange() const { return heightRange_; }
  void SetHeightRange(float v);
  float density() const { return density_; }
  void SetDensity(float v);
  /// The slow ripple of the fog's top: the shaders move it by up to noise x 0.05 world units.
  float noise() const { return noise_; }
  void SetNoise(float v);

  /// What is published as "_FogHeight" (always finite).
  torvo::Vec4 FogHeightVector() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Changed();
  float heightStart_ = 100.0f;
  float heightRange_ = 50.0f;
  float density_ = 1.0f;
  float noise_ = 8.0f;
};

}  // namespace Vantrel
