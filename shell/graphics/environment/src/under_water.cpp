/*
 * Decides every late update whether the view is under water and, while it is, switches on a shader
 * keyword, replaces the scene's fog and plays the caustic textures. OnLateUpdate stores the answer
 * of TestUnderWater in the shared WaterState, where IsUnderWater reads it. Enter and Leave bracket
 * the effect, and applied_ and fogTaken_ record what Leave has to undo. UnderWaterCameraAnimation
 * raises the swimming flag that the unforced test depends on.
 */
#include "graphics/environment/under_water.h"

#include <cmath>

#include "graphics/quality/graphics_manager.h"
#include "launch/shell_services.h"
#include "torvo/core/world.h"
#include "torvo/render/camera.h"
#include "torvo/render/shader_globals.h"
#include "water_state.h"

namespace {

using Vantrel::Water::detail::WaterState;
constexpr const char* kKeyword = "UNDERWATER";

}  // namespace

// Looks the state up without creating it; with no services or no state the answer is false.
bool UnderWater::IsUnderWater() {
  ShellServices* live = ShellServices::Live();
  auto* state = live ? live->Find<WaterState>() : nullptr;
  return state && state->isUnderWater;
}

void UnderWater::SetUnderWaterCol(const torvo::Color& c) {
  underWaterCol_ = c;
  UploadShaderValues();
}
void UnderWater::SetCausticScale(float scale) {
  causticScale_ = scale;
  UploadShaderValues();
}
void UnderWater::SetCausticColor(const torvo::Color& c) {
  causticColor_ = c;
  UploadShaderValues();
}
void UnderWater::SetSun(std::weak_ptr<torvo::Transform> sun) {
  sun_ = std::move(sun);
  UploadShaderValues();
}
void UnderWater::SetSunColor(const torvo::Color& c) {
  sunColor_ = c;
  UploadShaderValues();
}

void UnderWater::UploadShaderValues() {
  // The scale goes out as its reciprocal: 4 becomes 0.25, and 0 stays 0 instead of dividing by
  // zero.
  causticParam_ = {causticColor_.r, causticColor_.g, causticColor_.b, causticScale_ != 0.0f ? 1.0f / causticScale_ : 0.0f};
  torvo::ShaderGlobals::SetVector("_CausticParam", causticParam_);
  auto sun = sun_.lock();
  // The last component tells the cases apart: 0 with a live sun, -1 with the fixed direction used
  // when there is none.
  torvo::ShaderGlobals::SetVector("_SunDir", !torvo::IsNull(sun) ? torvo::Vec4(sun->forward(), 0.0f)
                                                                 : torvo::Vec4(-0.31f, -0.57f, -0.76f, -1.0f));
  torvo::ShaderGlobals::SetColor("_SunColor", sunColor_);
  torvo::ShaderGlobals::SetColor("_UnderWaterCol", underWaterCol_);
}

void UnderWater::OnStart() {
  // TestUnderWater compares with this stored height, not with the current position.
  height = transform().position().y;
  UploadShaderValues();
}

bool UnderWater::TestUnderWater() const {
  if (forceUnderWater) return true;
  if (!GraphicsManager::IsSwimming() || !object()) return false;
  auto camera = torvo::Camera::main(world());
  if (!camera) return false;
  const float near = camera->near_clip_plane;
  // The four corners of the near plane must all be at or below the height. A single corner above
  // it means false, so the effect waits until the whole view is submerged.
  for (const torvo::Vec3 corner : {torvo::Vec3(0, 0, near), torvo::Vec3(1, 0, near), torvo::Vec3(0, 1, near), torvo::Vec3(1, 1, near)})
    if (camera->ViewportToWorldPoint(corner).y > height) return false;
  return true;
}

int UnderWater::CausticIndex(double seconds) const {
  if (causticTextures.empty()) return -1;
  const auto frame = static_cast<long long>(std::floor(seconds * framePerSecond));
  const auto count = static_cast<long long>(causticTextures.size());
  // The second modulo keeps times before zero in range: with 4 textures, frame -1 gives -1 + 4 =
  // 3, and frame 15 gives 3 as well.
  return static_cast<int>(((frame % count) + count) % count);
}

void UnderWater::Enter() {
  torvo::ShaderGlobals::EnableKeyword(kKeyword);
  applied_ = true;
}

// Does nothing unless Enter ran before, so every dry frame and OnDisable may call it.
void UnderWater::Leave() {
  if (!applied_) return;
  torvo::ShaderGlobals::DisableKeyword(kKeyword);
  // Without this check, a forced effect that never took the fog would overwrite the scene's with
  // unsaved values.
  if (fogTaken_) {
    auto& rs = torvo::RenderSettings::Get();
    rs.fog = defaultFog_.fog;
    rs.fog_mode = defaultFog_.mode;
    rs.fog_color = defaultFog_.color;
    rs.fog_start_distance = defaultFog_.start;
    rs.fog_end_distance = defaultFog_.end;
    fogTaken_ = false;
  }
  applied_ = false;
}

void UnderWater::OnLateUpdate() {
  const bool under = TestUnderWater();
  WaterState::Get().isUnderWater = under;
  if (!under) {
    Leave();
    return;
  }
  if (!applied_) Enter();
  auto& rs = torvo::RenderSettings::Get();
  if (forceUnderWater) {
    // Forced: the fog stays the scene's; one taken over before is given back.
    if (fogTaken_) {
      // Leave also drops the keyword, so Enter has to follow to keep the effect on.
      Leave();
      Enter();
    }
  } else {
    if (!fogTaken_) {
      // Saved once, before the first overwrite; a later save would record the under-water fog as
      // the scene's.
      defaultFog_ = {rs.fog, rs.fog_mode, rs.fog_color, rs.fog_start_distance, rs.fog_end_distance};
      fogTaken_ = true;
    }
    rs.fog = true;
    rs.fog_mode = torvo::FogMode::kLinear;
    rs.fog_color = fogColor;
    rs.fog_start_distance = fogStart;
    rs.fog_end_distance = fogEnd;
  }
  if (const int index = CausticIndex(world().time().time()); index >= 0)
    torvo::ShaderGlobals::SetTexture("_CausticTex", causticTextures[static_cast<std::size_t>(index)]);
}

void UnderWater::OnDisable() {
  Leave();
  if (ShellServices* live = ShellServices::Live())
    if (auto* state = live->Find<WaterState>()) state->isUnderWater = false;
}

void UnderWaterCameraAnimation::OnCreate() { animation = object()->GetComponent<torvo::Animation>(); }

void UnderWaterCameraAnimation::OnLateUpdate() {
  if (auto a = animation.Get(); a && a->is_playing()) GraphicsManager::SetIsSwimming(true);
}
