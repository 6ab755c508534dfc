/*
 * Gives a colour for a time in 0 to 1 from two independent key lists, one for rgb and one for
 * alpha. SetKeys clamps and sorts both, as the binary search in Sample requires, and Evaluate
 * samples each list and joins the results.
 */
#include "torvo/anim/gradient.h"

#include <algorithm>

namespace torvo {
namespace {

template <class K>
void SortKeys(std::vector<K>& keys) {
  // Clamping comes before sorting: keys at 1.5 and 1.2 both become 1 and then keep their given
  // order.
  for (K& k : keys) k.time = Clamp01(k.time);
  std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; });
}

// Blends (or, fixed, picks) the channels `get` reads from the keys around `time`.
template <class K, class V, class Get>
V Sample(const std::vector<K>& keys, float time, GradientMode mode, Get get) {
  // Finds the first key at or after the time, so a fixed key covers the stretch up to and
  // including its own time. With fixed keys at 0.5 and 1, time 0.5 gives the first and 0.6 the
  // second.
  auto next = std::lower_bound(keys.begin(), keys.end(), time, [](const K& k, float t) { return k.time < t; });
  // Past the last key its value holds. The list must not be empty, which Evaluate checks before
  // calling.
  if (next == keys.end()) return get(keys.back());
  if (next == keys.begin() || mode == GradientMode::kFixed) return get(*next);
  const K& before = *(next - 1);
  const float span = next->time - before.time;
  // Between keys at 0.2 and 0.6, time 0.3 gives s = 0.25.
  const float s = span <= 0.0f ? 1.0f : (time - before.time) / span;
  return get(before) + (get(*next) - get(before)) * s;
}

}  // namespace

std::string_view ToString(GradientMode mode) {
  switch (mode) {
    case GradientMode::kBlend: return "blend";
    case GradientMode::kFixed: return "fixed";
  }
  return "unknown";
}

bool ParseGradientMode(std::string_view text, GradientMode* mode) {
  for (GradientMode m : {GradientMode::kBlend, GradientMode::kFixed})
    if (text == ToString(m)) {
      *mode = m;
      return true;
    }
  return false;
}

Gradient::Gradient(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas, GradientMode m)
    : mode(m) {
  SetKeys(std::move(colors), std::move(alphas));
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  colors_ = std::move(colors);
  alphas_ = std::move(alphas);
  SortKeys(colors_);
  SortKeys(alphas_);
}

Color Gradient::Evaluate(float time) const {
  time = std::isnan(time) ? 0.0f : Clamp01(time);
  // Without colour keys the result is white, and without alpha keys it is opaque.
  Vec3 rgb(1.0f);
  if (!colors_.empty())
    rgb = Sample<GradientColorKey, Vec3>(colors_, time, mode,
                                         [](const GradientColorKey& k) { return Vec3(k.color.r, k.color.g, k.color.b); });
  float alpha = 1.0f;
  if (!alphas_.empty())
    alpha = Sample<GradientAlphaKey, float>(alphas_, time, mode, [](const GradientAlphaKey& k) { return k.alpha; });
  return Color(rgb.x, rgb.y, rgb.z, alpha);
}

}  // namespace torvo
