/*
 * Publishes the wind direction and sway to all shaders every frame, together with the grass noise
 * while a noise texture is set. The keyword follows that texture: it is on only while the
 * component is enabled and has one.
 */
#include "graphics/environment/wind.h"

#include <cmath>

#include "graphics/quality/shader_id.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/render/shader_globals.h"

namespace Vantrel {
namespace {

constexpr const char* kKeyword = "GRASS_WIND";

}  // namespace

torvo::Vec4 Wind::WindVector(const torvo::Vec3& forward, double seconds, float frequency, float strength) {
  // The last component swings between -strength and +strength and is 0 at time 0.
  return {forward, static_cast<float>(std::sin(seconds * frequency)) * strength};
}

void Wind::SetGrassNoise(std::shared_ptr<torvo::Texture2D> texture) {
  grassNoise_ = std::move(texture);
  // While disabled the texture is only stored; OnEnable sets the keyword from it later.
  if (!is_active_and_enabled()) return;
  if (!torvo::IsNull(grassNoise_)) torvo::ShaderGlobals::EnableKeyword(kKeyword);
  else torvo::ShaderGlobals::DisableKeyword(kKeyword);
  Publish();
}

void Wind::OnEnable() {
  if (!torvo::IsNull(grassNoise_)) torvo::ShaderGlobals::EnableKeyword(kKeyword);
  else torvo::ShaderGlobals::DisableKeyword(kKeyword);
  Publish();
}

void Wind::OnUpdate() { Publish(); }

void Wind::OnDisable() { torvo::ShaderGlobals::DisableKeyword(kKeyword); }

void Wind::Publish() {
  const ShaderID& id = ShaderID::Get();
  const double seconds = world().time().time();
  torvo::ShaderGlobals::SetVector(id.Wind, WindVector(transform().forward(), seconds, _frequency, _strength));
  // The wind vector above goes out even without a noise texture.
  if (torvo::IsNull(grassNoise_)) return;
  torvo::ShaderGlobals::SetTexture(id.GrassNoiseTex, grassNoise_);
  torvo::ShaderGlobals::SetVector(
      id.GrassNoise, {noiseSpeed, noiseScale > 0.0f ? 1.0f / noiseScale : 0.0f,
                      noiseStrength.Evaluate(static_cast<float>(seconds)), intensity});
}

}  // namespace Vantrel
