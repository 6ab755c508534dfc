#pragma once
// LinkImageText: the chat and tooltip text of the game's UI. Its rich text may hold clickable
// links (<a href=TARGET>SHOWN</a>, drawn in the colour LinkTexthEvent gives for the target) and
// inline images (<quad name=N size=S width=W frame=F/>, emoticons, animated with a Sticker when
// F asks for several frames). The layout reserves each image's box; a real Image element, a
// child of the text, is placed over it. A click inside a link's boxes raises onHrefClick with
// the target.
//
// Positions come from the text layout (each glyph knows the byte offset of its character), so
// links and images land on the right characters after multi-byte text, wrapped lines or
// protected spaces, and link boxes exist without any drawing (headless). The text comes from the
// server: markup is read in linear time (link_text_markup.h), images per text are capped at
// kMaxImages and frames per image at link_text::kMaxFrames, and no value in it can throw.
// Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launch/event_utils.h"
#include "torvo/core/handle.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/text.h"
#include "ui/link_text_markup.h"
#include "ui/sticker.h"
#include "ui/ui_event.h"

using HrefClickEvent = Pellwyn::UI::ListenerEvent<const std::string&>;

class LinkImageText final : public torvo::Text, public torvo::PointerClickHandler {
 public:
  /// One link: the vertex range of its shown text (4 vertices a character) and its boxes in the
  /// text's own space, one per line it covers.
  struct HrefInfo {
    int startIndex = 0;
    int endIndex = 0;
    std::string name;
    std::vector<torvo::Rect> boxes;
  };
  /// Images placed per text; tags beyond keep their room in the layout but show nothing.
  static constexpr std::size_t kMaxImages = 64;

  const char* type_name() const override { return "LinkImageText"; }

  /// The colour of a link from its target (shared by every link text); "blue" by default.
  static inline EventUtils::LinkTexthEvent LinkTexthEvent = [](const std::string&) { return std::string("blue"); };
  /// Asked to put the sprite named by the id text into the image element; does nothing by default.
  static inline EventUtils::ImageTexthEvent ImageTexthEvent = [](const std::shared_ptr<torvo::Object>&,
                                                                  const std::string&) {};

  /// Processes and shows a new text: protected spaces, links as colours, images placed.
  void set_text(std::string text) override;
  HrefClickEvent& onHrefClick() { return m_OnHrefClick; }
  /// Does nothing (the scripts call it when a text is put away).
  void RemoveListener() {}

  /// Advances the stickers; places the images and link boxes for the current layout.
  void OnUpdate() override;
  void OnLateUpdate() override { Place(); }
  /// Raises onHrefClick for the first link with a box under the pointer.
  void OnPointerClick(torvo::PointerEventData& e) override;
  /// The text's quads, with each image's placeholder collapsed to a point.
  void PopulateMesh(torvo::VertexHelper& vh) override;

  /// The links for the current layout (placed first).
  const std::vector<HrefInfo>& hrefs();
  /// The image elements in use and pooled, in placeholder order.
  const std::vector<torvo::Handle<torvo::Image>>& images_pool() const { return m_ImagesPool; }
  /// The number of image tags of the current text that have an image.
  std::size_t placeholder_count() const { return m_Placeholders.size(); }
  /// The sticker animating image id `id`, or null.
  const Sticker* sticker(long long id) const;

 private:
  void PlaceImages(const link_text::Markup& markup);
  void ClearStickers();
  /// Images and link boxes from the current layout; cheap when nothing changed.
  void Place();

  struct Placeholder {
    std::size_t offset = 0;  // byte offset of the tag in the text
  };
  std::vector<torvo::Handle<torvo::Image>> m_ImagesPool;
  std::vector<Placeholder> m_Placeholders;
  std::vector<link_text::Link> m_Links;
  std::vector<HrefInfo> m_HrefInfos;
  std::map<long long, std::shared_ptr<Sticker>> m_Stickers;
  std::vector<std::shared_ptr<Sticker>> m_StickersPool;
  HrefClickEvent m_OnHrefClick;
  bool placed_ = false;
  std::uint64_t placed_revision_ = 0;
  torvo::Rect placed_rect_;
};
