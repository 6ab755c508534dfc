/*
 * Turns text with link and image tags into text for the layout, plus lists of the links and images
 * in it. ProtectSpaces runs first and makes the spaces outside tags non-breaking; Parse then swaps
 * link tags for colour tags and looks for image tags in the result. Offsets are therefore bytes in
 * the text Parse returns, not in its input. ParseFrames and ParseId read single attributes of an
 * image tag and report bad input through their result instead of throwing.
 */
#include "ui/link_text_markup.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>

namespace link_text {
namespace {

// Latin-1: every byte is one character, so bytes that are not UTF-8 pass through like any
// other; the patterns themselves are plain ASCII. The dot matches line breaks.
RE2::Options Options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_dot_nl(true);
  o.set_log_errors(false);
  return o;
}

const RE2& ImageRegex() {
  // Compiled once, on first use. The number groups take forms such as "20", ".5" or "80%", but not
  // "5.". The frame value runs up to the first "/>".
  static const RE2 re(R"(<quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?) frame=(.+?)/>)", Options());
  return re;
}
const RE2& HrefRegex() {
  // The target needs at least one character and may hold neither ">" nor a line break. A link ends
  // at the first "</a>", so links do not nest, and an opening tag without an end stays in the text
  // as written.
  static const RE2 re(R"(<a href=([^>\n]+)>(.*?)(</a>))", Options());
  return re;
}
const RE2& RichRegex() {
  // Matches opening tags alone, so the words between "<a href=...>" and "</a>" count as plain text
  // and get their spaces protected too.
  static const RE2 re(R"(<quad name=(.*?)>|<a href=(.*?)>)", Options());
  return re;
}

/// Calls `fn(groups)` for each match of `re` in `text`, left to right; groups[0] is the whole
/// match. Each search starts where the last match ended, so the whole walk is linear.
template <class F>
void ForEachMatch(const RE2& re, std::string_view text, F&& fn) {
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(n));
  const re2::StringPiece input(text.data(), text.size());
  std::size_t pos = 0;
  while (pos <= text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, groups.data(), n)) {
    fn(groups);
    const auto end = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = end > pos ? end : pos + 1;  // none of the patterns matches empty; never stand still
  }
}

// Valid only for a piece that points into this same text, as the groups of ForEachMatch do.
std::size_t OffsetOf(std::string_view text, const re2::StringPiece& piece) {
  return static_cast<std::size_t>(piece.data() - text.data());
}

std::string_view View(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// Replaces each space with the two UTF-8 bytes of U+00A0, so "a b" grows from 3 bytes to 4.
void AppendProtected(std::string& out, std::string_view plain) {
  for (char c : plain) {
    if (c == ' ')
      out += "\xC2\xA0";
    else
      out += c;
  }
}

}  // namespace

std::string ProtectSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t copied = 0;
  ForEachMatch(RichRegex(), text, [&](const std::vector<re2::StringPiece>& g) {
    const std::size_t start = OffsetOf(text, g[0]);
    AppendProtected(out, text.substr(copied, start - copied));
    // The tag is copied unchanged because the image and link patterns look for ordinary spaces
    // between its parts.
    out.append(g[0].data(), g[0].size());
    copied = start + g[0].size();
  });
  AppendProtected(out, text.substr(copied));
  return out;
}

// Example: with the colour "blue", "<a href=x>hi</a>" becomes "<color=blue>hi</color>" and the
// link covers bytes 12 to 14, the end not included. The colour goes into the tag unchecked, so
// colour_of has to return something that fits there.
Markup Parse(std::string_view text, const std::function<std::string(const std::string&)>& colour_of) {
  Markup m;
  m.text.reserve(text.size());
  std::size_t copied = 0;
  ForEachMatch(HrefRegex(), text, [&](const std::vector<re2::StringPiece>& g) {
    const std::size_t start = OffsetOf(text, g[0]);
    m.text.append(text.substr(copied, start - copied));
    Link link;
    link.target = std::string(View(g[1]));
    const std::string colour = colour_of ? colour_of(link.target) : std::string("blue");
    m.text += "<color=" + colour + ">";
    link.begin = m.text.size();
    m.text.append(g[2].data(), g[2].size());
    link.end = m.text.size();
    m.text += "</color>";
    m.links.push_back(std::move(link));
    copied = start + g[0].size();
  });
  m.text.append(text.substr(copied));
  // Searching the rewritten text also finds images inside links. The view points into m.text,
  // which must not change from here on, or the image offsets would no longer fit.
  const std::string_view shown = m.text;
  ForEachMatch(ImageRegex(), shown, [&](const std::vector<re2::StringPiece>& g) {
    m.images.push_back({std::string(View(g[1])), std::string(View(g[2])), std::string(View(g[3])),
                        std::string(View(g[4])), OffsetOf(shown, g[0])});
  });
  return m;
}

namespace {
// The whole part has to be a finite number of zero or more. Empty text, "0.1s", a leading space or
// a negative value give 0.
float Seconds(std::string_view part) {
  float f = 0.0f;
  const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), f);
  if (ec != std::errc() || p != part.data() + part.size() || !std::isfinite(f) || f < 0.0f) return 0.0f;
  return f;
}
}  // namespace

// Accepts a whole string of digits from 0 to 0x7fffffff; "12a" and an empty string fail. On
// failure *out is left as it was.
bool ParseId(std::string_view text, long long* out) {
  long long v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty() || v < 0 || v > 0x7fffffff) return false;
  *out = v;
  return true;
}

// "3,0.1,0.2" gives three frames with the times 0.1 and 0.2. There may be fewer times than frames,
// and LinkImageText then uses the first as a constant time. Without a comma, with an unreadable
// count or with a count below 2, the default Frames is returned.
Frames ParseFrames(std::string_view frame) {
  Frames f;
  const std::size_t comma = frame.find(',');
  if (comma == std::string_view::npos) return f;
  long long n = 0;
  const std::string_view first = frame.substr(0, comma);
  long long parsed = 0;
  const auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), parsed);
  // A positive count too large for long long is treated as kMaxFrames, like other counts above the
  // limit; a negative one of that size falls to the next branch and is rejected.
  if (ec == std::errc::result_out_of_range && !first.empty() && first.front() != '-') parsed = kMaxFrames;
  else if (ec != std::errc() || p != first.data() + first.size()) return f;
  n = parsed;
  if (n < 2) return f;
  f.animated = true;
  f.count = static_cast<int>(std::min<long long>(n, kMaxFrames));
  // Only the times that can be used are read: at most one per frame.
  std::size_t start = comma + 1;
  // The body stores a time before it looks for another comma, so a text such as "3," still yields
  // one entry, 0, and callers can use times.front().
  while (f.times.size() < static_cast<std::size_t>(f.count)) {
    const std::size_t next = frame.find(',', start);
    f.times.push_back(Seconds(frame.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start)));
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  return f;
}

}  // namespace link_text
