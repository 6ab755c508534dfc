/*
 * Evaluates a scalar curve from keyframes: a time outside the keys is clamped or wrapped, a binary
 * search finds the keys around it, and a cubic Hermite blends them. The search needs keys_ sorted
 * by time, an order that set_keys and AddKey maintain. CurveGroup::Evaluate follows the same steps
 * for several curves, so the two must change together.
 */
#include "torvo/anim/curve.h"

#include <algorithm>
#include <cmath>

#include "curve_math.h"
#include "torvo/core/math.h"

namespace torvo {
namespace {

bool EarlierKey(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

float Hermite(const Keyframe& a, const Keyframe& b, float time) {
  // A non-finite tangent on either side of the segment makes it a step: it holds a's value until
  // b's time.
  if (!std::isfinite(a.out_tangent) || !std::isfinite(b.in_tangent)) return a.value;
  const detail::HermiteWeights h = detail::HermiteAt(a.time, b.time, time);
  return h.h00 * a.value + h.h10 * a.out_tangent + h.h01 * b.value + h.h11 * b.in_tangent;
}

}  // namespace

std::string_view ToString(CurveWrapMode mode) {
  switch (mode) {
    case CurveWrapMode::kClamp: return "clamp";
    case CurveWrapMode::kLoop: return "loop";
    case CurveWrapMode::kPingPong: return "pingpong";
  }
  return "unknown";
}

bool ParseWrapMode(std::string_view text, CurveWrapMode* mode) {
  for (CurveWrapMode m : {CurveWrapMode::kClamp, CurveWrapMode::kLoop, CurveWrapMode::kPingPong})
    if (text == ToString(m)) {
      *mode = m;
      return true;
    }
  return false;
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys, CurveWrapMode pre, CurveWrapMode post)
    : pre_wrap_mode(pre), post_wrap_mode(post) {
  set_keys(std::move(keys));
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Tangents equal to the slope make the Hermite a straight line: (0, 0) to (2, 6) has slope 3 and
  // gives 3 at time 1.
  const float slope = t1 == t0 ? 0.0f : (v1 - v0) / (t1 - t0);
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

void AnimationCurve::set_keys(std::vector<Keyframe> keys) {
  keys_ = std::move(keys);
  // Stable, so keys at one time keep their given order; AddKey likewise inserts after its equals.
  std::stable_sort(keys_.begin(), keys_.end(), EarlierKey);
}

int AnimationCurve::AddKey(const Keyframe& key) {
  const auto index = std::upper_bound(keys_.begin(), keys_.end(), key, EarlierKey) - keys_.begin();
  keys_.insert(keys_.begin() + index, key);
  return static_cast<int>(index);
}

bool AnimationCurve::RemoveKey(int index) {
  if (index < 0 || index >= length()) return false;
  keys_.erase(keys_.begin() + index);
  return true;
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  const Keyframe& first = keys_.front();
  const Keyframe& last = keys_.back();
  if (!std::isfinite(time)) return first.value;
  const float length = last.time - first.time;
  // A single key, or keys all at one time, leave no length to wrap over.
  if (length <= 0.0f) return time < first.time ? first.value : last.value;
  if (time < first.time) {
    if (pre_wrap_mode == CurveWrapMode::kClamp) return first.value;
    time = detail::WrapCurveTime(time, first.time, length, pre_wrap_mode);
  } else if (time > last.time) {
    if (post_wrap_mode == CurveWrapMode::kClamp) return last.value;
    time = detail::WrapCurveTime(time, first.time, length, post_wrap_mode);
  }
  // Finds the first key strictly later, so a time exactly on a key opens the segment starting
  // there. With keys at 0, 1 and 2, time 1 falls in [1, 2].
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
  if (next == keys_.begin()) return first.value;
  if (next == keys_.end()) return last.value;
  return Hermite(*(next - 1), *next, time);
}

}  // namespace torvo
