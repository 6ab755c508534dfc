#pragma once
// Lights.

#include <cstdint>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

enum class LightType : std::uint8_t { kDirectional, kPoint, kSpot };

/// The forward pass shades with one main light (RenderSettings::sun, else the brightest
/// directional light); the other fields are carried for the scripts and the effects.
class Light final : public Component {
 public:
  const char* type_name() const override { return "Light"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  LightType type = LightType::kDirectional;
  Color color = Color::White();
  float intensity = 1.0f;
  float range = 10.0f;
  float spot_angle = 30.0f;  // degrees
  bool shadows = false;
  std::uint32_t culling_mask = 0xFFFFFFFFu;
};

}  // namespace torvo
