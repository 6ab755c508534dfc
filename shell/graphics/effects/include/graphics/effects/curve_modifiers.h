#pragma once
// ScaleModifier and TransformModifier: an effect's scale, or its position, rotation and alpha,
// over its life along curves of the life's fraction (0 at the start, 1 at `life` seconds).
// Main thread.

#include <memory>
#include <vector>

#include "torvo/anim/curve.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace Vantrel {

/// Whether a curve repeats: true when it leaves its last key looping or ping-ponging. Sets a
/// pre-wrap mode that is neither to clamp, and (when it does not loop) the post-wrap mode too.
bool IsCurveLoop(torvo::AnimationCurve& curve);

class ScaleModifier final : public torvo::Component {
 public:
  const char* type_name() const override { return "ScaleModifier"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Factors of the start scale.
  torvo::AnimationCurve scaleX = torvo::AnimationCurve::Constant(0.0f, 1.0f, 1.0f);
  torvo::AnimationCurve scaleY = torvo::AnimationCurve::Constant(0.0f, 1.0f, 1.0f);
  torvo::AnimationCurve scaleZ = torvo::AnimationCurve::Constant(0.0f, 1.0f, 1.0f);
  /// Seconds; below 0.01 the modifier does nothing.
  float life = 1.0f;
  float currentLife = 0.0f;
  torvo::Vec3 localScale{1.0f};
  torvo::Vec3 curveScale{1.0f};
  bool isLoop = false;

  /// Remembers the start scale and whether any curve loops.
  void OnStart() override;
  void OnEnable() override { currentLife = 0.0f; }
  /// Without looping it stops at the last frame before its life ends (no snap to the end).
  void OnUpdate() override;
};

class TransformModifier final : public torvo::Component {
 public:
  const char* type_name() const override { return "TransformModifier"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Offsets from the start position (units) and rotation (turns: 1 = 360 degrees).
  torvo::AnimationCurve positionX = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  torvo::AnimationCurve positionY = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  torvo::AnimationCurve positionZ = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  torvo::AnimationCurve rotationX = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  torvo::AnimationCurve rotationY = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  torvo::AnimationCurve rotationZ = torvo::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
  /// The materials' alpha.
  torvo::AnimationCurve alpha = torvo::AnimationCurve::Constant(0.0f, 1.0f, 1.0f);
  float life = 1.0f;
  float currentLife = 0.0f;
  float lastLife = 0.0f;
  torvo::Vec3 localPosition{0.0f};
  torvo::Vec3 localEulerAngles{0.0f};
  bool bUpdateAlpha = false;
  bool isLoop = false;
  /// Per shared material of the renderer: the property whose alpha follows the curve
  /// ("_Color" on a transparent material, else "_RimColor"), -1 for none.
  std::vector<int> colorPropertyIDs;

  /// Remembers the start pose, whether any curve loops, and which colours the alpha reaches.
  void OnStart() override;
  void OnEnable() override { currentLife = 0.0f; }
  /// Without looping, the first frame past `life` evaluates at exactly `life` (the end pose is
  /// always reached); later frames change nothing.
  void OnUpdate() override;

 private:
  void Apply(float t);
};

}  // namespace Vantrel
