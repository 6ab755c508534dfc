#pragma once
// The bloom pyramid the stack and the UI post process share: a down chain that thresholds and
// halves, an up chain that adds each finer level back. Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "torvo/render/material.h"
#include "torvo/render/render_texture.h"

namespace Vantrel::detail {

struct BloomSettings {
  /// Half the larger side of the picture (the stack halves in integers, the UI in floats).
  float half_size = 0.0f;
  float diffusion = 7.0f;
  /// Gamma space.
  float threshold = 1.0f;
  float soft_knee = 0.5f;
};

using BloomSlots = std::array<std::shared_ptr<torvo::RenderTexture>, 16>;

/// sRGB to linear.
float GammaToLinear(float c);

/// Runs the pyramid from `source` on `material` (passes 0 threshold-and-halve, 1 halve, 2
/// upsample adding "_BaseTex"), filling `down` and `up` (packed float textures from the pool).
/// Returns the top of the up chain (or the only down level), and the sample scale; null when
/// the picture has no pixels (a zero-size camera gives no level). Every texture made is left
/// in the slots for the caller to release after its composite. `passes` counts the draws.
std::shared_ptr<torvo::RenderTexture> RunBloomPyramid(torvo::RenderTexture& source, torvo::Material& material,
                                                      const BloomSettings& settings, BloomSlots& down, BloomSlots& up,
                                                      float* sample_scale, int* passes);

/// Moves every filled slot into `release` and empties the slots.
void CollectSlots(BloomSlots& slots, std::vector<std::shared_ptr<torvo::RenderTexture>>& release);

}  // namespace Vantrel::detail
