// Pointer input from a window device: SDL's mouse, wheel and finger events become PointerInput
// in screen pixels from the bottom-left, touches numbered from 1, touch-made mouse events dropped.
#include <SDL.h>
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "torvo/render/render.h"
#include "torvo/render/window_input.h"

namespace torvo {
namespace {

using Kind = PointerInput::Kind;

// SDL copies the event into its queue, so passing a local is fine. It returns 1 when the event was
// added, and other values mean it was filtered out or failed.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Motion and button events use different members of the SDL_Event union, so the type decides which
// one is filled. Positions are in window pixels from the top-left.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
  }
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, again measured from the
// top-left.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(WindowInputTest, MouseWheelAndTouchesBecomePointerInput) {
  testing::ResetRenderState();
  DeviceOptions o;
  o.type = DeviceType::kWindow;
  o.width = 200;
  o.height = 100;
  o.vsync = false;
  auto created = CreateDevice(o);
  // Machines without a usable display can't open a window, which is a reason to skip and not a
  // failure.
  if (!created) GTEST_SKIP() << "no SDL window here: " << created.status();
  auto device = *created;
  ASSERT_TRUE(PumpWindowEvents(*device));
  (void)TakeWindowPointerInput(*device);  // whatever the window said on opening

  Push(Mouse(SDL_MOUSEMOTION, 50, 20));
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 50, 20));
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 60, 20, SDL_BUTTON_RIGHT));        // not the left button
  Push(Mouse(SDL_MOUSEBUTTONUP, 70, 30, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));  // a touch's echo
  Push(Mouse(SDL_MOUSEBUTTONUP, 70, 30));
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // A flipped direction reverses the sign, so 2 here is expected as a scroll of -2, placed at the
  // last mouse position.
  wheel.wheel.y = 2;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  Push(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
  Push(Finger(SDL_FINGERDOWN, 9, 0.1f, 0.9f));
  Push(Finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f));
  Push(Finger(SDL_FINGERUP, 7, 0.75f, 0.5f));
  Push(Finger(SDL_FINGERDOWN, 11, 1.0f, 0.0f));  // takes the number finger 7 left
  Push(Finger(SDL_FINGERMOTION, 5, 0.3f, 0.3f));  // never went down: nothing
  ASSERT_TRUE(PumpWindowEvents(*device));

  struct Want {
    Kind kind;
    Vec2 at;
    int pointer;
    Vec2 scroll{0.0f};
  };
  // Twelve events go in and nine come out; the right button, the touch echo and the unknown finger
  // give nothing. Mouse y 20 in a window 100 high becomes 80. Finger 7 at (0.5, 0.25) in 200 by
  // 100 becomes (100, 75). Pointer 0 is the mouse, and finger 11 gets number 1 because finger 7
  // has been lifted while 9 still holds 2.
  const std::vector<Want> want = {
      {Kind::kMove, {50, 80}, 0},     {Kind::kPress, {50, 80}, 0},    {Kind::kRelease, {70, 70}, 0},
      {Kind::kScroll, {70, 70}, 0, {0, -2}},
      {Kind::kPress, {100, 75}, 1},   {Kind::kPress, {20, 10}, 2},    {Kind::kMove, {150, 50}, 1},
      {Kind::kRelease, {150, 50}, 1}, {Kind::kPress, {200, 100}, 1},
  };
  const auto got = TakeWindowPointerInput(*device);
  // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_NEAR(got[i].position.x, want[i].at.x, 1e-3f);
    EXPECT_NEAR(got[i].position.y, want[i].at.y, 1e-3f);
    EXPECT_EQ(got[i].pointer_id, want[i].pointer);
    EXPECT_EQ(got[i].scroll, want[i].scroll);
  }
  EXPECT_TRUE(TakeWindowPointerInput(*device).empty());  // taken once
  // A device without a window has no pointer input to give, and asking for it must yield an empty
  // list.
  auto recording = std::make_shared<RecordingDevice>();
  EXPECT_TRUE(TakeWindowPointerInput(*recording).empty());
}

}  // namespace
}  // namespace torvo
