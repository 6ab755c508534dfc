#pragma once
// The animation component: plays clips (animation_clip.h) on the hierarchy under its object,
// one named state per clip. States play, stop, cross-fade and blend by weight; each has its
// own time, speed, weight, wrap mode and enabled flag. Skinned meshes follow because their
// bones are transforms of the hierarchy (SkinnedMeshRenderer reads them when it draws).
//
// Frame: every enabled Animation on an active object is advanced once per frame after all
// OnUpdate hooks (World phase kUpdate) by the frame's scaled delta time: state times move by
// delta x speed, fades move weights, the blended pose is written to the transforms and fields,
// then the events the times passed are sent to the listeners. OnLateUpdate sees the pose.
//
// Blending: states of a higher layer take weight first; within a layer, weights summing above
// what is left are scaled down to it. A property driven by several states gets their values
// weighted and normalised (rotations as quaternions); a property no playing state drives is
// left as it is. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/anim/animation_clip.h"
#include "torvo/core/component.h"
#include "torvo/core/object.h"

namespace torvo {

class Animation;
namespace detail {
class AnimationPose;
struct ClipBinding;
}  // namespace detail

/// Whom Play and CrossFade stop or fade out besides the state they start.
enum class PlayMode : int {
  kStopSameLayer = 0,  // the other states of the state's layer
  kStopAll = 4,        // every other state
};

/// One clip of an Animation under a name. An engine object: it reads as null (IsNull) once its
/// clip is removed or its Animation destroyed, and scripts may hold it. Setters take effect at
/// the next sample.
class AnimationState final : public Object {
 public:
  /// Made by Animation::AddClip; `clip` is not null.
  AnimationState(Animation& owner, std::shared_ptr<AnimationClip> clip, std::string name);
  ~AnimationState() override;
  const char* type_name() const override { return "AnimationState"; }

  const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
  /// Seconds of the clip.
  float length() const { return clip_->length(); }

  /// Seconds since the state started, not wrapped (a looping state's time keeps growing).
  /// Setting it moves the playing position without sending the events in between.
  float time() const { return time_; }
  void set_time(float seconds);
  /// time / length (0 for an empty clip).
  float normalized_time() const;
  void set_normalized_time(float t);
  /// Playback rate; negative plays backwards.
  float speed = 1.0f;
  float normalized_speed() const;
  void set_normalized_speed(float s);
  /// Blend weight; fades move it.
  float weight = 1.0f;
  /// Higher layers take weight first.
  int layer = 0;
  /// Playing: the state advances and takes part in the pose.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  /// The clip's mode unless set; kDefault means the Animation's (then kOnce).
  AnimationWrapMode wrap_mode = AnimationWrapMode::kDefault;
  /// The mode in force: this state's, else the Animation's, else kOnce.
  AnimationWrapMode effective_wrap_mode() const;
  /// The clip time the state samples at: time() wrapped by the mode in force.
  float clip_time() const;

 private:
  friend class Animation;
  void Detach();

  Animation* owner_;
  std::shared_ptr<AnimationClip> clip_;
  float time_ = 0.0f;
  float event_time_ = 0.0f;  // where the events were sent up to (unwrapped, like time_)
  bool enabled_ = false;
  // A running fade: the weight moves towards fade_target_ by fade_rate_ per second.
  bool fading_ = false;
  float fade_target_ = 0.0f;
  float fade_rate_ = 0.0f;
  bool stop_when_faded_ = false;
  bool ending_ = false;  // a kOnce state reached its end this frame; stopped after the events
  std::unique_ptr<detail::ClipBinding> binding_;
};

/// Receives the events of the clips an Animation plays, after the frame's pose is written.
using AnimationEventListener = std::function<void(const AnimationEvent& event, AnimationState& state)>;

class Animation final : public Component {
 public:
  Animation();
  ~Animation() override;
  /// A copy has the same clips (states anew, stopped).
  Animation(const Animation& other);
  const char* type_name() const override { return "Animation"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  // --- settings (the component's described fields) -------------------------------------------
  /// The default clip: Play() plays it; a state is made for it when it is set.
  const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
  void set_clip(std::shared_ptr<AnimationClip> clip);
  /// The clips with a state each, named after the clip, in order (the default clip among them).
  std::vector<std::shared_ptr<AnimationClip>> clips() const;
  /// Replaces every state by one per clip (null entries are skipped).
  void set_clips(const std::vector<std::shared_ptr<AnimationClip>>& clips);
  /// Plays the default clip before the component's first frame.
  bool play_automatically = true;
  /// The mode of states whose clip and own mode are kDefault.
  AnimationWrapMode wrap_mode = AnimationWrapMode::kDefault;

  // --- playing -------------------------------------------------------------------------------
  /// Starts the named state (empty name: the default clip's) at full weight, abruptly, and
  /// stops the others `mode` names. A state already playing goes on from its time. False (and
  /// nothing changes) when there is no such state.
  bool Play(std::string_view name = {}, PlayMode mode = PlayMode::kStopSameLayer);
  /// Fades the named state in to weight 1 over `fade_length` seconds (starting it if stopped)
  /// and fades the others `mode` names out, stopping each when its weight reaches 0. A
  /// non-positive fade is Play. False when there is no such state.
  bool CrossFade(std::string_view name, float fade_length = 0.3f, PlayMode mode = PlayMode::kStopSameLayer);
  /// Fades the named state's weight to `target_weight` over `fade_length` seconds, starting it
  /// if stopped; other states are untouched.
  bool Blend(std::string_view name, float target_weight = 1.0f, float fade_length = 0.3f);
  /// Stops every state (or the named one) and rewinds it to 0; the pose stays as it is.
  void Stop();
  void Stop(std::string_view name);
  /// Rewinds every state (or the named one) to 0 without stopping it.
  void Rewind();
  void Rewind(std::string_view name);
  /// Writes the pose of the playing states at their current times now, without advancing them
  /// or sending events.
  void Sample();
  /// Any state playing.
  bool is_playing() const;
  bool IsPlaying(std::string_view name) const;

  /// Advances by `delta_seconds` of game time, writes the pose, sends the events. The frame
  /// calls it; tests and benchmarks may call it directly on a component that is not enabled.
  void Advance(float delta_seconds);

  // --- states --------------------------------------------------------------------------------
  /// The state of that name, or null.
  std::shared_ptr<AnimationState> GetState(std::string_view name) const;
  /// Every state, in the order they were added.
  const std::vector<std::shared_ptr<AnimationState>>& states() const { return states_; }
  /// Adds a state for `clip` under `name`, replacing a state of that name (whose handle then
  /// reads as null). Null for a null clip or an empty name.
  std::shared_ptr<AnimationState> AddClip(std::shared_ptr<AnimationClip> clip, std::string name);
  /// Removes the named state; false when there is none.
  bool RemoveClip(std::string_view name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  /// Looks every curve's object up again (after the hierarchy under the object changed).
  void Rebind();

  // --- events --------------------------------------------------------------------------------
  /// Returns an id for RemoveEventListener. Listeners may play, stop and add listeners.
  std::uint64_t AddEventListener(AnimationEventListener listener);
  void RemoveEventListener(std::uint64_t id);

  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AnimationState;
  AnimationState* Find(std::string_view name) const;
  void Fade(AnimationState& state, float target, float fade_length, bool stop_when_faded);
  void StopState(AnimationState& state);
  void WritePose();
  void SendEvents(AnimationState& state, float from, float to);
  detail::ClipBinding& BindingOf(AnimationState& state);

  std::shared_ptr<AnimationClip> clip_;
  std::vector<std::shared_ptr<AnimationState>> states_;
  std::unique_ptr<detail::AnimationPose> pose_;
  struct Listener {
    std::uint64_t id;
    AnimationEventListener fn;
  };
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_ = 1;
  // Storage the frame's work reuses, so that a frame allocates nothing.
  std::vector<AnimationState*> playing_scratch_;
  std::vector<std::shared_ptr<AnimationState>> advanced_scratch_;
};

/// Registers "Animation" with the component registry (its described fields: clip, clips,
/// playAutomatically, wrapMode) and the clip decoder. Idempotent; main thread.
void RegisterAnimationComponents();

}  // namespace torvo
