#pragma once
// What a single curve and a packed group of curves (curve_group.h) evaluate alike: where a time
// outside the keys lands, and the cubic Hermite basis between two keys. Kept in one place so
// both give the same value to the bit.

#include <algorithm>

#include "torvo/anim/curve.h"
#include "torvo/core/math.h"

namespace torvo::detail {

/// Where `time` lands inside [start, start + length] under `mode`; length > 0.
inline float WrapCurveTime(float time, float start, float length, CurveWrapMode mode) {
  switch (mode) {
    case CurveWrapMode::kLoop: return start + Repeat(time - start, length);
    case CurveWrapMode::kPingPong: return start + PingPong(time - start, length);
    case CurveWrapMode::kClamp: break;
  }
  return std::clamp(time, start, start + length);
}

/// The Hermite weights at `time` between keys at t0 and t1 (t0 < t1): value = h00 * v0 + h10 *
/// out0 + h01 * v1 + h11 * in1, the tangent weights already scaled by the keys' distance.
struct HermiteWeights {
  float h00, h10, h01, h11;
};
inline HermiteWeights HermiteAt(float t0, float t1, float time) {
  const float dt = t1 - t0;
  const float s = (time - t0) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  return {2 * s3 - 3 * s2 + 1, (s3 - 2 * s2 + s) * dt, -2 * s3 + 3 * s2, (s3 - s2) * dt};
}

}  // namespace torvo::detail
