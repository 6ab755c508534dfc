// Fonts through FreeType: only metrics are read here; glyph images are the render layer's job.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>

#include "torvo/core/log.h"
#include "torvo/ui/text.h"

namespace torvo {

// Owns the FreeType library and its faces; `faces` and `sizes` run in parallel by index. Faces are
// released before the library, because FT_Done_FreeType destroys those still open and a later
// FT_Done_Face would touch freed memory.
struct Font::Faces {
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;
  std::vector<int> sizes;  // the pixel size each face is set to now
  ~Faces() {
    for (FT_Face f : faces) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
  // Skips FreeType when the face already has this size. On failure the recorded size is left
  // alone, so the next request tries again.
  bool SetSize(std::size_t i, int size) {
    if (sizes[i] == size) return true;
    if (FT_Set_Pixel_Sizes(faces[i], 0, static_cast<FT_UInt>(size)) != 0) return false;
    sizes[i] = size;
    return true;
  }
};

namespace {
// FreeType's 26.6 fixed point has 64 units to the pixel: 832 becomes 13.0.
float From26_6(FT_Pos v) { return static_cast<float>(v) / 64.0f; }
// The upper bound also keeps a size inside the 16 bits that the key in Glyph gives it.
int ClampSize(int size) { return std::clamp(size, 1, 1024); }
}  // namespace

Font::Font(Key, std::unique_ptr<Faces> faces) : Object("Font"), faces_holder_(std::move(faces)) {}
Font::~Font() = default;

// The order of `paths` is the fallback order: Glyph searches the faces from first to last, and
// Metrics reads the first. A file that will not open is logged and skipped; loading fails if none
// is left.
Result<std::shared_ptr<Font>> Font::Load(const std::vector<std::string>& paths) {
  auto faces = std::make_unique<Faces>();
  if (FT_Init_FreeType(&faces->library) != 0) return Status::IoError("FreeType could not start");
  std::vector<std::string> opened;
  for (const auto& path : paths) {
    FT_Face face = nullptr;
    // A bitmap-only font opens but is refused, so its face must be closed here: it is not yet in
    // Faces, whose destructor would do it.
    if (FT_New_Face(faces->library, path.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
      if (face) FT_Done_Face(face);
      Log::Error("Font.Load: cannot open font file " + path);
      continue;
    }
    faces->faces.push_back(face);
    // Zero is never requested, as sizes are clamped to at least 1, so the first SetSize on a face
    // does reach FreeType.
    faces->sizes.push_back(0);
    opened.push_back(path);
  }
  if (faces->faces.empty()) return Status::NotFound("no font file could be opened");
  auto font = std::make_shared<Font>(Key(), std::move(faces));
  // Holds the opened paths alone, so that face_path(i) names the file of face i even when some
  // were skipped.
  font->faces_ = std::move(opened);
  return font;
}

// Takes the first Latin file found, then the first CJK file, so Latin comes first in the fallback
// order when both exist. A failure is not cached: the next call searches the disk again.
std::shared_ptr<Font> Font::Default() {
  // Shared while in use; reopened after the last holder lets go.
  static std::weak_ptr<Font> cache;
  if (auto f = cache.lock()) return f;
  static const char* const kLatin[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
  };
  static const char* const kCjk[] = {
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
      "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
  };
  std::vector<std::string> paths;
  std::error_code ec;
  for (const char* p : kLatin)
    if (std::filesystem::exists(p, ec)) { paths.emplace_back(p); break; }
  for (const char* p : kCjk)
    if (std::filesystem::exists(p, ec)) { paths.emplace_back(p); break; }
  std::shared_ptr<Font> font = paths.empty() ? nullptr : Load(paths).value_or(nullptr);
  if (!font) {
    Log::Error("Font.Default: no usable font file is installed (fonts-dejavu-core, fonts-wqy-microhei)");
    return nullptr;
  }
  cache = font;
  return font;
}

// A bad index yields a static empty string, so the returned reference stays valid.
const std::string& Font::face_path(int index) const {
  static const std::string kNone;
  return index >= 0 && index < face_count() ? faces_[static_cast<std::size_t>(index)] : kNone;
}

// Results are cached under the code point shifted left by 16 bits, with the size in the low bits:
// 'A' (0x41) at 16 pixels has the key 0x410010.
GlyphMetrics Font::Glyph(char32_t codepoint, int pixel_size) {
  pixel_size = ClampSize(pixel_size);
  std::uint64_t key = (static_cast<std::uint64_t>(codepoint) << 16) | static_cast<std::uint64_t>(pixel_size);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  GlyphMetrics m;
  Faces& f = *faces_holder_;
  std::size_t chosen = 0;
  FT_UInt index = 0;
  // Index 0 is FreeType's missing glyph. If no face has the character, the loop ends with index 0
  // and face 0, whose missing glyph is then measured, and m.face keeps its default.
  for (std::size_t i = 0; i < f.faces.size(); ++i) {
    index = FT_Get_Char_Index(f.faces[i], codepoint);
    if (index != 0) {
      chosen = i;
      m.face = static_cast<int>(i);
      break;
    }
  }
  if (f.SetSize(chosen, pixel_size) &&
      FT_Load_Glyph(f.faces[chosen], index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0) {
    const FT_Glyph_Metrics& g = f.faces[chosen]->glyph->metrics;
    m.advance = From26_6(g.horiAdvance);
    m.bearing_x = From26_6(g.horiBearingX);
    m.bearing_y = From26_6(g.horiBearingY);
    m.width = From26_6(g.width);
    m.height = From26_6(g.height);
  }
  // A glyph that failed to load is cached too, with default measurements, and is not tried again.
  glyphs_.emplace(key, m);
  return m;
}

// Line metrics come from face 0 alone, so lines keep one height even where characters fall back to
// another face.
FaceMetrics Font::Metrics(int pixel_size) {
  pixel_size = ClampSize(pixel_size);
  if (auto it = metrics_.find(pixel_size); it != metrics_.end()) return it->second;
  FaceMetrics m;
  Faces& f = *faces_holder_;
  if (f.SetSize(0, pixel_size)) {
    const FT_Size_Metrics& s = f.faces[0]->size->metrics;
    m.ascender = From26_6(s.ascender);
    m.descender = From26_6(s.descender);
    m.line_height = From26_6(s.height);
  }
  // Gives a usable line height if sizing failed or the font reports none: a 20 pixel request then
  // gets 20.
  if (m.line_height <= 0.0f) m.line_height = static_cast<float>(pixel_size);
  metrics_.emplace(pixel_size, m);
  return m;
}

}  // namespace torvo
