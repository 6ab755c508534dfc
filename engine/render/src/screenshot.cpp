// PNG screenshots of render targets.
#include <stb/stb_image_resize.h>

#include "torvo/assets/texture.h"
#include "torvo/files/files.h"
#include "torvo/render/device.h"

namespace torvo {

// Reads a render target back from the device, resizes the picture if asked, encodes it as PNG and
// writes it to path. The size limit is checked before the readback, so an oversized request costs
// no device work. The first step that fails ends the call, and the file is written only once the
// whole PNG exists in memory.
Status SaveScreenshot(Device& device, RenderTexture* source, const std::string& path, int width, int height) {
  if (width > Texture2D::kMaxSize || height > Texture2D::kMaxSize)
    return Status::InvalidArgument("screenshot: " + std::to_string(width) + "x" + std::to_string(height) +
                                   " is larger than " + std::to_string(Texture2D::kMaxSize));
  auto pixels = device.ReadPixels(source);
  if (!pixels) return pixels.status().WithContext("screenshot");
  std::shared_ptr<Texture2D> image = *pixels;
  // Both sizes must be positive to take effect: a 1920x1080 source with 960 and 0 is saved at
  // 1920x1080.
  if (width > 0 && height > 0 && (width != image->width() || height != image->height())) {
    auto scaled = std::make_shared<Texture2D>(image->name(), width, height);
    // Rows stay in the order they come in; channel 3 is alpha, which the filter leaves linear.
    if (!stbir_resize_uint8_srgb(image->pixels().data(), image->width(), image->height(), 0,
                                 scaled->mutable_pixels().data(), width, height, 0, 4, 3, 0))
      return Status::IoError("screenshot: the picture could not be resampled");
    image = std::move(scaled);
  }
  const auto png = image->EncodeToPNG();
  if (png.empty()) return Status::IoError("screenshot: the image could not be encoded");
  return files::WriteFileAtomic(path, png.data(), png.size()).WithContext("screenshot");
}

}  // namespace torvo
