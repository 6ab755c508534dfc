#pragma once
// Scripted pointer input: timed presses, moves, clicks, scrolls and drags at screen positions,
// played into the event system as a window would feed them. For demos and tests without a
// window (torvo-player --input FILE).
//
// The format, one step per line; '#' starts a comment, blank lines are skipped:
//   TIME press X Y [POINTER]          a button goes down
//   TIME move X Y [POINTER]           the pointer moves (hover, or a drag while pressed)
//   TIME release X Y [POINTER]        the button comes up
//   TIME click X Y [POINTER]          press and release in one frame
//   TIME scroll X Y DX DY             the wheel turns DX, DY steps at X Y
//   TIME drag X1 Y1 X2 Y2 LENGTH [POINTER]
//                                     press at X1 Y1, move a straight line each frame, release
//                                     at X2 Y2 when LENGTH has passed
// TIME and LENGTH are frames ("12": the 12th frame the script plays, counting from 1) or
// seconds of real time with an "s" ("1.5s"). X, Y are screen pixels, origin bottom-left.
// POINTER is 0 (the mouse, the default) or a touch number from 1.
// Steps run in file order: a step runs in the first frame that has reached its TIME once the
// step before it has finished (a drag finishes when its LENGTH has passed).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/pointer_input.h"
#include "torvo/core/status.h"

namespace torvo {

class World;

class InputScript {
 public:
  /// Parses a script. Damaged, detail "NAME:LINE: what is wrong", on the first bad line.
  static Result<InputScript> Parse(std::string_view text, std::string_view name);
  /// Reads and parses the file at `path` (its path is the NAME of the errors); a file that cannot
  /// be read keeps the read's code, detail "PATH: cannot read the file".
  static Result<InputScript> Load(const std::string& path);

  /// The events of frame `frame` (1 for the first frame played), `seconds` of real time after
  /// the script started, in the order to deliver them. Call once per frame, frames increasing.
  std::vector<PointerInput> Advance(long frame, double seconds);
  /// True once every step has run.
  bool finished() const { return next_ >= steps_.size() && !active_; }
  std::size_t step_count() const { return steps_.size(); }

 private:
  struct When {
    double value = 0;
    bool seconds = false;  // false: frames
  };
  struct Step {
    enum class Op : std::uint8_t { kPress, kMove, kRelease, kClick, kScroll, kDrag } op;
    When at;
    Vec2 from{0.0f}, to{0.0f};  // `to`: a drag's end, a scroll's steps
    When length;
    int pointer = 0;
  };
  /// A drag under way: its step and when it started.
  struct Active {
    std::size_t step;
    long frame;
    double seconds;
  };

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::optional<Active> active_;
};

/// Plays a script at the start of each frame of `world` (a kBeginFrame system) into the current
/// event system; events that find none are dropped. Lives no longer than `world`.
class ScriptedInput {
 public:
  ScriptedInput(World& world, InputScript script);
  ~ScriptedInput();
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  bool finished() const;
  /// Events handed to an event system so far.
  std::size_t delivered() const;
  std::size_t dropped() const;

 private:
  struct State;
  World& world_;
  std::uint64_t system_;
  std::unique_ptr<State> state_;
};

}  // namespace torvo
