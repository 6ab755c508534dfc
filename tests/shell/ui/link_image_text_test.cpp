// Link and image text: the markup (spaces, links, image tags, frame texts) and the component:
// links clicked by pointer input over the laid-out characters, inline images and stickers, and
// hostile chat text that must stay cheap.
#include <gtest/gtest.h>

#include <string>

#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "ui/link_image_text.h"
#include "ui/link_text_markup.h"

namespace {

using torvo::Vec2;
const std::string kNbsp = "\xC2\xA0";

// --- the markup ----------------------------------------------------------------------------------

TEST(LinkTextMarkupTest, SpacesAreProtectedOutsideTheTags) {
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"a b", "a" + kNbsp + "b"},
      {"x <quad name=1 size=20 width=1 frame=0/> y",
       "x" + kNbsp + "<quad name=1 size=20 width=1 frame=0/>" + kNbsp + "y"},
      {"go <a href=item 12>the sword</a>", "go" + kNbsp + "<a href=item 12>the" + kNbsp + "sword</a>"},
      {"  ", kNbsp + kNbsp},
      {"<quad name=unclosed", "<quad" + kNbsp + "name=unclosed"},
  };
  for (const auto& c : cases) EXPECT_EQ(link_text::ProtectSpaces(c.in), c.out) << c.in;
}

TEST(LinkTextMarkupTest, LinksBecomeColouredTextWithTheirByteRanges) {
  const auto colour = [](const std::string& target) { return target == "item_12" ? "#ff8800" : "blue"; };
  const std::string chinese = "你好";  // six bytes
  const auto m = link_text::Parse(chinese + "<a href=item_12>Sword</a> and <a href=x>\nline</a><a href=open>", colour);
  EXPECT_EQ(m.text, chinese + "<color=#ff8800>Sword</color> and <color=blue>\nline</color><a href=open>");
  ASSERT_EQ(m.links.size(), 2u);
  EXPECT_EQ(m.links[0].target, "item_12");
  EXPECT_EQ(m.text.substr(m.links[0].begin, m.links[0].end - m.links[0].begin), "Sword");
  EXPECT_EQ(m.links[1].target, "x");
  EXPECT_EQ(m.text.substr(m.links[1].begin, m.links[1].end - m.links[1].begin), "\nline");

  const auto img = link_text::Parse("ab<quad name=7 size=50% width=1.5 frame=3,0.2/>c", nullptr);
  ASSERT_EQ(img.images.size(), 1u);
  EXPECT_EQ(img.images[0].name, "7");
  EXPECT_EQ(img.images[0].size, "50%");
  EXPECT_EQ(img.images[0].width, "1.5");
  EXPECT_EQ(img.images[0].frame, "3,0.2");
  EXPECT_EQ(img.images[0].offset, 2u);
}

TEST(LinkTextMarkupTest, FrameTextsAndIds) {
  struct Case {
    const char* frame;
    bool animated;
    int count;
    std::vector<float> times;
  };
  const Case cases[] = {
      {"0", false, 1, {}},
      {"1,0.2", false, 1, {}},
      {"3,0.2", true, 3, {0.2f}},
      {"3,0.1,0.2,0.3", true, 3, {0.1f, 0.2f, 0.3f}},
      {"3,0.1,0.2,0.3,9,9", true, 3, {0.1f, 0.2f, 0.3f}},
      {"2,x", true, 2, {0.0f}},
      {"2,-1,nan", true, 2, {0.0f, 0.0f}},
      {"1000000,0.1", true, link_text::kMaxFrames, {0.1f}},
      {"99999999999999999999999,0.1", true, link_text::kMaxFrames, {0.1f}},
      {"-5,1", false, 1, {}},
      {"2.5,1", false, 1, {}},
      {",", false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto f = link_text::ParseFrames(c.frame);
    EXPECT_EQ(f.animated, c.animated);
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.times, c.times);
  }
  long long id = -1;
  EXPECT_TRUE(link_text::ParseId("12", &id));
  EXPECT_EQ(id, 12);
  for (const char* bad : {"", "1.5", "-1", "99999999999", "12a", "face"}) EXPECT_FALSE(link_text::ParseId(bad, &id)) << bad;
}

TEST(LinkTextMarkupTest, HugeAndHostileTextsParse) {
  // A 1 MB link body.
  const std::string body(1 << 20, 'a');
  const auto m = link_text::Parse("<a href=big>" + body + "</a>", nullptr);
  ASSERT_EQ(m.links.size(), 1u);
  EXPECT_EQ(m.links[0].end - m.links[0].begin, body.size());
  // Openings that never close, a hundred thousand of each: nothing matches, and it ends.
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "<a href=x><quad name=";
  const std::string protected_text = link_text::ProtectSpaces(open);
  const auto hostile = link_text::Parse(protected_text, nullptr);
  EXPECT_TRUE(hostile.links.empty());
  EXPECT_TRUE(hostile.images.empty());
  EXPECT_EQ(hostile.text, protected_text);
  // Bytes that are not UTF-8 pass through.
  EXPECT_EQ(link_text::Parse("\xff<a href=\xfe>\x80</a>", nullptr).links.at(0).target, "\xfe");
}

// --- the component -------------------------------------------------------------------------------

std::shared_ptr<torvo::Sprite> Sprite(const std::string& name) {
  static auto page = std::make_shared<torvo::Texture2D>("emoticons", 32, 32);
  return std::make_shared<torvo::Sprite>(name, page, torvo::Rect{0, 0, 32, 32});
}

// An 800 x 600 screen, a canvas of scale 1, and a 400 x 200 link text in its middle.
class LinkImageTextTest : public torvo::testing::WorldTest {
 protected:
  LinkImageTextTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
    text_ = world_->CreateObject("Chat", canvas_->object())->AddComponent<LinkImageText>();
    torvo::RectTransform::Of(*text_->object())->set_size_delta({400.0f, 200.0f});
    text_->set_font_size(20);
    text_->onHrefClick().AddListener([this](const std::string& target) { clicked_.push_back(target); });
    LinkImageText::ImageTexthEvent = [this](const std::shared_ptr<torvo::Object>& image, const std::string& id) {
      asked_.push_back(id);
      std::static_pointer_cast<torvo::Image>(image)->set_sprite(Sprite(id));
    };
    Step();
  }
  ~LinkImageTextTest() override {
    LinkImageText::ImageTexthEvent = [](const std::shared_ptr<torvo::Object>&, const std::string&) {};
    LinkImageText::LinkTexthEvent = [](const std::string&) { return std::string("blue"); };
    world_.reset();
  }

  /// The screen pixel at the middle of the glyph of the `nth` character `cp` of the layout.
  Vec2 ScreenOf(char32_t cp, int nth = 0) {
    for (const auto& g : text_->layout().glyphs)
      if (g.codepoint == cp && nth-- == 0) return g.box.center() + Vec2(400.0f, 300.0f);
    ADD_FAILURE() << "no glyph for U+" << std::hex << static_cast<int>(cp);
    return {};
  }
  std::vector<std::shared_ptr<torvo::Image>> ShownImages() {
    std::vector<std::shared_ptr<torvo::Image>> out;
    for (const auto& h : text_->images_pool())
      if (auto img = h.Get(); img && img->enabled()) out.push_back(img);
    return out;
  }

  std::shared_ptr<torvo::Canvas> canvas_;
  std::shared_ptr<torvo::EventSystem> events_;
  std::shared_ptr<LinkImageText> text_;
  std::vector<std::string> clicked_;
  std::vector<std::string> asked_;
};

TEST_F(LinkImageTextTest, AClickOnALinkRaisesItsTargetAfterSpacesAndChineseText) {
  struct Case {
    const char* text;
    char32_t on;  // a character of the link
    const char* target;
  };
  const Case cases[] = {
      {"Buy the <a href=item_12>Sword</a> now", U'S', "item_12"},
      {"你好 世界 <a href=cn>链接</a> 再见", U'链', "cn"},
      {"<color=red>a b c</color> <quad name=face size=20 width=1 frame=0/> <a href=after>here</a>", U'h', "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clicked_.clear();
    text_->set_text(c.text);
    events_->Click(ScreenOf(c.on));
    events_->Click(ScreenOf(U'\xA0') + Vec2(0.0f, 1.0f));  // a protected space outside the link
    Step(10);  // no double click between the cases
    EXPECT_EQ(clicked_, std::vector<std::string>{c.target});
  }
  // The link shows in the colour given for its target.
  LinkImageText::LinkTexthEvent = [](const std::string& t) { return t == "item_12" ? "#00ff00" : "blue"; };
  text_->set_text("<a href=item_12>Sword</a>");
  EXPECT_EQ(text_->text(), "<color=#00ff00>Sword</color>");
  EXPECT_EQ(text_->layout().glyphs.front().color, torvo::Color(0.0f, 1.0f, 0.0f, 1.0f));
}

TEST_F(LinkImageTextTest, ALinkWrappedOverTwoLinesHasTwoBoxesAndBothClick) {
  torvo::RectTransform::Of(*text_->object())->set_size_delta({120.0f, 200.0f});
  text_->set_text("Hello <a href=two>wide wide wide wide words</a>");
  const auto& hrefs = text_->hrefs();
  ASSERT_EQ(hrefs.size(), 1u);
  ASSERT_GE(hrefs[0].boxes.size(), 2u);
  EXPECT_GT(hrefs[0].boxes[0].y, hrefs[0].boxes[1].y);  // the second line is lower
  events_->Click(hrefs[0].boxes[0].center() + Vec2(400.0f, 300.0f));
  Step(10);
  events_->Click(hrefs[0].boxes[1].center() + Vec2(400.0f, 300.0f));
  EXPECT_EQ(clicked_, (std::vector<std::string>{"two", "two"}));
  EXPECT_EQ(hrefs[0].startIndex, 4 * 6);  // after "Hello" and its protected space
}

TEST_F(LinkImageTextTest, ImagesSitOverTheirPlaceholdersAndSparesAreHidden) {
  for (int i = 0; i < 5; ++i)
    world_->CreateObject("Spare", text_->object())->AddComponent<torvo::Image>();
  text_->set_text("中文 <quad name=smile size=30 width=1 frame=0/> and <quad name=wink size=50% width=2 frame=1,0.5/>");
  ASSERT_EQ(text_->images_pool().size(), 5u);
  const auto shown = ShownImages();
  ASSERT_EQ(shown.size(), 2u);  // two images, a pool of five: three hidden
  EXPECT_EQ(shown[0]->sprite()->name(), "smile");
  EXPECT_EQ(shown[1]->sprite()->name(), "wink");
  EXPECT_EQ(asked_, (std::vector<std::string>{"smile", "wink"}));
  // Each sits over its reserved box (6 units below its middle), sized like it.
  std::vector<torvo::Rect> boxes;
  for (const auto& g : text_->layout().glyphs)
    if (g.codepoint == 0) boxes.push_back(g.box);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].size(), Vec2(20.0f, 10.0f));  // 50% of the font size, twice as wide
  for (std::size_t i = 0; i < 2; ++i) {
    auto rt = torvo::RectTransform::Of(*shown[i]->object());
    EXPECT_EQ(rt->size_delta(), boxes[i].size());
    const torvo::Vec3 p = shown[i]->object()->transform().local_position();
    EXPECT_NEAR(p.x, boxes[i].center().x, 1e-3f);
    EXPECT_NEAR(p.y, boxes[i].center().y - 6.0f, 1e-3f);
  }
  // The same sprite again is not asked for; a text without images hides them all.
  asked_.clear();
  text_->set_text("<quad name=smile size=30 width=1 frame=0/>");
  EXPECT_TRUE(asked_.empty());
  text_->set_text("plain");
  EXPECT_TRUE(ShownImages().empty());
}

TEST_F(LinkImageTextTest, AnimatedImagesStepThroughTheirFrames) {
  struct Case {
    const char* frame;
    bool animated;
    std::vector<std::string> asked;
    std::vector<std::string> shown;  // after each step of a little over 0.1 s
  };
  const Case cases[] = {
      {"1,0.2", false, {"40"}, {"40", "40", "40"}},
      {"40", false, {"40"}, {"40", "40", "40"}},
      // 0.2 s a frame.
      {"3,0.2", true, {"40", "41", "42"}, {"40", "41", "41", "42", "42", "40", "40"}},
      // Ending at 0.1, 0.3 and 0.6 s, then round again.
      {"3,0.1,0.2,0.3", true, {"40", "41", "42"}, {"41", "41", "42", "42", "42", "40", "41"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    text_->set_text("");
    asked_.clear();
    for (const auto& h : text_->images_pool())
      if (auto img = h.Get()) img->set_sprite(nullptr);
    text_->set_text(std::string("<quad name=40 size=20 width=1 frame=") + c.frame + "/>");
    EXPECT_EQ(asked_, c.asked);
    EXPECT_EQ(text_->sticker(40) != nullptr, c.animated);
    auto image = ShownImages().at(0);
    EXPECT_EQ(image->sprite()->name(), "40");  // the first frame is back on the image
    std::vector<std::string> seen;
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
      Step(1, 0.1 + 1e-4);
      seen.push_back(image->sprite()->name());
    }
    EXPECT_EQ(seen, c.shown);
  }
}

TEST_F(LinkImageTextTest, ChatTextAskingForTooMuchStaysBounded) {
  std::string tags;
  for (int i = 0; i < 5000; ++i) tags += "<quad name=" + std::to_string(i) + " size=8 width=1 frame=1000000,0/>";
  text_->set_text(tags);
  EXPECT_EQ(ShownImages().size(), LinkImageText::kMaxImages);
  EXPECT_EQ(asked_.size(), LinkImageText::kMaxImages * link_text::kMaxFrames);
  Step(3);  // frame times of 0 never wrap for ever
  // Names that are no numbers, sizes in percent, broken frame lists: still images, no throw.
  asked_.clear();
  text_->set_text("<quad name=a.b size=50% width=0.5 frame=3,0.1,x/><quad name=9 size=999999999 width=1 frame=3,oops/>");
  EXPECT_NE(text_->sticker(9), nullptr);
  EXPECT_EQ(asked_, (std::vector<std::string>{"a.b", "9", "10", "11"}));
  const auto shown = ShownImages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(torvo::RectTransform::Of(*shown[0]->object())->size_delta(), Vec2(5.0f, 10.0f));
  // A size the layout will not take reserves the font size, and the image follows the layout.
  EXPECT_EQ(torvo::RectTransform::Of(*shown[1]->object())->size_delta(), Vec2(20.0f, 20.0f));
  Step(3);
}

}  // namespace
