#pragma once
// A world on the virtual clock with fresh quality state and recorders on every link the quality
// chain calls in the rendering parts.

#include <string>
#include <vector>

#include "graphics/quality/quality_links.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/shader_globals.h"

namespace quality_test {

class QualityTest : public torvo::testing::WorldTest {
 protected:
  QualityTest() {
    ShellServices::Release();
    torvo::ShaderGlobals::Reset();
    torvo::RenderSettings::Reset();
    auto& links = Vantrel::QualityLinks::Get();
    links.post_effect_proxies = [this] { ++proxy_calls; };
    links.set_shadow_size = [this](int size) { shadow_sizes.push_back(size); };
    links.water_level_changed = [this] { ++water_changes; };
    links.vegetation_level_changed = [this] { ++vegetation_changes; };
    links.handle_radial_blur = [this] { ++radial_blur_calls; };
  }
  ~QualityTest() override {
    ShellServices::Release();
    torvo::ShaderGlobals::Reset();
    torvo::RenderSettings::Reset();
  }

  /// The quality keywords switched on, in LOW, MEDIUM, HIGH order.
  static std::vector<std::string> QualityKeywords() {
    std::vector<std::string> on;
    for (const char* k : {"SHADER_QUALITY_LOW", "SHADER_QUALITY_MEDIUM", "SHADER_QUALITY_HIGH"})
      if (torvo::ShaderGlobals::IsKeywordEnabled(k)) on.emplace_back(k);
    return on;
  }

  int proxy_calls = 0;
  std::vector<int> shadow_sizes;
  int water_changes = 0;
  int vegetation_changes = 0;
  int radial_blur_calls = 0;
};

}  // namespace quality_test
