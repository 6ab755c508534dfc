// LinkImageText. Sections: the text · images and stickers · placement · clicks and the mesh.
#include "ui/link_image_text.h"

#include <algorithm>

#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/ui/rect_transform.h"

namespace {

/// A colour the layout can read back as one tag; anything else (a failing script gives "")
/// falls back to the default.
std::string SafeColour(std::string colour) {
  if (colour.empty() || colour.find_first_of("<>\n") != std::string::npos) return "blue";
  return colour;
}

/// Index of the first glyph at or after byte `offset`, searching from `from` (glyphs are in
/// text order).
std::size_t GlyphAt(const torvo::TextLayout& layout, std::size_t offset, std::size_t from) {
  const auto& g = layout.glyphs;
  while (from < g.size() && g[from].source_offset < offset) ++from;
  return from;
}

}  // namespace

// --- the text ------------------------------------------------------------------------------------

void LinkImageText::set_text(std::string value) {
  const link_text::Markup markup = link_text::Parse(link_text::ProtectSpaces(value), [](const std::string& target) {
    auto colour = LinkTexthEvent;  // a copy: the scripts may replace it while it runs
    return SafeColour(colour ? colour(target) : std::string());
  });
  Text::set_text(markup.text);
  m_Links = markup.links;
  m_HrefInfos.clear();
  if (!object()) return;
  PlaceImages(markup);
  placed_ = false;
  Place();
}

// --- images and stickers -------------------------------------------------------------------------

void LinkImageText::ClearStickers() {
  for (auto& [id, sticker] : m_Stickers) {
    sticker->Clear();
    m_StickersPool.push_back(std::move(sticker));
  }
  m_Stickers.clear();
}

const Sticker* LinkImageText::sticker(long long id) const {
  auto it = m_Stickers.find(id);
  return it == m_Stickers.end() ? nullptr : it->second.get();
}

void LinkImageText::PlaceImages(const link_text::Markup& markup) {
  m_Placeholders.clear();
  ClearStickers();
  const auto ask = [](const std::shared_ptr<torvo::Image>& image, const std::string& id) {
    auto fn = ImageTexthEvent;
    if (fn) fn(image, id);
  };
  const std::size_t count = std::min(markup.images.size(), kMaxImages);
  for (std::size_t i = 0; i < count; ++i) {
    const link_text::Image& tag = markup.images[i];
    std::erase_if(m_ImagesPool, [](const torvo::Handle<torvo::Image>& h) { return !h; });
    if (m_ImagesPool.empty())
      for (const auto& img : object()->GetComponentsInChildren<torvo::Image>(true)) m_ImagesPool.emplace_back(img);
    if (i >= m_ImagesPool.size()) {
      auto o = world().CreateObject("Image", object());
      o->set_layer(object()->layer());
      o->transform().set_local_position(torvo::Vec3(0.0f));
      o->transform().set_local_rotation(torvo::kIdentityQuat);
      o->transform().set_local_scale(torvo::Vec3(1.0f));
      m_ImagesPool.emplace_back(o->AddComponent<torvo::Image>());
    }
    m_Placeholders.push_back({tag.offset});
    auto image = m_ImagesPool[i].Get();
    if (!image) continue;  // destroyed by the event of an earlier image
    if (!image->sprite() || image->sprite()->name() != tag.name) ask(image, tag.name);
    if (torvo::IsNull(image)) continue;
    image->set_enabled(true);

    const link_text::Frames frames = link_text::ParseFrames(tag.frame);
    long long id = 0;
    if (!frames.animated || !link_text::ParseId(tag.name, &id)) continue;  // a still image
    std::shared_ptr<Sticker> sticker;
    bool fresh = false;
    if (auto it = m_Stickers.find(id); it != m_Stickers.end()) {
      sticker = it->second;
    } else {
      fresh = true;
      if (!m_StickersPool.empty()) {
        sticker = std::move(m_StickersPool.back());
        m_StickersPool.pop_back();
      } else {
        sticker = std::make_shared<Sticker>();
      }
      m_Stickers[id] = sticker;
    }
    sticker->AddImage(image);
    if (!fresh) continue;
    const auto& times = frames.times;
    const bool constant = times.size() < static_cast<std::size_t>(frames.count);
    if (constant) sticker->SetConstFrameTime(times.front());
    sticker->AddFrame(image->sprite(), times.front());
    const auto first = image->sprite();
    for (int k = 1; k < frames.count; ++k) {
      ask(image, std::to_string(id + k));
      if (torvo::IsNull(image)) break;
      sticker->AddFrame(image->sprite(), times[std::min<std::size_t>(static_cast<std::size_t>(k), times.size() - 1)]);
    }
    if (!torvo::IsNull(image)) image->set_sprite(first);
  }
  for (std::size_t i = count; i < m_ImagesPool.size(); ++i)
    if (auto image = m_ImagesPool[i].Get()) image->set_enabled(false);
}

// --- placement -----------------------------------------------------------------------------------

void LinkImageText::Place() {
  if (!object()) return;
  const torvo::TextLayout& layout = this->layout();
  const torvo::Vec2 pivot = rect_transform().pivot();
  // Once per layout: a long chat text is not walked again every frame.
  const torvo::Rect rect = rect_transform().rect();
  if (placed_ && placed_revision_ == vertices_revision() && placed_rect_ == rect) return;
  placed_ = true;
  placed_revision_ = vertices_revision();
  placed_rect_ = rect;

  // Images over their placeholders; one whose placeholder the layout dropped (truncated, or a
  // tag it did not read) is hidden rather than left where it was.
  std::size_t g = 0;
  for (std::size_t i = 0; i < m_Placeholders.size() && i < m_ImagesPool.size(); ++i) {
    auto image = m_ImagesPool[i].Get();
    if (!image) continue;
    g = GlyphAt(layout, m_Placeholders[i].offset, g);
    const bool found = g < layout.glyphs.size() && layout.glyphs[g].source_offset == m_Placeholders[i].offset &&
                       layout.glyphs[g].codepoint == 0;
    if (!found) {
      if (image->enabled()) image->set_enabled(false);
      continue;
    }
    const torvo::Rect& box = layout.glyphs[g].box;
    auto rt = torvo::RectTransform::Ensure(*image->object());
    // Anchored at the text's pivot, which is the origin of the layout's space.
    if (rt->anchor_min() != pivot) rt->set_anchor_min(pivot);
    if (rt->anchor_max() != pivot) rt->set_anchor_max(pivot);
    if (rt->pivot() != torvo::Vec2(0.5f)) rt->set_pivot(torvo::Vec2(0.5f));
    const torvo::Vec2 size{box.width, box.height};
    if (rt->size_delta() != size) rt->set_size_delta(size);
    const torvo::Vec2 at{box.x + box.width * 0.5f, box.y + box.height * 0.5f - 6.0f};
    if (rt->anchored_position() != at) rt->set_anchored_position(at);
    if (!image->enabled()) image->set_enabled(true);
  }

  // Link boxes: one per line the shown text covers, around its glyphs.
  m_HrefInfos.clear();
  std::vector<std::size_t> line_of(layout.glyphs.size(), 0);
  for (std::size_t l = 0; l < layout.lines.size(); ++l)
    for (std::size_t k = 0; k < layout.lines[l].glyph_count; ++k) line_of[layout.lines[l].first_glyph + k] = l;
  g = 0;
  for (const link_text::Link& link : m_Links) {
    HrefInfo info;
    info.name = link.target;
    g = GlyphAt(layout, link.begin, g);
    std::size_t end = g;
    while (end < layout.glyphs.size() && layout.glyphs[end].source_offset < link.end) ++end;
    info.startIndex = static_cast<int>(g * 4);
    info.endIndex = static_cast<int>(end * 4) - 1;
    std::size_t line = SIZE_MAX;
    for (std::size_t k = g; k < end; ++k) {
      const torvo::Rect& b = layout.glyphs[k].box;
      if (line_of[k] != line) {
        info.boxes.push_back(b);
        line = line_of[k];
        continue;
      }
      torvo::Rect& box = info.boxes.back();
      const float x0 = std::min(box.x, b.x), y0 = std::min(box.y, b.y);
      const float x1 = std::max(box.xMax(), b.xMax()), y1 = std::max(box.yMax(), b.yMax());
      box = {x0, y0, x1 - x0, y1 - y0};
    }
    m_HrefInfos.push_back(std::move(info));
  }
}

const std::vector<LinkImageText::HrefInfo>& LinkImageText::hrefs() {
  Place();
  return m_HrefInfos;
}

void LinkImageText::OnUpdate() {
  const float dt = world().time().delta_time();
  // A copy: a sticker's images are the scripts' objects, and a text change may clear the map.
  auto stickers = m_Stickers;
  for (auto& [id, sticker] : stickers) sticker->Update(dt);
}

// --- clicks and the mesh -------------------------------------------------------------------------

void LinkImageText::OnPointerClick(torvo::PointerEventData& e) {
  torvo::Vec2 local;
  if (!rect_transform().ScreenPointToLocalPoint(e.position, &local)) return;
  Place();
  for (const HrefInfo& info : m_HrefInfos)
    for (const torvo::Rect& box : info.boxes)
      if (box.Contains(local)) {
        const std::string name = info.name;  // the listeners may set a new text
        m_OnHrefClick.Invoke(name);
        return;
      }
}

void LinkImageText::PopulateMesh(torvo::VertexHelper& vh) {
  Text::PopulateMesh(vh);
  const torvo::TextLayout& layout = this->layout();
  std::size_t g = 0;
  for (const Placeholder& p : m_Placeholders) {
    g = GlyphAt(layout, p.offset, g);
    if (g >= layout.glyphs.size() || layout.glyphs[g].source_offset != p.offset) continue;
    const int v = static_cast<int>(g * 4 + 3);
    if (v >= vh.vertex_count()) break;
    // The placeholder's quad collapses onto its first corner: the image shows instead.
    const torvo::UIVertex corner = vh.GetVertex(v - 3);
    for (int k = v - 2; k <= v; ++k) {
      torvo::UIVertex vert = vh.GetVertex(k);
      vert.position = corner.position;
      vh.SetVertex(k, vert);
    }
  }
}
