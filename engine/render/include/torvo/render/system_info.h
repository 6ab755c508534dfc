#pragma once
// The capability table: what the device can do.

#include <cstdint>
#include <string>
#include <vector>

#include "torvo/render/render_texture.h"

namespace torvo {

enum class GraphicsTier : std::uint8_t { kTier1 = 1, kTier2 = 2, kTier3 = 3 };

/// The capability table: what the device can do. Devices fill it when created; tests set it.
struct SystemInfo {
  bool supports_image_effects = true;
  GraphicsTier graphics_tier = GraphicsTier::kTier3;
  std::string device_model = "torvo";
  std::string graphics_device_name = "recording";
  int max_texture_size = 8192;
  /// Formats that can be rendered into; every format by default.
  std::vector<RenderTextureFormat> render_texture_formats = {
      RenderTextureFormat::kARGB32,   RenderTextureFormat::kARGBHalf, RenderTextureFormat::kRGB111110Float,
      RenderTextureFormat::kR8,       RenderTextureFormat::kARGB4444, RenderTextureFormat::kRGB565,
      RenderTextureFormat::kARGB1555, RenderTextureFormat::kDefault,  RenderTextureFormat::kDefaultHDR,
      RenderTextureFormat::kDepth,    RenderTextureFormat::kRGHalf};

  bool SupportsRenderTextureFormat(RenderTextureFormat f) const;
  static SystemInfo& Get();
  static void Reset();
};

}  // namespace torvo
