#pragma once
// Animation clips: curves over time that move the objects of a hierarchy, named by their path
// below the animated root, with a frame rate, a length, a wrap mode and events. A clip is an
// asset (AssetType::kAnimationClip); once loaded it does not change, and any number of
// Animation components (animation.h) play it at once. Main thread for sampling; decoding may
// run on any thread.
//
// Asset JSON form (AssetType::kAnimationClip, files ending in ".anim"):
//   {"name": "Swing", "frameRate": 30, "length": 1.0, "wrapMode": "loop",
//    "curves": [{"path": "Hips/Spine", "type": "Transform", "property": "localRotation.x",
//                "keys": [[time, value, inTangent, outTangent], ...], "step": false}, ...],
//    "events": [{"time": 0.4, "function": "Hit", "string": "", "float": 0, "int": 0}, ...]}
// Only "curves" is required. "frameRate" defaults to 30 (0 < rate <= 1000), "length" to the
// last key or event time, "wrapMode" to "default" (the playing component's). A key of [t, v] is
// flat and [t, v, s] has the slope s on both sides; "step": true holds each key's value until
// the next key. "path" "" is the root itself. Curves of "type" "Transform" drive one property:
// localPosition.x/y/z, localRotation.x/y/z/w (a quaternion, normalised after sampling),
// localEulerAngles.x/y/z (degrees) or localScale.x/y/z. Any other type names a described
// component (component_registry.h) on the object and one of its float fields ("intensity"), or
// one part of a vector or colour field ("color.r", "offset.y").

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/anim/curve.h"
#include "torvo/assets/asset.h"
#include "torvo/core/status.h"

namespace torvo {

class SceneObject;

/// How a clip's time runs on past its length. The numbers are those scripts and scene
/// documents use; kOnce and kClamp are one mode.
enum class AnimationWrapMode : int {
  kDefault = 0,       // the component's own mode (kOnce when that is kDefault too)
  kOnce = 1,          // plays to the end, then stops and rewinds (the pose stays at the end)
  kLoop = 2,          // starts again at 0
  kPingPong = 4,      // runs back and forth
  kClampForever = 8,  // plays on at the last frame for ever (still playing)
};
/// "default", "once", "loop", "pingpong", "clampforever".
std::string_view ToString(AnimationWrapMode mode);
/// Also takes "clamp" (kOnce). False (and `mode` untouched) for any other text.
bool ParseAnimationWrapMode(std::string_view text, AnimationWrapMode* mode);
/// False for a number that is none of the modes.
bool IsAnimationWrapMode(int value);

/// A call a clip makes when its playing time passes `time` (seconds): the listeners of the
/// playing component get it with the parameters as written.
struct AnimationEvent {
  float time = 0.0f;
  std::string function_name;
  std::string string_parameter;
  float float_parameter = 0.0f;
  int int_parameter = 0;
  friend bool operator==(const AnimationEvent&, const AnimationEvent&) = default;
};

/// The property of a Transform curve, or kComponent for a component's float.
enum class CurveTarget : std::uint8_t {
  kPositionX, kPositionY, kPositionZ,
  kRotationX, kRotationY, kRotationZ, kRotationW,
  kEulerX, kEulerY, kEulerZ,
  kScaleX, kScaleY, kScaleZ,
  kComponent,
};

/// One curve of a clip: what it drives and its values over the clip's time.
struct ClipCurve {
  std::string path;      // below the animated root, "a/b"; "" for the root
  std::string type;      // "Transform" or a described component's name
  std::string property;  // "localPosition.x", "intensity", "color.r"
  AnimationCurve curve;
  /// Decided from type and property when the curve is added (kComponent for components).
  CurveTarget target = CurveTarget::kComponent;
};

class AnimationClip final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kAnimationClip;
  /// Documents with more curves, keys or events than these are refused as damaged: no real clip
  /// comes near them, and a damaged size must not make the decoder allocate without bound.
  static constexpr std::size_t kMaxCurves = 4096;
  static constexpr std::size_t kMaxKeys = 1 << 20;  // over all curves
  static constexpr std::size_t kMaxEvents = 4096;

  explicit AnimationClip(std::string name = "Clip");
  const char* type_name() const override { return "AnimationClip"; }

  /// The clip in its JSON form (above). Damaged, naming the fault ("clip \"Swing\": curve 3:
  /// \"keys\" must be an array"), for bytes that are not a valid clip; never crashes on bad data.
  static Result<std::shared_ptr<AnimationClip>> Decode(std::string name, std::span<const std::uint8_t> bytes);
  /// The JSON form Decode reads back into an equal clip.
  std::string ToJson() const;

  /// Adds a curve; false (and nothing added) for a "Transform" curve of an unknown property.
  bool SetCurve(std::string path, std::string type, std::string property, AnimationCurve curve);
  const std::vector<ClipCurve>& curves() const { return curves_; }
  /// Keeps events in time order (equal times in the order added).
  void AddEvent(AnimationEvent event);
  const std::vector<AnimationEvent>& events() const { return events_; }

  /// Frames per second the clip was made at (the weapon trails count its frames).
  float frame_rate() const { return frame_rate_; }
  void set_frame_rate(float fps);
  /// Seconds: the explicit length when set (set_length), else the last key or event time.
  float length() const;
  /// A negative or non-finite value goes back to the length the keys give.
  void set_length(float seconds);
  AnimationWrapMode wrap_mode = AnimationWrapMode::kDefault;

  /// Poses the hierarchy under `root` as the clip has it at `time` (seconds, not wrapped),
  /// at once and alone: no blending, no events. Curves whose object or field is missing are
  /// skipped.
  void SampleAnimation(SceneObject& root, float time) const;

 private:
  std::vector<ClipCurve> curves_;
  std::vector<AnimationEvent> events_;
  float frame_rate_ = 30.0f;
  float length_ = -1.0f;  // < 0: from the keys
  float keys_end_ = 0.0f;  // the last key or event time (curves and events are only ever added)
};

/// The target of a Transform property name; false when it names none.
bool ParseTransformProperty(std::string_view property, CurveTarget* target);
/// "localPosition.x", ... for a Transform target.
std::string_view ToString(CurveTarget target);

/// Registers the clip decoder (AssetType::kAnimationClip). Idempotent; main thread.
void RegisterAnimationAssetDecoders();

}  // namespace torvo
