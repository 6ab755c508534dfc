#pragma once
// Animation curves: a value over time through keys with tangents, and what it does before the
// first key and after the last (clamp, loop, ping-pong). Plain values; any thread.

#include <string_view>
#include <vector>

namespace torvo {

/// One key: the curve passes through `value` at `time`; the tangents are slopes (value per
/// second) arriving at the key and leaving it. An infinite tangent holds the value of the key on
/// its left until the next key (a step).
struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float in_tangent = 0.0f;
  float out_tangent = 0.0f;
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

/// What a curve does outside its keys' time range.
enum class CurveWrapMode : int {
  kClamp = 0,     // the end key's value
  kLoop = 1,      // the range repeats
  kPingPong = 2,  // the range repeats, every other pass backwards
};
/// "clamp", "loop", "pingpong".
std::string_view ToString(CurveWrapMode mode);
/// False (and `mode` untouched) for any other text.
bool ParseWrapMode(std::string_view text, CurveWrapMode* mode);

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// Keys in any order; they are kept sorted by time (equal times keep their given order).
  explicit AnimationCurve(std::vector<Keyframe> keys, CurveWrapMode pre = CurveWrapMode::kClamp, CurveWrapMode post = CurveWrapMode::kClamp);
  /// A line from (t0, v0) to (t1, v1), its tangents the slope.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float value);

  /// The value at `time` (seconds): cubic Hermite between the two keys around it; 0 without
  /// keys, the key's value with one key. Non-finite time reads as the first key's value.
  float Evaluate(float time) const;

  /// Inserts a key in time order and returns its index.
  int AddKey(const Keyframe& key);
  /// Removes key `index`; false when there is no such key.
  bool RemoveKey(int index);
  const std::vector<Keyframe>& keys() const { return keys_; }
  void set_keys(std::vector<Keyframe> keys);
  int length() const { return static_cast<int>(keys_.size()); }

  CurveWrapMode pre_wrap_mode = CurveWrapMode::kClamp;
  CurveWrapMode post_wrap_mode = CurveWrapMode::kClamp;

  friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace torvo
