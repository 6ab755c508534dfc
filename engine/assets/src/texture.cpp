/*
 * Turns PNG, JPEG and BMP bytes into four-channel, 8-bit textures and lets callers read, edit,
 * sample, resize and re-encode them. Pixels lie in one buffer with the bottom row first, while the
 * files and stb put the top row first, so rows are flipped on the way in and on the way out.
 * Decoding goes from cheap checks to costly ones: signature, header, size limits, BMP length, and
 * only then the pixels. Resizing is built on bilinear sampling, which in turn relies on the edge
 * clamping of single-pixel reads. A sprite can be made that covers a whole texture.
 */
#include "torvo/assets/texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// The stb implementations come from the system's libstb, linked by this module's CMakeLists.

namespace torvo {
namespace {

// The size test comes first so that memcmp never reads past a short or empty input. A prefix given
// as a literal ends at its first NUL, so a signature containing one would need an explicit length.
bool HasPrefix(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// stb reads more formats than we accept, and some of them (TGA) have no signature at all, so
// random bytes could pass as an image. Only these three are let through.
const char* ImageFormat(std::span<const std::uint8_t> bytes) {
  if (HasPrefix(bytes, "\x89PNG\r\n\x1a\n")) return "PNG";
  if (HasPrefix(bytes, "\xFF\xD8\xFF")) return "JPEG";
  if (HasPrefix(bytes, "BM")) return "BMP";
  return nullptr;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// stb reads past the end of a BMP as zeros, so a truncated file would decode as a picture with
// a black band. Uncompressed BMPs say how many bytes their rows take; hold them to it.
bool BmpComplete(std::span<const std::uint8_t> bytes) {
  // 26 bytes reach the end of the bit depth in the short 12-byte header; the longer headers are
  // read up to byte 34, hence the second check below.
  if (bytes.size() < 26) return false;
  const std::uint32_t offset = Le32(&bytes[10]);
  const std::uint32_t header = Le32(&bytes[14]);
  std::uint64_t width = 0, height = 0, bpp = 0, compression = 0;
  if (header == 12) {
    width = Le16(&bytes[18]);
    height = Le16(&bytes[20]);
    bpp = Le16(&bytes[24]);
  } else {
    if (bytes.size() < 34) return false;
    // A negative height marks rows stored top first; only its magnitude matters here. Widening
    // before negating keeps the lowest 32-bit value from overflowing.
    const auto h = static_cast<std::int32_t>(Le32(&bytes[22]));
    width = static_cast<std::int32_t>(Le32(&bytes[18])) < 0 ? 0 : Le32(&bytes[18]);
    height = h < 0 ? 0 - static_cast<std::int64_t>(h) : h;
    bpp = Le16(&bytes[28]);
    compression = Le32(&bytes[30]);
  }
  if (compression != 0 && compression != 3) return true;  // run-length rows: stb refuses them itself
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::uint64_t row = (width * bpp + 31) / 32 * 4;
  return offset + row * height <= bytes.size();
}

// Widens before multiplying, so the product is not computed in int.
std::size_t PixelBytes(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// Copies rows in reverse order: PNG and friends store the top row first, we the bottom row.
void CopyFlipped(const std::uint8_t* src, std::uint8_t* dst, int width, int height) {
  // With height 3, source row 0 lands in row 2 and row 1 stays in the middle. Flipping twice
  // restores the order, so decoding and encoding share this. The buffers must not overlap.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<std::size_t>(height - 1 - y) * row, src + static_cast<std::size_t>(y) * row, row);
}

// Call it right after the stb call that failed, since it reports the latest failure.
std::string Reason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown error";
}

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// stb may deliver one PNG in several pieces, so each call appends to the vector passed as context.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

// The buffer is sized from the clamped members, so they must be declared before pixels_. A
// negative size becomes 0 and gives an empty texture; otherwise every pixel starts as transparent
// black.
Texture2D::Texture2D(std::string name, int width, int height)
    : Asset(AssetType::kTexture, std::move(name)),
      width_(std::clamp(width, 0, kMaxSize)),
      height_(std::clamp(height, 0, kMaxSize)),
      pixels_(PixelBytes(width_, height_), 0) {}

Result<std::shared_ptr<Texture2D>> Texture2D::Decode(std::string name, std::span<const std::uint8_t> bytes) {
  const char* format = ImageFormat(bytes);
  if (!format)
    return Status::Damaged("Texture2D.Decode(" + name + "): not a PNG, JPEG or BMP file");
  // stb takes the length as an int, so a larger size must be refused before the cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return Status::Unsupported("Texture2D.Decode(" + name + "): file too large");
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  // The header alone first: a damaged size field must not make us allocate gigabytes.
  if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &comp))
    return Status::Damaged(std::string("Texture2D.Decode(") + name + "): damaged " + format + " file (" + Reason() + ")");
  if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)
    return Status::Unsupported("Texture2D.Decode(" + name + "): " + std::to_string(w) + "x" + std::to_string(h) +
                           " is outside 1.." + std::to_string(kMaxSize));
  if (std::string_view(format) == "BMP" && !BmpComplete(bytes))
    return Status::Damaged("Texture2D.Decode(" + name + "): truncated BMP file");
  // The final 4 makes stb expand every image to four channels; comp still reports the file's own
  // count.
  std::unique_ptr<stbi_uc, StbFree> data(stbi_load_from_memory(bytes.data(), size, &w, &h, &comp, 4));
  if (!data)
    return Status::Damaged(std::string("Texture2D.Decode(") + name + "): damaged " + format + " file (" + Reason() + ")");
  // The name is moved only here because the error messages above still need it. The size already
  // passed the limits, so the constructor clamps nothing and the copy fits.
  auto texture = std::make_shared<Texture2D>(std::move(name), w, h);
  CopyFlipped(data.get(), texture->pixels_.data(), w, h);
  return texture;
}

// Coordinates outside the texture read the nearest edge pixel, which bilinear sampling depends on.
Color Texture2D::GetPixel(int x, int y) const {
  if (width_ == 0 || height_ == 0) return Color::Clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

// Unlike GetPixel, a position outside is ignored, so a stray write cannot alter the edge.
void Texture2D::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &mutable_pixels()[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (width_ == 0 || height_ == 0) return Color::Clear();
  // NaN would pass through clamp and have no valid conversion to int; infinities are also read as
  // 0.
  if (!std::isfinite(u)) u = 0.0f;
  if (!std::isfinite(v)) v = 0.0f;
  // Texel centres sit at (i + 0.5) / size; clamping here keeps the far-off coordinates cheap.
  const float x = std::clamp(u, 0.0f, 1.0f) * width_ - 0.5f;
  const float y = std::clamp(v, 0.0f, 1.0f) * height_ - 0.5f;
  // At width 4, u = 0.5 gives x = 1.5: an even mix of columns 1 and 2. u = 0 gives -0.5, so
  // columns -1 and 0, both read as column 0.
  const int x0 = FloorToInt(x);
  const int y0 = FloorToInt(y);
  const float fx = x - x0;
  const float fy = y - y0;
  const Color bottom = LerpColor(GetPixel(x0, y0), GetPixel(x0 + 1, y0), fx);
  const Color top = LerpColor(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), fx);
  return LerpColor(bottom, top, fy);
}

bool Texture2D::Resize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return false;
  std::vector<std::uint8_t> out(PixelBytes(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Samples at the centre of each new pixel: going from width 4 to 2, x = 0 gives u = 0.25 and
      // mixes old columns 0 and 1 equally. An empty texture yields transparent pixels.
      const Color c = GetPixelBilinear((x + 0.5f) / width, (y + 0.5f) / height);
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
      p[3] = ToByte(c.a);
    }
  }
  // The old size must stay in place until the loops end, because sampling reads it together with
  // the old pixels.
  width_ = width;
  height_ = height;
  mutable_pixels() = std::move(out);
  return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  std::vector<std::uint8_t> png;
  if (width_ == 0 || height_ == 0) return png;
  std::vector<std::uint8_t> top_first(pixels_.size());
  CopyFlipped(pixels_.data(), top_first.data(), width_, height_);
  // A failed write may already have appended some bytes; clearing them means an empty result is
  // the one sign of failure, as it is for an empty texture.
  if (!stbi_write_png_to_func(AppendBytes, &png, width_, height_, 4, top_first.data(), width_ * 4)) png.clear();
  return png;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture2D> texture) {
  if (!texture) return nullptr;
  Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  // Copied before the texture pointer is moved away in the next statement.
  std::string name = texture->name();
  return std::make_shared<Sprite>(std::move(name), std::move(texture), rect);
}

}  // namespace torvo
