#pragma once
// One pointer event as a window, a touch screen or an input script reports it, before any UI
// sees it: the event system turns these into enter, press, drag, click and scroll events.
// Positions are screen pixels with the origin at the bottom-left corner, the convention of every
// screen position in the engine. Plain values; any thread may make them, the main thread
// delivers them.

#include <cstdint>

#include "torvo/core/math.h"

namespace torvo {

struct PointerInput {
  enum class Kind : std::uint8_t {
    kPress,    // a button or finger went down at `position`
    kMove,     // the pointer moved to `position` (pressed or not)
    kRelease,  // the button or finger came up at `position`
    kScroll,   // the wheel turned by `scroll` steps (y > 0: away from the user) at `position`
  };
  Kind kind = Kind::kMove;
  Vec2 position{0.0f};
  Vec2 scroll{0.0f};
  /// 0 for the mouse; touches number from 1, each finger keeping its number while it is down.
  int pointer_id = 0;
};

}  // namespace torvo
