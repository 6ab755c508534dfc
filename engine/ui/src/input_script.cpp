// Input scripts: the line parser, the step player and the frame system that feeds the current
// event system.

#include "torvo/ui/input_script.h"

#include <charconv>
#include <cmath>

#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/ui/event_system.h"

namespace torvo {
namespace {

// The words are views into `line`, valid as long as its text is. Treating \r as a space lets files
// with Windows line ends parse.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// The whole word must be a number, so "12px" fails. from_chars also accepts "inf" and "nan", which
// isfinite turns away.
bool Number(std::string_view word, double* out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, *out);
  return ec == std::errc() && ptr == end && std::isfinite(*out);
}

}  // namespace

// Reads one step per line: a time, a step word and its operands, as in "1.5s drag 0 0 100 50 10
// 1". The first bad line ends parsing with an error that carries the name and line number. Steps
// stay in file order and are not sorted by time.
Result<InputScript> InputScript::Parse(std::string_view text, std::string_view name) {
  struct Shape {
    std::string_view word;
    Step::Op op;
    const char* operands;  // for the error line
    std::size_t numbers;   // X Y ... before the optional pointer
    bool timed;            // the last of them is a LENGTH
    bool pointer;          // an optional POINTER follows
  };
  static constexpr Shape kShapes[] = {
      {"press", Step::Op::kPress, "X Y [POINTER]", 2, false, true},
      {"move", Step::Op::kMove, "X Y [POINTER]", 2, false, true},
      {"release", Step::Op::kRelease, "X Y [POINTER]", 2, false, true},
      {"click", Step::Op::kClick, "X Y [POINTER]", 2, false, true},
      {"scroll", Step::Op::kScroll, "X Y DX DY", 4, false, false},
      {"drag", Step::Op::kDrag, "X1 Y1 X2 Y2 LENGTH [POINTER]", 5, true, true},
  };
  InputScript script;
  std::size_t line_number = 0;
  std::size_t start = 0;
  // With <= the text after the last newline is read as a line even when empty; `start` then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    line = line.substr(0, line.find('#'));
    const auto words = Words(line);
    if (words.empty()) continue;
    auto fail = [&](const std::string& what) -> Result<InputScript> {
      return Status::Damaged(std::string(name) + ":" + std::to_string(line_number) + ": " + what);
    };
    // Shared by times and lengths. A trailing s means seconds and may have a fraction; otherwise
    // the value is a whole frame count. "1.5s" and "12" pass, "1.5" and negative values do not.
    auto when = [](std::string_view word, When* out) {
      out->seconds = word.ends_with('s');
      if (out->seconds) word.remove_suffix(1);
      return Number(word, &out->value) && out->value >= 0 && (out->seconds || out->value == std::floor(out->value));
    };

    Step step{};
    if (!when(words[0], &step.at))
      return fail("bad time '" + std::string(words[0]) + "' (a frame number like 12 or seconds like 1.5s)");
    if (words.size() < 2) return fail("a time without a step");
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes)
      if (s.word == words[1]) shape = &s;
    if (!shape)
      return fail("unknown step '" + std::string(words[1]) + "' (press, move, release, click, scroll or drag)");
    const std::size_t operands = words.size() - 2;
    if (operands != shape->numbers && !(shape->pointer && operands == shape->numbers + 1))
      return fail("'" + std::string(shape->word) + "' takes " + shape->operands);
    step.op = shape->op;
    double v[4] = {};
    // Leaves out the length, which needs `when` and not Number. For drag that makes 4 of its 5
    // operands, which is all `v` can hold.
    const std::size_t plain = shape->timed ? shape->numbers - 1 : shape->numbers;
    for (std::size_t i = 0; i < plain; ++i)
      if (!Number(words[2 + i], &v[i])) return fail("bad number '" + std::string(words[2 + i]) + "'");
    step.from = {static_cast<float>(v[0]), static_cast<float>(v[1])};
    // For scroll this holds DX DY, which Advance sends as the scroll amount and not as a position.
    step.to = {static_cast<float>(v[2]), static_cast<float>(v[3])};
    if (shape->timed && !when(words[2 + plain], &step.length))
      return fail("bad length '" + std::string(words[2 + plain]) + "' (frames like 10 or seconds like 0.5s)");
    // The count check above lets an extra operand through for shapes with a pointer alone, so here
    // the last word must be one.
    if (operands == shape->numbers + 1) {
      const std::string_view word = words.back();
      double id = 0;
      if (!Number(word, &id) || id < 0 || id != std::floor(id) || id > 1000)
        return fail("bad pointer '" + std::string(word) + "' (0 for the mouse, 1 and up for touches)");
      step.pointer = static_cast<int>(id);
    }
    script.steps_.push_back(step);
  }
  return script;
}

// Keeps the status code of the failed read and puts the path in the message; Parse uses the path
// as the name in its errors.
Result<InputScript> InputScript::Load(const std::string& path) {
  auto text = files::ReadText(path);
  if (!text) return Status(text.status().code(), path + ": cannot read the file");
  return Parse(*text, path);
}

// Returns the events due at this moment and is meant to be called with a rising frame and time.
// Several due steps come out of one call, in script order. A drag in progress holds back the steps
// after it, even overdue ones, until it has released.
std::vector<PointerInput> InputScript::Advance(long frame, double seconds) {
  using Kind = PointerInput::Kind;
  std::vector<PointerInput> out;
  auto emit = [&](Kind kind, Vec2 at, int pointer, Vec2 scroll = Vec2(0.0f)) {
    out.push_back({kind, at, scroll, pointer});
  };
  while (true) {
    if (active_) {
      const Step& s = steps_[active_->step];
      if (frame == active_->frame) return out;  // the press was this frame; moves start with the next
      // A 10 frame drag begun in frame 5 is at 0.1 in frame 6 and reaches 1 in frame 15. The
      // length is above zero here, since shorter drags never become active.
      const double done = s.length.seconds ? seconds - active_->seconds : static_cast<double>(frame - active_->frame);
      const float t = static_cast<float>(std::min(1.0, done / s.length.value));
      const Vec2 at = s.from + (s.to - s.from) * t;
      emit(Kind::kMove, at, s.pointer);
      if (t < 1.0f) return out;
      emit(Kind::kRelease, s.to, s.pointer);
      // The loop carries on after the release, so steps that came due during the drag follow in
      // the same call.
      active_.reset();
    }
    if (next_ >= steps_.size()) return out;
    const Step& s = steps_[next_];
    // A step whose time has passed still runs, so a skipped moment or a slow frame delays it but
    // does not lose it.
    if (s.at.seconds ? seconds < s.at.value : static_cast<double>(frame) < s.at.value) return out;
    ++next_;
    switch (s.op) {
      case Step::Op::kPress: emit(Kind::kPress, s.from, s.pointer); break;
      case Step::Op::kMove: emit(Kind::kMove, s.from, s.pointer); break;
      case Step::Op::kRelease: emit(Kind::kRelease, s.from, s.pointer); break;
      case Step::Op::kClick:
        emit(Kind::kPress, s.from, s.pointer);
        emit(Kind::kRelease, s.from, s.pointer);
        break;
      case Step::Op::kScroll: emit(Kind::kScroll, s.from, s.pointer, s.to); break;
      case Step::Op::kDrag:
        emit(Kind::kPress, s.from, s.pointer);
        // A drag without length is played whole in this call, which also keeps zero out of the
        // division above.
        if (s.length.value <= 0) {
          emit(Kind::kMove, s.to, s.pointer);
          emit(Kind::kRelease, s.to, s.pointer);
        } else {
          // next_ has already moved on, so this step is next_ - 1. On the next pass the loop sees
          // the same frame and returns.
          active_ = Active{next_ - 1, frame, seconds};
        }
        break;
    }
  }
}

// Lives on the heap, so the pointer captured by the frame system does not depend on where the
// ScriptedInput is.
struct ScriptedInput::State {
  InputScript script;
  long frame = 0;
  double start = 0;
  std::size_t delivered = 0;
  std::size_t dropped = 0;
};

ScriptedInput::ScriptedInput(World& world, InputScript script)
    : world_(world), state_(std::make_unique<State>(State{std::move(script)})) {
  // Seconds in the script count from this construction, not from the start of the program.
  state_->start = world.time().realtime_since_startup();
  State* s = state_.get();
  system_ = world.AddSystem(FramePhase::kBeginFrame, [s, &world] {
    if (s->script.finished()) return;
    // The frame is raised before use, so the first run is frame 1, and steps timed 0 or 1 both
    // play in it.
    const auto events = s->script.Advance(++s->frame, world.time().realtime_since_startup() - s->start);
    for (const PointerInput& e : events) {
      // Looked up per event: a click may load a scene and with it another event system.
      if (EventSystem* system = EventSystem::current()) {
        system->Feed(e);
        ++s->delivered;
      } else {
        // An event without a current event system is counted and gone; it is not kept for a later
        // frame. Both counters count events, so a click adds two.
        ++s->dropped;
      }
    }
  });
}

// The system must go before state_ is destroyed, because its callback holds a raw pointer to that
// state.
ScriptedInput::~ScriptedInput() { world_.RemoveSystem(system_); }

bool ScriptedInput::finished() const { return state_->script.finished(); }
std::size_t ScriptedInput::delivered() const { return state_->delivered; }
std::size_t ScriptedInput::dropped() const { return state_->dropped; }

}  // namespace torvo
