#pragma once
// Textures on the CPU side: 8-bit RGBA pixels, row 0 at the bottom (as GPUs sample them).
// The render layer uploads them; the scripts read and write pixels and encode PNG.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/math.h"

namespace torvo {

enum class FilterMode : std::uint8_t { kPoint, kBilinear, kTrilinear };
enum class WrapMode : std::uint8_t { kRepeat, kClamp, kMirror };

class Texture2D final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kTexture;
  /// Largest width or height; decoding refuses bigger images, sizes are clamped to it.
  static constexpr int kMaxSize = 16384;

  /// A texture of the given size (each clamped to 0..kMaxSize) filled with transparent black.
  Texture2D(std::string name, int width, int height);
  const char* type_name() const override { return "Texture2D"; }

  /// Decodes PNG, JPEG or BMP bytes (told apart by their signature). Damaged for anything else
  /// and for damaged or truncated files; unsupported for images above kMaxSize.
  static Result<std::shared_ptr<Texture2D>> Decode(std::string name, std::span<const std::uint8_t> bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  /// width * height * 4 bytes, RGBA, bottom row first.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::vector<std::uint8_t>& mutable_pixels() { ++revision_; return pixels_; }
  /// Clamped to the edges; clear for an empty texture.
  Color GetPixel(int x, int y) const;
  /// Channels clamped to 0..1 and rounded to bytes; outside the texture nothing happens.
  void SetPixel(int x, int y, const Color& c);
  /// Bilinear sample at normalised coordinates (0..1, texel centres at (i + 0.5) / size),
  /// clamped to the edges.
  Color GetPixelBilinear(float u, float v) const;
  /// Resamples to a new size with bilinear filtering; false (and unchanged) for a size outside
  /// 1..kMaxSize.
  bool Resize(int width, int height);
  /// PNG file bytes of the current pixels (top row first, as PNG stores them); empty for an
  /// empty texture.
  std::vector<std::uint8_t> EncodeToPNG() const;

  FilterMode filter_mode = FilterMode::kBilinear;
  WrapMode wrap_mode = WrapMode::kClamp;
  /// Bumped on every pixel change, so the render layer knows when to upload again.
  std::uint64_t revision() const { return revision_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t revision_ = 1;
};

/// A rectangle of a texture (pixels, origin bottom-left) with a pivot (0..1 of the rectangle).
class Sprite final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kSprite;
  Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f})
      : Asset(AssetType::kSprite, std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}
  /// The whole texture, centred pivot, named like the texture.
  static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture2D> texture);
  /// Reads {"texture": name, "rect": [x, y, w, h], "pivot": [x, y]}; rect (default: the whole
  /// texture) and pivot (default: centre) may be left out. The texture is found by LookupAsset;
  /// not found when it is missing, damaged for a bad document or a rectangle that leaves it.
  static Result<std::shared_ptr<Sprite>> Decode(std::string name, std::span<const std::uint8_t> bytes);
  const char* type_name() const override { return "Sprite"; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  const Vec2& pivot() const { return pivot_; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vec2 pivot_;
};

}  // namespace torvo
