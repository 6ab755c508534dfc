/*
 * Evaluates up to four curves with one search and one set of Hermite weights. Pack checks that the
 * layouts agree before it stores anything, and Evaluate then mirrors AnimationCurve::Evaluate on
 * the packed keys, remembering its segment in cursor_.
 */
#include "curve_group.h"

#include <algorithm>
#include <cmath>

#include "curve_math.h"

namespace torvo::detail {

bool CurveGroup::Pack(std::span<const AnimationCurve* const> curves) {
  // Emptied before the checks, so a refused Pack leaves no old keys behind. The cursor restarts
  // because it could lie beyond a shorter set.
  times_.clear();
  keys_.clear();
  cursor_ = 0;
  if (curves.empty() || curves.size() > 4) return false;
  const auto& first = curves[0]->keys();
  if (first.size() < 2) return false;
  for (const AnimationCurve* c : curves) {
    if (c->keys().size() != first.size() || c->pre_wrap_mode != curves[0]->pre_wrap_mode ||
        c->post_wrap_mode != curves[0]->post_wrap_mode)
      return false;
    for (std::size_t k = 0; k < first.size(); ++k) {
      const Keyframe& key = c->keys()[k];
      // Times must match exactly, since one search stands for all the curves.
      if (key.time != first[k].time || !std::isfinite(key.in_tangent) || !std::isfinite(key.out_tangent)) return false;
      // Negated so that a NaN time is refused too.
      if (k > 0 && !(first[k].time > first[k - 1].time)) return false;
    }
  }
  if (!std::isfinite(first.front().time) || !std::isfinite(first.back().time)) return false;
  times_.resize(first.size());
  keys_.assign(first.size(), Key{Vec4(0.0f), Vec4(0.0f), Vec4(0.0f)});
  for (std::size_t k = 0; k < first.size(); ++k) {
    times_[k] = first[k].time;
    for (std::size_t part = 0; part < curves.size(); ++part) {
      const Keyframe& key = curves[part]->keys()[k];
      const auto i = static_cast<glm::length_t>(part);
      keys_[k].value[i] = key.value;
      keys_[k].in[i] = key.in_tangent;
      keys_[k].out[i] = key.out_tangent;
    }
  }
  pre_ = curves[0]->pre_wrap_mode;
  post_ = curves[0]->post_wrap_mode;
  return true;
}

Vec4 CurveGroup::Evaluate(float time) {
  const std::size_t n = times_.size();
  if (n == 0) return Vec4(0.0f);
  const float first = times_.front(), last = times_.back();
  if (!std::isfinite(time)) return keys_.front().value;
  if (time < first) {
    if (pre_ == CurveWrapMode::kClamp) return keys_.front().value;
    time = WrapCurveTime(time, first, last - first, pre_);
  } else if (time > last) {
    if (post_ == CurveWrapMode::kClamp) return keys_.back().value;
    time = WrapCurveTime(time, first, last - first, post_);
  }
  // The segment [k, k + 1] with times_[k] <= time < times_[k + 1]; the last key's own time
  // reads as the last key, as a single curve's search gives it.
  if (time < first) return keys_.front().value;
  // From here a segment is certain to exist, so k + 1 stays in range below.
  if (time >= last) return keys_.back().value;
  std::size_t k = cursor_;
  if (!(times_[k] <= time && time < times_[k + 1])) {
    // With times 0, 1, 2, 3 and the cursor at 0, time 1.2 fails the first test and matches [1, 2)
    // here without a search. A jump, such as a loop's restart, takes the search.
    if (k + 2 < n && times_[k + 1] <= time && time < times_[k + 2]) {
      ++k;
    } else {
      k = static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), time) - times_.begin()) - 1;
    }
    cursor_ = k;
  }
  const HermiteWeights h = HermiteAt(times_[k], times_[k + 1], time);
  const Key& a = keys_[k];
  const Key& b = keys_[k + 1];
  return h.h00 * a.value + h.h10 * a.out + h.h01 * b.value + h.h11 * b.in;
}

}  // namespace torvo::detail
