#pragma once
// Colour gradients: a colour over 0..1 from colour keys and separate alpha keys. Plain values;
// any thread.

#include <string_view>
#include <vector>

#include "torvo/core/math.h"

namespace torvo {

/// A colour (its alpha ignored) at `time` in 0..1.
struct GradientColorKey {
  Color color;
  float time = 0.0f;
  friend bool operator==(const GradientColorKey&, const GradientColorKey&) = default;
};
struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
  friend bool operator==(const GradientAlphaKey&, const GradientAlphaKey&) = default;
};

enum class GradientMode : int {
  kBlend = 0,  // linear between neighbouring keys
  kFixed = 1,  // the first key at or after the time (the last one beyond it)
};
/// "blend", "fixed".
std::string_view ToString(GradientMode mode);
bool ParseGradientMode(std::string_view text, GradientMode* mode);

class Gradient {
 public:
  /// White and opaque throughout.
  Gradient() = default;
  /// Keys in any order, kept sorted by time; times are clamped to 0..1.
  Gradient(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas, GradientMode mode = GradientMode::kBlend);

  /// The colour at `time` (clamped to 0..1): colour keys give r, g, b, alpha keys give a; with no
  /// colour keys the colour is white, with no alpha keys the alpha is 1.
  Color Evaluate(float time) const;

  const std::vector<GradientColorKey>& color_keys() const { return colors_; }
  const std::vector<GradientAlphaKey>& alpha_keys() const { return alphas_; }
  void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);

  GradientMode mode = GradientMode::kBlend;

  friend bool operator==(const Gradient&, const Gradient&) = default;

 private:
  std::vector<GradientColorKey> colors_;
  std::vector<GradientAlphaKey> alphas_;
};

}  // namespace torvo
