/*
 * Stores the shader, post-effect, vegetation and water levels in QualityState and passes on each
 * change. Every setter returns early when the level is the same, stores a new one and then runs
 * its change step: global shader keywords for the shaders, a QualityLinks entry for the other
 * three. The store has to come first, since the shader step reads the level back and a link may do
 * so too.
 */
#include "graphics/quality/feature_quality.h"

#include "graphics/quality/quality_links.h"
#include "quality_state.h"
#include "torvo/render/shader_globals.h"

namespace Vantrel {
namespace {

using detail::QualityState;

void Run(const std::function<void()>& link) {
  if (link) link();
}

}  // namespace

ShaderQuality::Quality ShaderQuality::QualityLevel() { return QualityState::Get().shader; }

void ShaderQuality::SetQualityLevel(Quality level) {
  auto& state = QualityState::Get();
  // A level equal to the stored one sets no keywords; applying it anyway takes a direct call of
  // OnChangeQualityLevel.
  if (state.shader == level) return;
  state.shader = level;
  OnChangeQualityLevel();
}

void ShaderQuality::EnableShaderKeyword(std::string_view keyword) { torvo::ShaderGlobals::EnableKeyword(keyword); }
void ShaderQuality::DisableShaderKeyword(std::string_view keyword) { torvo::ShaderGlobals::DisableKeyword(keyword); }

// Applies the stored level and leaves one of the three keywords on: Medium enables
// SHADER_QUALITY_MEDIUM and disables the other two. All three are written each time, so the result
// does not depend on what was set before.
void ShaderQuality::OnChangeQualityLevel() {
  switch (QualityLevel()) {
    case Quality::Low:
      EnableShaderKeyword("SHADER_QUALITY_LOW");
      DisableShaderKeyword("SHADER_QUALITY_HIGH");
      DisableShaderKeyword("SHADER_QUALITY_MEDIUM");
      break;
    case Quality::Medium:
      EnableShaderKeyword("SHADER_QUALITY_MEDIUM");
      DisableShaderKeyword("SHADER_QUALITY_HIGH");
      DisableShaderKeyword("SHADER_QUALITY_LOW");
      break;
    case Quality::High:
      EnableShaderKeyword("SHADER_QUALITY_HIGH");
      DisableShaderKeyword("SHADER_QUALITY_MEDIUM");
      DisableShaderKeyword("SHADER_QUALITY_LOW");
      break;
  }
}

PostEffectsQuality::Quality PostEffectsQuality::QualityLevel() { return QualityState::Get().post_effects; }

void PostEffectsQuality::SetQualityLevel(Quality level) {
  auto& state = QualityState::Get();
  if (state.post_effects == level) return;
  state.post_effects = level;
  OnChangeQualityLevel();
}

void PostEffectsQuality::OnChangeQualityLevel() { Run(QualityLinks::Get().post_effect_proxies); }

VegetationQuality::Quality VegetationQuality::QualityLevel() { return QualityState::Get().vegetation; }

void VegetationQuality::SetQualityLevel(Quality level) {
  auto& state = QualityState::Get();
  if (state.vegetation == level) return;
  state.vegetation = level;
  Run(QualityLinks::Get().vegetation_level_changed);
}

WaterQuality::Quality WaterQuality::QualityLevel() { return QualityState::Get().water; }

void WaterQuality::SetQualityLevel(Quality level) {
  auto& state = QualityState::Get();
  if (state.water == level) return;
  state.water = level;
  Run(QualityLinks::Get().water_level_changed);
}

}  // namespace Vantrel
