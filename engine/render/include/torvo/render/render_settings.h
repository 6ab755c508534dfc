#pragma once
// Scene-wide lighting, fog and baked lightmaps (process-wide).

#include <cstdint>
#include <memory>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/math.h"
#include "torvo/render/light.h"
#include "torvo/render/material.h"

namespace torvo {

enum class FogMode : std::uint8_t { kLinear, kExponential, kExponentialSquared };

/// Scene-wide lighting and fog (process-wide, like the global shader state).
struct RenderSettings {
  bool fog = false;
  FogMode fog_mode = FogMode::kExponentialSquared;
  Color fog_color{0.5f, 0.5f, 0.5f, 1.0f};
  float fog_density = 0.01f;
  float fog_start_distance = 0.0f;
  float fog_end_distance = 300.0f;
  std::shared_ptr<Material> skybox;
  Color ambient_light{0.2f, 0.2f, 0.2f, 1.0f};
  /// The main light; when null the brightest enabled directional light is used.
  std::weak_ptr<Light> sun;

  static RenderSettings& Get();
  static void Reset();
};

struct LightmapData {
  std::shared_ptr<Texture2D> color;
  std::shared_ptr<Texture2D> direction;
};

/// Baked lightmaps by index (process-wide).
struct LightmapSettings {
  std::vector<LightmapData> lightmaps;
  static LightmapSettings& Get();
  static void Reset();
};

}  // namespace torvo
