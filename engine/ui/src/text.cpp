/*
 * Lays out a component's text when it is asked for and turns the result into quads. The setters
 * store into settings_ and call Changed, which drops the cached layout and marks the vertices
 * dirty. PopulateMesh then calls layout(), which rebuilds through LayoutText if needed.
 */
#include "torvo/ui/text.h"

#include <algorithm>
#include <limits>

#include "torvo/ui/rect_transform.h"

namespace torvo {

void Text::OnCreate() {
  Graphic::OnCreate();
  // A font set before creation is kept.
  if (settings_.font) return;
  settings_.font = Font::Default();
  // A layout asked for before now (a field set on an object not yet active) had no font.
  Changed();
}

void Text::Changed() {
  layout_valid_ = false;
  SetVerticesDirty();
}

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}
void Text::set_font(std::shared_ptr<Font> f) {
  settings_.font = std::move(f);
  Changed();
}
void Text::set_font_size(int size) {
  // Zero and negative sizes become 1.
  settings_.font_size = std::max(size, 1);
  Changed();
}
void Text::set_line_spacing(float spacing) {
  settings_.line_spacing = spacing;
  Changed();
}
void Text::set_alignment(TextAnchor a) {
  settings_.alignment = a;
  Changed();
}
void Text::set_support_rich_text(bool on) {
  settings_.rich_text = on;
  Changed();
}
void Text::set_horizontal_overflow(HorizontalWrapMode m) {
  settings_.horizontal_overflow = m;
  Changed();
}
void Text::set_vertical_overflow(VerticalWrapMode m) {
  settings_.vertical_overflow = m;
  Changed();
}

const TextLayout& Text::layout() {
  Rect r = object() ? rect_transform().rect() : Rect{};
  // The rectangle and colour can change without Changed being called, so they are compared here;
  // the colour matters because it is baked into the glyphs.
  if (!layout_valid_ || !(r == layout_rect_) || !(color() == layout_color_)) {
    settings_.color = color();
    layout_ = LayoutText(text_, settings_, r);
    layout_rect_ = r;
    layout_color_ = color();
    layout_valid_ = true;
  }
  return layout_;
}

float Text::preferred_width() {
  TextSettings s = settings_;
  s.horizontal_overflow = HorizontalWrapMode::kOverflow;
  s.vertical_overflow = VerticalWrapMode::kOverflow;
  // An empty rectangle is fine, since with overflow the width sets no limit.
  return LayoutText(text_, s, {0.0f, 0.0f, 0.0f, 0.0f}).width;
}

float Text::preferred_height() {
  TextSettings s = settings_;
  // Horizontal wrapping stays as set, so the height depends on the current width.
  s.vertical_overflow = VerticalWrapMode::kOverflow;
  Rect r = object() ? rect_transform().rect() : Rect{};
  return LayoutText(text_, s, r).height;
}

void Text::PopulateMesh(VertexHelper& vh) {
  vh.Clear();
  for (const TextGlyph& g : layout().glyphs) {
    const Rect& b = g.box;
    auto v = [&](float x, float y, float u, float w) { return UIVertex{{x, y, 0.0f}, g.color, {u, w}, {0.0f, 0.0f}}; };
    // Corners run clockwise from the top left, with v = 1 at the top.
    vh.AddQuad(v(b.x, b.yMax(), 0.0f, 1.0f), v(b.xMax(), b.yMax(), 1.0f, 1.0f), v(b.xMax(), b.y, 1.0f, 0.0f),
               v(b.x, b.y, 0.0f, 0.0f));
  }
}

}  // namespace torvo
