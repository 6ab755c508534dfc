#pragma once
// Glyph atlases: glyphs of one font rasterised with FreeType into a texture.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/math.h"

namespace torvo {

struct Glyph {
  char32_t code = 0;
  /// Pixel rectangle in the atlas (origin bottom-left) and its UVs.
  Rect pixels{};
  Rect uv{};
  int bearing_x = 0;  // pen to the bitmap's left edge, pixels
  int bearing_y = 0;  // baseline to the bitmap's top edge, pixels (up positive)
  float advance = 0;  // pixels
};

/// Glyphs of one font at one pixel size, rasterised on demand with FreeType into an atlas
/// texture whose pixels carry coverage in every channel (shaders read .r as alpha).
class GlyphAtlas {
 public:
  /// Not found when the font cannot be opened, unsupported when it has no face of that size,
  /// invalid argument for a pixel size outside 1..512 or an atlas size outside 16..8192. Never
  /// null on success.
  static Result<std::unique_ptr<GlyphAtlas>> Open(const std::string& font_path, int pixel_size, int atlas_size);
  /// The first of the usual CJK-capable system fonts that exists; "" when none does.
  static std::string DefaultFontPath();
  /// Only this class can name the key: atlases are made by Open.
  class Key {
    friend class GlyphAtlas;
    Key() = default;
  };
  explicit GlyphAtlas(Key);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  /// The glyph, rasterised on first use; null when the font lacks it or the atlas is full (an
  /// error line the first time).
  const Glyph* GetGlyph(char32_t code);
  /// Coverage 0..255 of an atlas pixel.
  std::uint8_t Coverage(int x, int y) const;
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  int pixel_size() const { return pixel_size_; }
  int line_height() const { return line_height_; }
  int ascender() const { return ascender_; }

 private:
  struct Face;
  std::unique_ptr<Face> face_;
  std::shared_ptr<Texture2D> texture_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::vector<std::uint8_t> coverage_;
  int atlas_size_ = 0;
  int pixel_size_ = 0;
  int line_height_ = 0;
  int ascender_ = 0;
  int pen_x_ = 1, pen_y_ = 1, row_height_ = 0;
  bool full_reported_ = false;
};

}  // namespace torvo
