#pragma once
// Up to four curves that share their key times and wrap modes (the x, y, z and w of one
// property, as importers write them) packed side by side: one key search and one Hermite basis
// give all parts at once, the keys lie contiguous in memory, and the segment found last is
// tried first (a playing clip's time moves forward by a little each frame). Gives the values
// the curves give one by one, to the bit.

#include <cstddef>
#include <span>
#include <vector>

#include "torvo/anim/curve.h"
#include "torvo/core/math.h"

namespace torvo::detail {

class CurveGroup {
 public:
  /// Packs `curves` (1 to 4; part i is curves[i]); false, and the group stays empty, when they
  /// cannot be packed: differing key times or wrap modes, fewer than 2 keys, keys at one time,
  /// or a step (non-finite tangent) anywhere.
  bool Pack(std::span<const AnimationCurve* const> curves);
  bool packed() const { return !times_.empty(); }
  /// Every part at `time`, as AnimationCurve::Evaluate gives it; unused parts are 0. Remembers
  /// the segment for the next call (so not for use from several threads at once).
  Vec4 Evaluate(float time);

 private:
  std::vector<float> times_;
  // Per key: value, arriving and leaving tangent.
  struct Key {
    Vec4 value, in, out;
  };
  std::vector<Key> keys_;
  CurveWrapMode pre_ = CurveWrapMode::kClamp;
  CurveWrapMode post_ = CurveWrapMode::kClamp;
  std::size_t cursor_ = 0;  // segment [cursor_, cursor_ + 1] found last
};

}  // namespace torvo::detail
