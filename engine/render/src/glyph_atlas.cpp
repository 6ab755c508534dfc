// Glyph atlases: FreeType rasterises glyphs on demand into shelves of one atlas texture.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

#include "torvo/core/log.h"
#include "torvo/render/glyph_atlas.h"

namespace torvo {

// Turns characters into white glyph images in a single square texture, rasterising each one with
// FreeType the first time it is asked for. Open validates the sizes, loads the font and allocates
// a blank atlas; GetGlyph then answers from its cache or renders, packs and records a new glyph.
// Packing fills a shelf from left to right and starts another above it when the row runs out.
// Coverage is kept both in a single-channel copy, which can be queried by pixel, and in the
// texture.
struct GlyphAtlas::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    // The face must go before its library, since FT_Done_FreeType also destroys the faces still
    // attached to it. The null checks cover an Open that failed partway.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

std::string GlyphAtlas::DefaultFontPath() {
  static const char* kCandidates[] = {
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
      "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  std::error_code ec;
  for (const char* p : kCandidates)
    if (std::filesystem::is_regular_file(p, ec)) return p;
  return "";
}

Result<std::unique_ptr<GlyphAtlas>> GlyphAtlas::Open(const std::string& font_path, int pixel_size, int atlas_size) {
  if (pixel_size < 1 || pixel_size > 512) return Status::InvalidArgument("glyph atlas: pixel size out of range");
  if (atlas_size < 16 || atlas_size > 8192) return Status::InvalidArgument("glyph atlas: atlas size out of range");
  auto atlas = std::make_unique<GlyphAtlas>(GlyphAtlas::Key());
  atlas->face_ = std::make_unique<Face>();
  if (FT_Init_FreeType(&atlas->face_->library) != 0) return Status::IoError("glyph atlas: FreeType failed to start");
  if (FT_New_Face(atlas->face_->library, font_path.c_str(), 0, &atlas->face_->face) != 0)
    return Status::NotFound("glyph atlas: cannot open font " + font_path);
  if (FT_Set_Pixel_Sizes(atlas->face_->face, 0, static_cast<FT_UInt>(pixel_size)) != 0)
    return Status::Unsupported("glyph atlas: font has no size " + std::to_string(pixel_size));
  atlas->pixel_size_ = pixel_size;
  atlas->atlas_size_ = atlas_size;
  const FT_Size_Metrics& m = atlas->face_->face->size->metrics;
  // FreeType metrics are in 1/64 pixel, so a height of 1216 becomes 19; the shift drops any
  // fraction.
  atlas->line_height_ = static_cast<int>(m.height >> 6);
  atlas->ascender_ = static_cast<int>(m.ascender >> 6);
  atlas->coverage_.assign(static_cast<std::size_t>(atlas_size) * atlas_size, 0);
  atlas->texture_ = std::make_shared<Texture2D>("GlyphAtlas " + std::to_string(pixel_size), atlas_size, atlas_size);
  return atlas;
}

GlyphAtlas::GlyphAtlas(Key) {}
// Defined here because destroying face_ needs the complete Face type.
GlyphAtlas::~GlyphAtlas() = default;

std::uint8_t GlyphAtlas::Coverage(int x, int y) const {
  if (x < 0 || y < 0 || x >= atlas_size_ || y >= atlas_size_) return 0;
  return coverage_[static_cast<std::size_t>(y) * atlas_size_ + x];
}

const Glyph* GlyphAtlas::GetGlyph(char32_t code) {
  if (auto it = glyphs_.find(code); it != glyphs_.end()) return &it->second;
  FT_Face face = face_->face;
  const FT_UInt index = FT_Get_Char_Index(face, code);
  // Index 0 means the font lacks the character. Such misses are not cached, so the lookup repeats
  // on each call.
  if (index == 0 && code != 0) return nullptr;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return nullptr;
  const FT_Bitmap& bm = face->glyph->bitmap;
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  // Shelf packing with a one-pixel gutter so bilinear sampling never bleeds between glyphs.
  if (pen_x_ + w + 1 > atlas_size_) {
    // With a 256-pixel atlas, pen_x_ at 250 and a width of 10, 261 exceeds 256, so the glyph opens
    // a new shelf.
    pen_x_ = 1;
    pen_y_ += row_height_ + 1;
    row_height_ = 0;
  }
  if (pen_y_ + h + 1 > atlas_size_ || w + 2 > atlas_size_) {
    if (!full_reported_)
      Log::Error("Torvo.GlyphAtlas: atlas of " + std::to_string(atlas_size_) + " pixels full at size " +
                 std::to_string(pixel_size_) + "; further glyphs are not drawn");
    full_reported_ = true;
    return nullptr;
  }
  Glyph g;
  g.code = code;
  g.bearing_x = face->glyph->bitmap_left;
  g.bearing_y = face->glyph->bitmap_top;
  g.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  // Atlas rows are stored bottom first, FreeType's top first.
  const int x0 = pen_x_, y0 = pen_y_;
  // A blank glyph such as a space skips the copy but still gets an entry, because its advance is
  // needed for layout.
  if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    auto& px = texture_->mutable_pixels();
    for (int row = 0; row < h; ++row) {
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      // With y0 = 10 and h = 3, source row 0 lands on y 12 and row 2 on y 10.
      const int y = y0 + (h - 1 - row);
      for (int col = 0; col < w; ++col) {
        const std::uint8_t c = src[col];
        coverage_[static_cast<std::size_t>(y) * atlas_size_ + x0 + col] = c;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * atlas_size_ + x0 + col) * 4];
        p[0] = p[1] = p[2] = p[3] = c;
      }
    }
  }
  g.pixels = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w), static_cast<float>(h)};
  const float s = static_cast<float>(atlas_size_);
  // Origin and size as fractions of the atlas: x0 = 64 in 256 pixels gives 0.25.
  g.uv = {x0 / s, y0 / s, w / s, h / s};
  pen_x_ += w + 1;
  row_height_ = std::max(row_height_, h);
  return &glyphs_.emplace(code, g).first->second;
}

}  // namespace torvo
