/*
 * Stores the fog's settings and, through Changed, runs OnEnable again after each write on an
 * active component, so enabling and editing share one path to the shader globals.
 */
#include "graphics/environment/height_fog.h"

#include <algorithm>

#include "torvo/render/shader_globals.h"

namespace Vantrel {
namespace {

constexpr const char* kKeyword = "FOG_HEIGHT";

int FogHeightId() {
  static const int id = torvo::PropertyToID("_FogHeight");
  return id;
}

}  // namespace

void HeightFog::SetHeightStart(float v) {
  heightStart_ = v;
  Changed();
}
void HeightFog::SetHeightRange(float v) {
  heightRange_ = std::max(v, 0.0f);
  Changed();
}
void HeightFog::SetDensity(float v) {
  density_ = std::max(v, 0.0f);
  Changed();
}
void HeightFog::SetNoise(float v) {
  noise_ = v;
  Changed();
}

// With the default range of 50 the second component is 1 / 50 = 0.02; a range of 0 is raised to
// 0.01 and gives 100.
torvo::Vec4 HeightFog::FogHeightVector() const {
  return {heightStart_, 1.0f / std::max(heightRange_, kMinHeightRange), density_, noise_};
}

void HeightFog::OnEnable() {
  torvo::ShaderGlobals::EnableKeyword(kKeyword);
  torvo::ShaderGlobals::SetVector(FogHeightId(), FogHeightVector());
}

void HeightFog::OnDisable() { torvo::ShaderGlobals::DisableKeyword(kKeyword); }

void HeightFog::Changed() {
  // A disabled fog has its keyword off already; the values wait for the next enable.
  if (is_active_and_enabled()) OnEnable();
}

}  // namespace Vantrel
