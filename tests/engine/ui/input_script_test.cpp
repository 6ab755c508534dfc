// Scripted pointer input: the line format, the timing of its steps, and a script's drag moving a
// real slider through the event system.
#include <gtest/gtest.h>

#include <sstream>

#include "torvo/ui/input_script.h"
#include "torvo/ui/slider.h"
#include "ui_fixture.h"

namespace torvo {
namespace {

using Kind = PointerInput::Kind;

// Writes events as one line of text so that a whole frame can be compared with a string literal.
// The names are indexed by the kind's number and must keep the order of the enum. Pointer 0 is
// left out, so "press 7,8 #2; " is a touch and "press 10,20; " the mouse.
std::string Show(const std::vector<PointerInput>& events) {
  static constexpr const char* kNames[] = {"press", "move", "release", "scroll"};
  std::ostringstream out;
  for (const PointerInput& e : events) {
    out << kNames[static_cast<int>(e.kind)] << " " << e.position.x << "," << e.position.y;
    if (e.kind == Kind::kScroll) out << " by " << e.scroll.x << "," << e.scroll.y;
    if (e.pointer_id != 0) out << " #" << e.pointer_id;
    out << "; ";
  }
  return out.str();
}

// A parse failure is recorded but does not stop the test, so an empty script is returned to give
// the caller something valid to work with.
InputScript MustParse(std::string_view text) {
  auto script = InputScript::Parse(text, "in.txt");
  EXPECT_TRUE(script) << script.status();
  return script ? std::move(*script) : *InputScript::Parse("", "empty");
}

// Steps form a queue: one that is not due holds back everything behind it, and one that is overdue
// runs as soon as it reaches the front. The drag meant for frame 4 therefore starts on frame 5,
// behind the move that waits for 0.5 s, and takes its three equal moves on frames 6, 7 and 8.
TEST(InputScriptTest, StepsRunInFileOrderOnceTheirTimeHasCome) {
  InputScript script = MustParse(
      "# a comment line, then a blank one\n"
      "\n"
      "1 click 10 20\n"
      "1 scroll 5 5 0 -2   # same frame, after the click\n"
      "3 press 7 8 2\n"
      "0.5s move 9 8 2\n"
      "0 release 9 8 2\n"    // long due: runs right after the move
      "4 drag 0 0 30 60 3\n"
      "4 drag 1 1 2 2 0s\n");  // no length: the whole drag in one frame
  // One call to Advance. Frame number and seconds are passed separately because a step may name
  // either, and the seconds skip 0.4 so that the half second comes due exactly on frame 5.
  struct Frame {
    long frame;
    double seconds;
    const char* events;
  };
  const Frame frames[] = {
      {1, 0.0, "press 10,20; release 10,20; scroll 5,5 by 0,-2; "},
      {2, 0.1, ""},
      {3, 0.2, "press 7,8 #2; "},
      {4, 0.3, ""},  // the move waits for its half second, and everything after it
      {5, 0.5, "move 9,8 #2; release 9,8 #2; press 0,0; "},
      {6, 0.6, "move 10,20; "},
      {7, 0.7, "move 20,40; "},
      {8, 0.8, "move 30,60; release 30,60; press 1,1; move 2,2; release 2,2; "},
      {9, 0.9, ""},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.frame);
    EXPECT_EQ(Show(script.Advance(f.frame, f.seconds)), f.events);
    EXPECT_EQ(script.finished(), f.frame >= 8);
  }
  // Steps are counted as written in the file: a click is one step although it yields a press and a
  // release, and comments and blank lines are none.
  EXPECT_EQ(script.step_count(), 7u);
}

// Each text has one fault and must yield the exact message. Blank lines count towards the line
// number, as the lone 3 on the third line shows, and a time with a fraction is accepted only with
// the s that marks seconds.
TEST(InputScriptTest, AFaultNamesItsFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1 click 1 2\n2 tap 1 2", "in.txt:2: unknown step 'tap' (press, move, release, click, scroll or drag)"},
      {"soon click 1 2", "in.txt:1: bad time 'soon' (a frame number like 12 or seconds like 1.5s)"},
      {"-1 click 1 2", "in.txt:1: bad time '-1' (a frame number like 12 or seconds like 1.5s)"},
      {"1.5 click 1 2", "in.txt:1: bad time '1.5' (a frame number like 12 or seconds like 1.5s)"},
      {"\n\n3", "in.txt:3: a time without a step"},
      {"1 click 1", "in.txt:1: 'click' takes X Y [POINTER]"},
      {"1 scroll 1 2 3 4 5", "in.txt:1: 'scroll' takes X Y DX DY"},
      {"1 drag 1 2 3 4", "in.txt:1: 'drag' takes X1 Y1 X2 Y2 LENGTH [POINTER]"},
      {"1 move 1 x", "in.txt:1: bad number 'x'"},
      {"1 move 1 nan", "in.txt:1: bad number 'nan'"},
      {"1 drag 1 2 3 4 later", "in.txt:1: bad length 'later' (frames like 10 or seconds like 0.5s)"},
      {"1 press 1 2 -1", "in.txt:1: bad pointer '-1' (0 for the mouse, 1 and up for touches)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto script = InputScript::Parse(c.text, "in.txt");
    EXPECT_EQ(script.status().code(), StatusCode::kDamaged);
    EXPECT_EQ(script.status().detail(), c.error);
  }
  auto missing = InputScript::Load("/nonexistent/input.txt");
  // A file that cannot be read has its own status code, apart from the one for a file with bad
  // contents.
  EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(missing.status().detail(), "/nonexistent/input.txt: cannot read the file");
}

class ScriptedInputTest : public testing::UiTest {};

// The press at 310 is 10 of 200 pixels along the track, or 0.05, and the end at 450 is 0.75. Four
// frames split the 140 pixels into moves of 35, each adding 0.175. The first frame shows the
// untouched value, since the script starts on frame 2.
TEST_F(ScriptedInputTest, AScriptedDragMovesASlider) {
  // A 200 x 20 track across the screen's middle: x 300..500 on screen.
  auto track = AddImage("track", nullptr, {0, 0}, {200, 20});
  auto fill = AddImage("fill", track->object(), {0, 0}, {0, 0});
  fill->rect_transform().set_anchor_min({0, 0});
  auto slider = track->object()->AddComponent<Slider>();
  slider->set_fill_rect(RectTransform::Of(*fill->object()));
  int drags = 0;
  // The press changes the value too, but no drag is under way at that moment, so it adds nothing
  // to the count.
  slider->AddListener([&](float) { drags += events_->pointer().dragging ? 1 : 0; });

  // Hooks the script to the world: the loop just steps frames and the events arrive on their own.
  ScriptedInput input(*world_, MustParse("2 drag 310 300 450 300 4\n"));
  std::vector<float> values;
  for (int frame = 1; frame <= 7; ++frame) {
    Step();
    values.push_back(slider->value());
  }
  // Pressed at 5 % of the track, then a quarter of the way to 75 % each frame.
  const std::vector<float> expected = {0.0f, 0.05f, 0.225f, 0.4f, 0.575f, 0.75f, 0.75f};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-5f) << "frame " << i + 1;
  EXPECT_EQ(drags, 4);  // the four moves were a drag, past the threshold
  EXPECT_FALSE(events_->pointer().dragging);  // and the release ended it
  EXPECT_EQ(fill->rect_transform().rect().width, 150.0f);
  EXPECT_TRUE(input.finished());
  // One press, four moves and one release.
  EXPECT_EQ(input.delivered(), 6u);
  EXPECT_EQ(input.dropped(), 0u);
}

// The click is used up rather than kept until an event system is available, and its press and
// release are counted as two dropped events.
TEST_F(ScriptedInputTest, EventsWithoutAnEventSystemAreDropped) {
  events_->set_enabled(false);
  ScriptedInput input(*world_, MustParse("1 click 400 300\n"));
  Step();
  EXPECT_EQ(input.delivered(), 0u);
  EXPECT_EQ(input.dropped(), 2u);
}

}  // namespace
}  // namespace torvo
