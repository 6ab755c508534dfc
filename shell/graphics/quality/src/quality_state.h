#pragma once
// The quality part's process-wide state: one entry of ShellServices, made on first use with the
// initial levels and released with the rest of the shell.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "graphics/quality/benchmark.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/graphics_setup.h"
#include "torvo/assets/bundle.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"
#include "torvo/render/shader.h"

namespace Vantrel::detail {

struct QualityState {
  int setup_level = 3;
  bool view_3d = true;
  GraphicsDetails::Quality details = GraphicsDetails::Quality::High;
  torvo::Handle<torvo::Camera> current_camera;
  ShaderQuality::Quality shader = ShaderQuality::Quality::High;
  PostEffectsQuality::Quality post_effects = PostEffectsQuality::Quality::Highest;
  VegetationQuality::Quality vegetation = VegetationQuality::Quality::High;
  WaterQuality::Quality water = WaterQuality::Quality::High;

  torvo::Handle<GraphicsManager> graphics_manager;
  torvo::Vec3 role_position{0.0f, 0.0f, 0.0f};
  bool is_swimming = true;

  float benchmark_percent = 0.0f;
  Benchmark::EndTestDelegate on_end_test;

  std::map<std::string, std::shared_ptr<torvo::Shader>, std::less<>> shaders;
  std::shared_ptr<torvo::AssetBundle> shader_bundle;
  std::set<std::string, std::less<>> missed_shaders;

  static QualityState& Get();
};

}  // namespace Vantrel::detail
