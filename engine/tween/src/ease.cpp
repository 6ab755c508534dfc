/*
 * Turns the linear progress of a tween into eased progress. EvaluateEase clamps its input and
 * picks a curve by enumerator; the power and bounce curves go through local helpers, the others
 * are written out in the switch. The curves run from 0 to 1, apart from rounding, but the back and
 * elastic ones leave that range on the way. EvaluateEase keeps no state, so its result depends on
 * its arguments alone. EaseFromNumber is the range-checked way in for eases given as integers.
 */
#include <cmath>
#include <string>

#include "torvo/core/log.h"
#include "torvo/tween/tween.h"

namespace torvo {
namespace {

// Sets how far the back curves swing out of range: kInBack stays negative until t passes kBack /
// (kBack + 1), about 0.63.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
// Scales the elastic sines. With t multiplied by 10, one wave takes 3 / 10 = 0.3 of the tween;
// kElasticInOut, with t multiplied by 20, gives 4.5 / 20 = 0.225.
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

// Four parabolas that meet at 1. Since n = d * d, the first reaches 1 at t = 1 / d; at t = 2 / d
// the second gives 0.25 + 0.75 and the third 0.0625 + 0.9375. The tests must stay in ascending
// order.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
  if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The power families share one shape: t^n, its mirror, and the two halves joined at 0.5.
float PowIn(float t, float n) { return std::pow(t, n); }
float PowOut(float t, float n) { return 1.0f - std::pow(1.0f - t, n); }
// The factor 2^(n-1) makes the halves meet: for n = 3 at t = 0.5, 4 * 0.125 = 0.5.
float PowInOut(float t, float n) {
  return t < 0.5f ? std::pow(2.0f, n - 1.0f) * std::pow(t, n)
                  : 1.0f - std::pow(-2.0f * t + 2.0f, n) / 2.0f;
}

}  // namespace

float EvaluateEase(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease) {
    case Ease::kLinear: return t;
    case Ease::kInSine: return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::kOutSine: return std::sin(t * kPi / 2.0f);
    case Ease::kInOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
    case Ease::kInQuad: return PowIn(t, 2);
    case Ease::kUnset:
    case Ease::kOutQuad: return PowOut(t, 2);
    case Ease::kInOutQuad: return PowInOut(t, 2);
    case Ease::kInCubic: return PowIn(t, 3);
    case Ease::kOutCubic: return PowOut(t, 3);
    case Ease::kInOutCubic: return PowInOut(t, 3);
    case Ease::kInQuart: return PowIn(t, 4);
    case Ease::kOutQuart: return PowOut(t, 4);
    case Ease::kInOutQuart: return PowInOut(t, 4);
    case Ease::kInQuint: return PowIn(t, 5);
    case Ease::kOutQuint: return PowOut(t, 5);
    case Ease::kInOutQuint: return PowInOut(t, 5);
    // The exact test is needed because the power alone gives 2^-10, about 0.001, at t = 0, so the
    // value would not begin at its start.
    case Ease::kInExpo: return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
    case Ease::kOutExpo: return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::kInOutExpo:
      if (t == 0.0f || t == 1.0f) return t;
      return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                      : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
    case Ease::kInCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::kOutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::kInOutCirc:
      return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                      : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
    case Ease::kInBack: return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::kOutBack: {
      float u = t - 1.0f;
      return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::kInOutBack: {
      constexpr float c = kBackInOut;
      return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((c + 1.0f) * 2.0f * t - c)) / 2.0f
                      : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c + 1.0f) * (t * 2.0f - 2.0f) + c) + 2.0f) / 2.0f;
    }
    case Ease::kInElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * kElastic);
    case Ease::kOutElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * kElastic) + 1.0f;
    case Ease::kInOutElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return t < 0.5f
                 ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut)) / 2.0f
                 : (std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut)) / 2.0f + 1.0f;
    case Ease::kInBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::kOutBounce: return OutBounce(t);
    case Ease::kInOutBounce:
      return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f
                      : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
  }
  // Reached only when `ease` holds a value without a case above; the tween then runs linearly.
  return t;
}

Ease EaseFromNumber(int number) {
  if (number < 0 || number >= kEaseCount) {
    Log::Error("Tween.SetEase: unknown ease number " + std::to_string(number) + "; using the default");
    return kDefaultEase;
  }
  return static_cast<Ease>(number);
}

}  // namespace torvo
