// PNG screenshots of render targets.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "torvo/io/files.h"
#include "torvo/render/render.h"

namespace torvo {

std::vector<std::uint8_t> EncodePng(const Texture2D& texture) {
  std::vector<std::uint8_t> out;
  const int w = texture.width(), h = texture.height();
  if (w <= 0 || h <= 0) return out;
  // PNG rows run top to bottom; the texture's run bottom to top, so write it flipped.
  const std::uint8_t* last_row = texture.pixels().data() + static_cast<std::size_t>(h - 1) * w * 4;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        auto* p = static_cast<std::uint8_t*>(data);
        v->insert(v->end(), p, p + size);
      },
      &out, w, h, 4, last_row, -w * 4);
  return out;
}

bool SaveScreenshot(Device& device, RenderTexture* source, const std::string& path, std::string* error) {
  std::string read_error;
  auto pixels = device.ReadPixels(source, &read_error);
  if (!pixels) {
    if (error) *error = "screenshot: " + read_error;
    return false;
  }
  const auto png = EncodePng(*pixels);
  if (png.empty()) {
    if (error) *error = "screenshot: empty image";
    return false;
  }
  auto result = io::WriteFileAtomic(path, png.data(), png.size());
  if (!result) {
    if (error) *error = "screenshot: " + result.error;
    return false;
  }
  return true;
}

}  // namespace torvo
