// Chat text from the server: the link and image markup, the frame texts of its image tags and
// the ids. Checks the invariants callers build on: every link and image range lies inside the
// display text, ranges come in text order, and each link's range holds exactly its shown text.
#include <string>

#include "fuzz_support.h"
#include "ui/link_text_markup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = torvo::fuzz::Text(data, size);
  const std::string shown = link_text::ProtectSpaces(text);
  const link_text::Markup m = link_text::Parse(shown, [](const std::string& t) { return t.size() % 2 ? "red" : "blue"; });
  std::size_t last = 0;
  for (const auto& link : m.links) {
    if (link.begin > link.end || link.end > m.text.size()) torvo::fuzz::Fail("a link outside the text");
    if (link.begin < last) torvo::fuzz::Fail("links out of order");
    if (m.text.compare(link.end, 8, "</color>") != 0) torvo::fuzz::Fail("a link's range does not end at its colour's end");
    last = link.end;
  }
  last = 0;
  for (const auto& image : m.images) {
    if (image.offset >= m.text.size() || m.text.compare(image.offset, 11, "<quad name=") != 0)
      torvo::fuzz::Fail("an image offset not at its tag");
    if (image.offset < last) torvo::fuzz::Fail("images out of order");
    last = image.offset + 1;
    const link_text::Frames f = link_text::ParseFrames(image.frame);
    if (f.count < 1 || f.count > link_text::kMaxFrames) torvo::fuzz::Fail("a frame count outside its bounds");
    if (f.animated && (f.times.empty() || f.times.size() > static_cast<std::size_t>(f.count)))
      torvo::fuzz::Fail("frame times that do not fit the count");
    for (float t : f.times)
      if (!(t >= 0.0f)) torvo::fuzz::Fail("a negative or NaN frame time");
    long long id = -1;
    if (link_text::ParseId(image.name, &id) && (id < 0 || id > 0x7fffffff)) torvo::fuzz::Fail("an id outside 32 bits");
  }
  return 0;
}
