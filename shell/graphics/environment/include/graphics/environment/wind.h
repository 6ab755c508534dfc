#pragma once
// Wind: one per scene. Publishes every frame the global "_Wind" (its forward direction and the
// swing sin(time x _frequency) x _strength) that the grass shaders bend their blades by, and
// with a noise texture the gusts "_GrassNoiseTex" / "_GrassNoise" and the keyword "GRASS_WIND".
// Main thread.

#include <memory>

#include "torvo/anim/curve.h"
#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace Vantrel {

class Wind final : public torvo::Component {
 public:
  const char* type_name() const override { return "Wind"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Swings per 2π seconds, and the swing's amplitude (world units at a blade's tip).
  float _frequency = 1.0f;
  float _strength = 0.5f;
  /// World units one noise tile covers; 0 or less publishes 0 for its inverse (one flat sample).
  float noiseScale = 50.0f;
  /// Noise tiles the gusts travel per second.
  float noiseSpeed = 0.2f;
  /// Gust strength over time (seconds); constant 0.5 by default.
  torvo::AnimationCurve noiseStrength = torvo::AnimationCurve::Constant(0.0f, 10.0f, 0.5f);
  float intensity = 2.0f;

  /// The gust texture (may be null: then only "_Wind" is published and "GRASS_WIND" is off). A
  /// write on an enabled wind switches the keyword to match.
  const std::shared_ptr<torvo::Texture2D>& grassNoise() const { return grassNoise_; }
  void SetGrassNoise(std::shared_ptr<torvo::Texture2D> texture);

  /// "_Wind" for a wind blowing along `forward` at `seconds`: (forward, sin(seconds x frequency)
  /// x strength).
  static torvo::Vec4 WindVector(const torvo::Vec3& forward, double seconds, float frequency, float strength);

  /// "GRASS_WIND" on when there is a noise texture, and the values published at once.
  void OnEnable() override;
  /// The values of this frame (game time since start).
  void OnUpdate() override;
  /// "GRASS_WIND" off.
  void OnDisable() override;

 private:
  void Publish();
  std::shared_ptr<torvo::Texture2D> grassNoise_;
};

}  // namespace Vantrel
