#pragma once
// PostEffectVolume: a box that swaps the main camera's stack bloom settings while the camera
// is inside it, and puts back what it replaced when the camera leaves. The switch is immediate
// (blendTime is kept but not applied). Main thread only.

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace Vantrel::ImageEffect {

class PostEffectVolume final : public torvo::Component {
 public:
  const char* type_name() const override { return "PostEffectVolume"; }

  /// Half-sizes of the box round the object, in world units.
  torvo::Vec3 extends{10.0f, 10.0f, 10.0f};
  float blendTime = 0.0f;
  float bloomIntensity = 0.0f;
  float bloomThreshhold = 1.0f;
  float bloomSoftKnee = 0.5f;
  float bloomDiffusion = 7.0f;

  /// Whether the main camera counts as inside.
  bool inside() const { return inside_; }
  const torvo::Bounds& bounds() const { return bounds_; }

  void OnStart() override;
  void OnLateUpdate() override;

 private:
  torvo::Bounds bounds_{};
  float backupIntensity = 0.0f;
  float backupThreshhold = 1.0f;
  float backupSoftKnee = 0.5f;
  float backupDiffusion = 7.0f;
  bool inside_ = false;
  /// The settings were swapped in on entering (bloom was on then): leaving puts the backup back.
  bool swapped_ = false;
};

}  // namespace Vantrel::ImageEffect
