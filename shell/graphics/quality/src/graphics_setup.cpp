#include "graphics/quality/graphics_setup.h"

#include <algorithm>
#include <functional>

#include "graphics/quality/dbop.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/quality_links.h"
#include "quality_state.h"
#include "torvo/render/render_settings.h"

namespace Vantrel {
namespace {

using detail::QualityState;

// One row of the detail table, in its column order.
struct DetailRow {
  ShaderQuality::Quality shader;
  PostEffectsQuality::Quality post_effects;
  VegetationQuality::Quality vegetation;
  WaterQuality::Quality water;
  int shadow_size;
};

constexpr DetailRow kRows[] = {
    {ShaderQuality::Quality::Low, PostEffectsQuality::Quality::Low, VegetationQuality::Quality::Low,
     WaterQuality::Quality::Low, 1024},
    {ShaderQuality::Quality::Medium, PostEffectsQuality::Quality::Low, VegetationQuality::Quality::High,
     WaterQuality::Quality::High, 1024},
    {ShaderQuality::Quality::High, PostEffectsQuality::Quality::High, VegetationQuality::Quality::High,
     WaterQuality::Quality::High, 2048},
    {ShaderQuality::Quality::High, PostEffectsQuality::Quality::Highest, VegetationQuality::Quality::High,
     WaterQuality::Quality::High, 2048},
};

const DetailRow* RowOf(GraphicsDetails::Quality level) {
  const int i = static_cast<int>(level);
  return i >= 0 && i < 4 ? &kRows[i] : nullptr;
}

void PushShadowSize(int size) {
  if (const auto& link = QualityLinks::Get().set_shadow_size) link(size);
}

void Run(const std::function<void()>& link) {
  if (link) link();
}

}  // namespace

int GraphicsSetup::QualityLevel() { return QualityState::Get().setup_level; }

void GraphicsSetup::SetQualityLevel(int v) {
  // Widened first: the scripts' integer may be anything, and v - 1 must not overflow.
  const long long stored = std::clamp(static_cast<long long>(v) - 1, 0LL, MaxQualityLevelCount - 1LL);
  QualityState::Get().setup_level = static_cast<int>(stored);
  GraphicsDetails::SetQualityLevel(static_cast<GraphicsDetails::Quality>(stored));
}

bool GraphicsSetup::View3D() { return QualityState::Get().view_3d; }

void GraphicsSetup::SetView3D(bool value) {
  QualityState::Get().view_3d = value;
  PostEffectsQuality::OnChangeQualityLevel();
}

void GraphicsSetup::PushStoredLevel() {
  const DetailRow* row = RowOf(GraphicsDetails::QualityLevel());
  if (row) {
    // The holders' own writes act only on a change; at the start nothing has changed yet, so
    // the row is stored first and every change step run by hand.
    auto& state = QualityState::Get();
    state.shader = row->shader;
    state.post_effects = row->post_effects;
    state.vegetation = row->vegetation;
    state.water = row->water;
    ShaderQuality::OnChangeQualityLevel();
    PostEffectsQuality::OnChangeQualityLevel();
    Run(QualityLinks::Get().vegetation_level_changed);
    Run(QualityLinks::Get().water_level_changed);
    PushShadowSize(row->shadow_size);
  }
  DBOPMgr::Instance().OnGraphicsDetailsChanged();
}

GraphicsDetails::Quality GraphicsDetails::QualityLevel() { return QualityState::Get().details; }

void GraphicsDetails::SetQualityLevel(Quality level) {
  auto& state = QualityState::Get();
  if (state.details == level) return;
  state.details = level;
  OnChangeQualityLevel();
}

void GraphicsDetails::OnChangeQualityLevel() {
  if (const DetailRow* row = RowOf(QualityLevel())) {
    ShaderQuality::SetQualityLevel(row->shader);
    PostEffectsQuality::SetQualityLevel(row->post_effects);
    VegetationQuality::SetQualityLevel(row->vegetation);
    WaterQuality::SetQualityLevel(row->water);
    // Anisotropic filtering is off at every level, which is all the engine offers.
    PushShadowSize(row->shadow_size);
  }
  DBOPMgr::Instance().OnGraphicsDetailsChanged();
}

std::shared_ptr<torvo::Camera> GraphicsDetails::CurrentCamera() { return QualityState::Get().current_camera.Get(); }

void GraphicsDetails::SetCurrentCamera(const std::shared_ptr<torvo::Camera>& camera) {
  auto& state = QualityState::Get();
  if (camera ? state.current_camera.Is(camera.get()) : !state.current_camera) return;
  state.current_camera = camera;
  const auto& fog = torvo::RenderSettings::Get();
  if (!camera || !fog.fog) return;
  if (!fog.skybox) camera->clear_flags = torvo::CameraClearFlags::kSolidColor;
  if (camera->clear_flags != torvo::CameraClearFlags::kSolidColor) return;
  // Only linear fog ends at a distance; exponential fog never reaches full density, so its end
  // distance would cut the view for nothing.
  if (fog.fog_mode == torvo::FogMode::kLinear)
    camera->far_clip_plane = std::min(camera->far_clip_plane, fog.fog_end_distance);
  camera->background_color = fog.fog_color;
}

}  // namespace Vantrel
