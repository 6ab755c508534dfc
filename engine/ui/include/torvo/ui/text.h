#pragma once
// Text: fonts (glyph metrics through FreeType, no rasterising: the render layer builds its own
// glyph atlas from face_path()), rich-text layout, and the Text graphic.
//
// Rich text: <color=#RRGGBB>, <color=#RRGGBBAA> or a named colour (red, green, blue, black,
// white, yellow, cyan, magenta, grey, gray, orange, purple, brown, lime, navy, silver, maroon,
// olive, teal, aqua, fuchsia) up to </color>; <size=N>...</size>; <b>, <i> (accepted, drawn
// plain); <quad size=N width=W .../> reserves a box N * W wide and N high (N% is that share of
// the font size, W% that share of N; a number that does not read counts as the font size and 1). A tag that does not
// parse is shown as text. Every character that is not a tag or a line break gives one quad of four
// vertices, in the order top-left, top-right, bottom-right, bottom-left; spaces give a zero-size
// quad at the pen. Lines break at "\n", and with wrapping at spaces (U+0020 only, so U+00A0 never
// breaks) and between CJK characters; a word longer than the line breaks between characters.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "torvo/core/object.h"
#include "torvo/core/status.h"
#include "torvo/ui/graphic.h"

namespace torvo {

/// Pixel metrics of one glyph at one size; origin on the baseline at the pen, y up.
struct GlyphMetrics {
  float advance = 0.0f;
  float bearing_x = 0.0f;
  float bearing_y = 0.0f;  // top of the glyph box above the baseline
  float width = 0.0f;
  float height = 0.0f;
  int face = -1;  // index into Font::face_path(); -1 when no face has the glyph
};

struct FaceMetrics {
  float ascender = 0.0f;   // above the baseline, positive
  float descender = 0.0f;  // below the baseline, negative
  float line_height = 0.0f;
};

/// One or more font files tried in order for each character (a fallback chain).
class Font final : public Object {
 public:
  ~Font() override;
  const char* type_name() const override { return "Font"; }

  /// Opens the files in order; those that fail are skipped with an error line. Not found when
  /// none opens; an i/o error when the font library cannot start. Never null on success.
  static Result<std::shared_ptr<Font>> Load(const std::vector<std::string>& paths);
  /// The system's Latin face with a CJK fallback, found on the usual Debian paths; shared
  /// while anyone holds it. Null (with an error line) when no font file is installed.
  static std::shared_ptr<Font> Default();

  /// Metrics of `codepoint` at `pixel_size` from the first face that has it; a missing glyph
  /// takes the first face's replacement box. Cached.
  GlyphMetrics Glyph(char32_t codepoint, int pixel_size);
  FaceMetrics Metrics(int pixel_size);
  int face_count() const { return static_cast<int>(faces_.size()); }
  const std::string& face_path(int index) const;

  struct Faces;
  /// Only this class can name the key: fonts are made by Load.
  class Key {
    friend class Font;
    Key() = default;
  };
  Font(Key, std::unique_ptr<Faces> faces);

 private:
  std::unique_ptr<Faces> faces_holder_;
  std::vector<std::string> faces_;
  std::unordered_map<std::uint64_t, GlyphMetrics> glyphs_;
  std::unordered_map<int, FaceMetrics> metrics_;
};

enum class TextAnchor {
  kUpperLeft, kUpperCenter, kUpperRight,
  kMiddleLeft, kMiddleCenter, kMiddleRight,
  kLowerLeft, kLowerCenter, kLowerRight,
};
enum class HorizontalWrapMode { kWrap, kOverflow };
enum class VerticalWrapMode { kTruncate, kOverflow };

/// One quad of the laid-out text.
struct TextGlyph {
  char32_t codepoint = 0;  // 0 for a <quad> box
  int face = -1;
  int pixel_size = 0;
  Rect box;                // in the text's own space
  Color color;
  std::size_t source_offset = 0;  // byte offset of the character in the string
};

struct TextLine {
  std::size_t first_glyph = 0;
  std::size_t glyph_count = 0;
  float width = 0.0f;
  float baseline = 0.0f;
  float height = 0.0f;
};

struct TextLayout {
  std::vector<TextGlyph> glyphs;
  std::vector<TextLine> lines;
  float width = 0.0f;   // widest line
  float height = 0.0f;  // all lines, before truncation
};

struct TextSettings {
  std::shared_ptr<Font> font;
  int font_size = 14;
  float line_spacing = 1.0f;
  TextAnchor alignment = TextAnchor::kUpperLeft;
  bool rich_text = true;
  HorizontalWrapMode horizontal_overflow = HorizontalWrapMode::kWrap;
  VerticalWrapMode vertical_overflow = VerticalWrapMode::kTruncate;
  Color color = Color::White();
};

/// Lays `text` out in `rect` (the text's own space). Without a font the layout is empty.
TextLayout LayoutText(std::string_view text, const TextSettings& settings, const Rect& rect);

class Text : public Graphic {
 public:
  const char* type_name() const override { return "Text"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  void OnCreate() override;

  const std::string& text() const { return text_; }
  virtual void set_text(std::string text);
  /// Null means Font::Default(), taken when the text is created.
  const std::shared_ptr<Font>& font() const { return settings_.font; }
  void set_font(std::shared_ptr<Font> f);
  int font_size() const { return settings_.font_size; }
  /// At least 1.
  void set_font_size(int size);
  float line_spacing() const { return settings_.line_spacing; }
  void set_line_spacing(float spacing);
  TextAnchor alignment() const { return settings_.alignment; }
  void set_alignment(TextAnchor a);
  bool support_rich_text() const { return settings_.rich_text; }
  void set_support_rich_text(bool on);
  HorizontalWrapMode horizontal_overflow() const { return settings_.horizontal_overflow; }
  void set_horizontal_overflow(HorizontalWrapMode m);
  VerticalWrapMode vertical_overflow() const { return settings_.vertical_overflow; }
  void set_vertical_overflow(VerticalWrapMode m);
  /// Accepted for templates; sizes are never fitted.
  bool resize_text_for_best_fit = false;

  /// The layout for the current rectangle and settings (rebuilt when either changed).
  const TextLayout& layout();
  /// Width of the widest line without wrapping.
  float preferred_width();
  /// Height of all lines, wrapped at the current width, without truncation.
  float preferred_height();

  void PopulateMesh(VertexHelper& vh) override;

 protected:
  TextSettings settings_;

 private:
  void Changed();
  std::string text_;
  TextLayout layout_;
  Rect layout_rect_;
  Color layout_color_;
  bool layout_valid_ = false;
};

/// Decodes UTF-8; each bad byte reads as U+FFFD. Offsets are byte offsets of each character.
std::u32string DecodeUtf8(std::string_view text, std::vector<std::size_t>* offsets = nullptr);

}  // namespace torvo
