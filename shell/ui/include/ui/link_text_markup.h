#pragma once
// The markup of link and image text (chat and tooltips), read with RE2: every pattern runs in
// time linear in the text, with no recursion, so text from the server of any size or shape
// cannot stall or crash the client. Pure functions; any thread.
//
//   links    <a href=TARGET>SHOWN</a>           shown as <color=COLOUR>SHOWN</color>
//   images   <quad name=N size=S width=W frame=F/>   kept for the layout, which reserves the box
//
// Positions are byte offsets into the display text, the same offsets the text layout gives
// each glyph (TextGlyph::source_offset), so they stay right after multi-byte characters.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace link_text {

/// One link in the display text: its target and the byte range [begin, end) of its shown text.
struct Link {
  std::string target;
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// One image tag in the display text, its attributes as written; `offset` is the byte offset of
/// its '<'.
struct Image {
  std::string name;
  std::string size;
  std::string width;
  std::string frame;
  std::size_t offset = 0;
};

struct Markup {
  std::string text;
  std::vector<Link> links;
  std::vector<Image> images;
};

/// Every space outside the image and link opening tags becomes U+00A0, so that the layout never
/// breaks a line at it; the tags' own spaces stay.
std::string ProtectSpaces(std::string_view text);

/// Each link replaced by its shown text in the colour `colour_of(target)` gives; image tags
/// kept. Both lists in text order.
Markup Parse(std::string_view text, const std::function<std::string(const std::string&)>& colour_of);

/// The frames an image tag asks for: "n,t1,t2,..." with n >= 2 animates n frames (at most
/// kMaxFrames); times are seconds (a bad one reads as 0). `animated` is false for anything else.
struct Frames {
  bool animated = false;
  int count = 1;
  std::vector<float> times;  // the parts after n, as written (at least one when animated)
};
inline constexpr int kMaxFrames = 32;
Frames ParseFrames(std::string_view frame);

/// A non-negative decimal integer that fits in 32 bits ("12"), else false.
bool ParseId(std::string_view text, long long* out);

}  // namespace link_text
