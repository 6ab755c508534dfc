#pragma once
// Scene-wide lighting, fog and baked lightmaps (process-wide).

#include <cstdint>
#include <memory>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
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

/// A scene's baked lightmaps, as a scene document carries them: from its creation the colour
/// textures of `lightmaps` are LightmapSettings' lightmaps by index (directions none); when it is
/// destroyed it takes back the ones it set, unless somebody replaced them since.
class SceneLightmaps final : public Component {
 public:
  const char* type_name() const override { return "SceneLightmaps"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  std::vector<std::shared_ptr<Texture2D>> lightmaps;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  std::vector<LightmapData> applied_;
};

}  // namespace torvo
