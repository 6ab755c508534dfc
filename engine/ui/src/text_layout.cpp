// Rich-text parsing and line layout. Sections: UTF-8, tags, line breaking, placement.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "torvo/ui/text.h"

namespace torvo {

// --- UTF-8 ----------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s, std::vector<std::size_t>* offsets) {
  // One offset is stored per code point, the byte where it began, so that a glyph can be traced
  // back to its place in the source text.
  std::u32string out;
  out.reserve(s.size());
  if (offsets) offsets->clear();
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte or an invalid
    // lead gives 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Unless a whole sequence proves valid, one byte is consumed and U+FFFD stands for it, so the
    // loop moves on for bad input. A text that ends in E2 82 yields two of them.
    char32_t cp = 0xFFFD;
    std::size_t used = 1;
    if (len == 1) {
      cp = b;
    } else if (len > 1 && i + static_cast<std::size_t>(len) <= s.size()) {
      // Keeps the lead's payload bits. For E2 82 AC the mask is 0x0F, leaving 2; adding six bits
      // at a time gives 0x82, then 0x20AC.
      char32_t v = b & (0xFF >> (len + 1));
      bool ok = true;
      for (int k = 1; k < len && ok; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        ok = (c & 0xC0) == 0x80;
        v = (v << 6) | (c & 0x3F);
      }
      static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, such as C0 80 for zero, as well as surrogates and values past the
      // end of Unicode.
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        used = static_cast<std::size_t>(len);
      }
    }
    out.push_back(cp);
    if (offsets) offsets->push_back(i);
    i += used;
  }
  return out;
}

namespace {

// --- tags -----------------------------------------------------------------------------------

struct Item {
  // One character or inline quad with its colour and size already resolved, so line breaking and
  // placement need know nothing of tags.
  char32_t cp = 0;
  std::size_t offset = 0;
  Color color;
  int size = 0;
  bool newline = false;
  bool quad = false;
  float quad_width = 0.0f, quad_height = 0.0f;
};

// Lower case makes tags case-insensitive. Non-ASCII becomes '?', which also keeps the argument to
// tolower in its valid range.
std::string Lower(std::u32string_view v) {
  std::string s;
  for (char32_t c : v) s.push_back(c < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
  return s;
}

// Capitals need no case here because the tag body has been through Lower.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Color> ParseColor(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  if (!v.empty() && v[0] == '#') {
    if (v.size() != 7 && v.size() != 9) return std::nullopt;
    std::uint8_t ch[4] = {0, 0, 0, 255};
    // Each step reads the two digits after position k, so "#ff8000" fills 255, 128, 0 and leaves
    // alpha at 255.
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
      int hi = Hex(v[k + 1]), lo = k + 2 < v.size() ? Hex(v[k + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[k / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Color::FromBytes(ch[0], ch[1], ch[2], ch[3]);
  }
  struct Named { const char* name; Color c; };
  static const Named kNamed[] = {
      {"red", {1, 0, 0}}, {"green", {0, 0.5f, 0}}, {"blue", {0, 0, 1}}, {"black", {0, 0, 0}},
      {"white", {1, 1, 1}}, {"yellow", {1, 1, 0}}, {"cyan", {0, 1, 1}}, {"magenta", {1, 0, 1}},
      {"grey", {0.5f, 0.5f, 0.5f}}, {"gray", {0.5f, 0.5f, 0.5f}}, {"orange", {1, 0.647f, 0}},
      {"purple", {0.5f, 0, 0.5f}}, {"brown", {0.647f, 0.165f, 0.165f}}, {"lime", {0, 1, 0}},
      {"navy", {0, 0, 0.5f}}, {"silver", {0.75f, 0.75f, 0.75f}}, {"maroon", {0.5f, 0, 0}},
      {"olive", {0.5f, 0.5f, 0}}, {"teal", {0, 0.5f, 0.5f}}, {"aqua", {0, 1, 1}}, {"fuchsia", {1, 0, 1}},
  };
  for (const auto& n : kNamed)
    if (v == n.name) return n.c;
  return std::nullopt;
}

std::optional<float> ParseNumber(const std::string& v) {
  float f = 0.0f;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
  // The whole string must be a number, so "12px" fails. The negated comparison also turns away
  // NaN, and the upper limit keeps the later conversion to int in range.
  if (ec != std::errc() || p != v.data() + v.size() || !(f >= 0.0f) || f > 1e6f) return std::nullopt;
  return f;
}

/// The value of `name=` among the space-separated attributes of a tag body.
std::optional<std::string> Attribute(const std::string& body, const std::string& name) {
  std::size_t pos = 0;
  while ((pos = body.find(name + "=", pos)) != std::string::npos) {
    // The name must start the body or follow a space, so a search for "size" passes over
    // "fontsize=".
    if (pos == 0 || body[pos - 1] == ' ') {
      std::size_t start = pos + name.size() + 1, end = body.find(' ', start);
      std::string v = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // In a tag that ends "width=2/", the slash closes the tag and is not part of the value.
      if (!v.empty() && v.back() == '/') v.pop_back();
      return v;
    }
    pos += name.size();
  }
  return std::nullopt;
}

/// A number attribute; "N%" is that share of `whole`.
std::optional<float> Measure(const std::string& body, const std::string& name, float whole) {
  auto v = Attribute(body, name);
  if (!v) return std::nullopt;
  if (!v->empty() && v->back() == '%') {
    v->pop_back();
    auto n = ParseNumber(*v);
    if (!n) return std::nullopt;
    return *n * whole / 100.0f;
  }
  return ParseNumber(*v);
}

// Flattens tagged text into items, with a stack each for open colours and sizes. The stacks are
// not reset, so use one parser per text; a tag left open applies up to the end.
class Parser {
 public:
  Parser(const TextSettings& s) : base_color_(s.color), base_size_(s.font_size) {}

  std::vector<Item> Parse(std::string_view text, bool rich) {
    std::vector<std::size_t> offsets;
    std::u32string cps = DecodeUtf8(text, &offsets);
    std::vector<Item> items;
    for (std::size_t i = 0; i < cps.size(); ++i) {
      if (rich && cps[i] == U'<') {
        std::size_t close = cps.find(U'>', i + 1);
        // A tag that is not understood falls through, and its '<' and what follows appear as
        // ordinary text.
        if (close != std::u32string::npos && Tag(std::u32string_view(cps).substr(i + 1, close - i - 1), offsets[i], items)) {
          i = close;
          continue;
        }
      }
      Item it = Current();
      it.cp = cps[i];
      it.offset = offsets[i];
      it.newline = cps[i] == U'\n';
      // Dropping carriage returns makes a CR LF pair count as one line break.
      if (cps[i] == U'\r') continue;
      items.push_back(it);
    }
    return items;
  }

 private:
  Item Current() const {
    Item it;
    it.color = colors_.empty() ? base_color_ : colors_.back();
    it.size = sizes_.empty() ? base_size_ : sizes_.back();
    return it;
  }

  // True when the tag was understood (and consumed).
  bool Tag(std::u32string_view raw, std::size_t offset, std::vector<Item>& items) {
    std::string body = Lower(raw);
    if (body == "b" || body == "/b" || body == "i" || body == "/i") return true;
    if (body == "/color") {
      // With no colour open, a closing tag is refused and so shows as text.
      if (colors_.empty()) return false;
      colors_.pop_back();
      return true;
    }
    if (body == "/size") {
      if (sizes_.empty()) return false;
      sizes_.pop_back();
      return true;
    }
    if (body.rfind("color=", 0) == 0) {
      auto c = ParseColor(body.substr(6));
      if (!c) return false;
      // The component's own alpha scales the tag's, so fading the component fades coloured spans
      // with it.
      c->a *= base_color_.a;
      colors_.push_back(*c);
      return true;
    }
    if (body.rfind("size=", 0) == 0) {
      auto n = ParseNumber(body.substr(5));
      // Sizes below 1 are refused, and fractions are cut: 14.9 becomes 14.
      if (!n || *n < 1.0f) return false;
      sizes_.push_back(static_cast<int>(*n));
      return true;
    }
    if (body.rfind("quad", 0) == 0 && body.size() > 4 && body[4] == ' ' && body.back() == '/') {
      Item it = Current();
      it.quad = true;
      it.offset = offset;
      const float font = static_cast<float>(it.size);
      // Defaults to a square of the current font size. With size=20 and width=2, the quad is 20
      // high and 40 wide, because width is a ratio and not a length.
      float size = font, width = 1.0f;
      if (auto n = Measure(body, "size", font)) size = *n;
      if (auto n = Measure(body, "width", 1.0f)) width = *n;
      it.quad_width = size * width;
      it.quad_height = size;
      items.push_back(it);
      return true;
    }
    return false;
  }

  Color base_color_;
  int base_size_;
  std::vector<Color> colors_;
  std::vector<int> sizes_;
};

// --- line breaking --------------------------------------------------------------------------

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Holds indices into the item list, so wrapping moves numbers and not items.
struct RawLine {
  std::vector<std::size_t> items;
  float width = 0.0f;
};

}  // namespace

TextLayout LayoutText(std::string_view text, const TextSettings& s, const Rect& rect) {
  TextLayout out;
  // Without a font nothing can be measured, so the layout comes back empty.
  if (!s.font) return out;
  Font& font = *s.font;
  std::vector<Item> items = Parser(s).Parse(text, s.rich_text);
  auto advance = [&](const Item& it) { return it.quad ? it.quad_width : font.Glyph(it.cp, it.size).advance; };

  const bool wrap = s.horizontal_overflow == HorizontalWrapMode::kWrap;
  const float limit = wrap ? rect.width : std::numeric_limits<float>::infinity();
  // Starting with one line gives empty text the height of a line.
  std::vector<RawLine> lines(1);
  std::size_t last_break = 0;  // break opportunity: items before this index stay on the line
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    RawLine* line = &lines.back();
    if (it.newline) {
      lines.emplace_back();
      last_break = 0;
      continue;
    }
    float adv = advance(it);
    // The small tolerance absorbs rounding when the text just fits. A space does not cause a wrap,
    // so trailing spaces may hang past the edge, and a line's first item is accepted however
    // narrow the rectangle is.
    if (wrap && !line->items.empty() && line->width + adv > limit + 0.01f && it.cp != U' ') {
      std::size_t cut = IsCjk(it.cp) ? line->items.size() : last_break;
      if (cut == 0) cut = line->items.size();  // one long word: break between characters
      RawLine rest;
      // Moves the unfinished word down. For "ab cd" at 10 per character and a limit of 45, 'd'
      // overflows with the break at 3, so "ab " stays and 'c' starts the next line, where 'd'
      // joins it.
      rest.items.assign(line->items.begin() + static_cast<std::ptrdiff_t>(cut), line->items.end());
      line->items.resize(cut);
      line->width = 0.0f;
      for (std::size_t k : line->items) line->width += advance(items[k]);
      for (std::size_t k : rest.items) rest.width += advance(items[k]);
      lines.push_back(std::move(rest));
      line = &lines.back();
      last_break = 0;
    }
    if (IsCjk(it.cp) && !line->items.empty()) last_break = line->items.size();
    line->items.push_back(i);
    line->width += adv;
    // A line may end after a space, which stays on the upper line, or after any CJK character.
    if (it.cp == U' ' || IsCjk(it.cp)) last_break = line->items.size();
  }

  // Line heights: the tallest size on the line sets it.
  struct Metrics { float ascender, height; };
  std::vector<Metrics> lm;
  for (const auto& line : lines) {
    // Starting from the component's size gives empty lines a height and stops smaller tags from
    // shrinking a line.
    int size = s.font_size;
    float quad = 0.0f;
    for (std::size_t k : line.items) {
      size = std::max(size, items[k].size);
      if (items[k].quad) quad = std::max(quad, items[k].quad_height);
    }
    FaceMetrics fm = font.Metrics(size);
    // A face line height of 24, a quad of 40 and a spacing of 1.5 give 60.
    float h = std::max(fm.line_height, quad) * s.line_spacing;
    lm.push_back({fm.ascender, h});
    // Sums the lines before any are cut, so the reported height is that of the full text.
    out.height += h;
    out.width = std::max(out.width, line.width);
  }

  std::size_t kept = lines.size();
  float kept_height = out.height;
  if (s.vertical_overflow == VerticalWrapMode::kTruncate) {
    // Keeps whole lines from the top while they fit: at 24 each, a height of 50 keeps two.
    kept = 0;
    kept_height = 0.0f;
    while (kept < lines.size() && kept_height + lm[kept].height <= rect.height + 0.5f) kept_height += lm[kept++].height;
  }

  // --- placement ----------------------------------------------------------------------------
  const int column = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
  // Alignment counts row by row, so 5 means the middle row, right column. For a rectangle from 0
  // to 100 and a block 40 high, the tops are 100, 70 and 40.
  float top = row == 0 ? rect.yMax() : row == 1 ? rect.center().y + kept_height * 0.5f : rect.y + kept_height;
  for (std::size_t li = 0; li < kept; ++li) {
    const RawLine& line = lines[li];
    float x = column == 0 ? rect.x : column == 1 ? rect.center().x - line.width * 0.5f : rect.xMax() - line.width;
    float baseline = top - lm[li].ascender;
    // Taken before the line's glyphs are added, so the current glyph count is the index of its
    // first one. Every item yields one glyph, which makes the item count the glyph count.
    TextLine tl{out.glyphs.size(), line.items.size(), line.width, baseline, lm[li].height};
    for (std::size_t k : line.items) {
      const Item& it = items[k];
      TextGlyph g;
      g.codepoint = it.quad ? 0 : it.cp;
      g.pixel_size = it.size;
      g.color = it.color;
      g.source_offset = it.offset;
      float adv;
      if (it.quad) {
        g.box = {x, baseline, it.quad_width, it.quad_height};
        adv = it.quad_width;
      } else {
        GlyphMetrics m = font.Glyph(it.cp, it.size);
        g.face = m.face;
        // bearing_y reaches from the baseline up to the glyph's top, so subtracting the height
        // gives the bottom edge. Blank glyphs get an empty box at the pen but still advance it.
        g.box = m.width > 0.0f && m.height > 0.0f
                    ? Rect{x + m.bearing_x, baseline + m.bearing_y - m.height, m.width, m.height}
                    : Rect{x, baseline, 0.0f, 0.0f};
        adv = m.advance;
      }
      out.glyphs.push_back(g);
      x += adv;
    }
    out.lines.push_back(tl);
    top -= lm[li].height;
  }
  return out;
}

}  // namespace torvo
