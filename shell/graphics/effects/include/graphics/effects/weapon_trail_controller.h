#pragma once
// The trail controllers: AutoWeaponTrailController binds every trail under a character to the
// character's root and animation; WeaponTrailController is a test rig that plays one clip in a
// loop and starts and ends trails at frames of the clip. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "graphics/effects/procedural_simple_new.h"
#include "torvo/anim/animation.h"
#include "torvo/anim/animation_clip.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"

namespace Vantrel::WeaponTrail {

class AutoWeaponTrailController final : public torvo::Component {
 public:
  const char* type_name() const override { return "AutoWeaponTrailController"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  torvo::Handle<torvo::Animation> _animation;
  torvo::Transform* _tr = nullptr;

  /// Takes its transform and the first animation on its object or below.
  void OnCreate() override;
  /// SetHostInfo(its transform, that animation) on every trail, of either kind, on its object
  /// and below.
  void OnStart() override;
};

class WeaponTrailController final : public torvo::Component {
 public:
  /// Start and end of a trail, in frames of the clip; the flags say which happened this loop.
  struct TriggerFrame {
    float start = 0.0f;
    float end = 0.0f;
    bool isStartTriggered = false;
    bool isEndTriggered = false;
  };
  struct TrailSet {
    std::weak_ptr<ProceduralSimpleNew> trailObject;
    std::vector<TriggerFrame> triggerFrames;
  };

  const char* type_name() const override { return "WeaponTrailController"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// The clip played in a loop; the animation under the root must have a state of its name.
  std::shared_ptr<torvo::AnimationClip> _animationClip;
  std::vector<TrailSet> _trailSets;
  /// "name: 开始时间:start, 结束时间:end; " per trigger frame, in seconds.
  std::string TrailReader;
  torvo::Handle<torvo::Animation> _animation;
  torvo::Handle<torvo::AnimationState> _state;
  float _frameRate = 30.0f;
  torvo::Transform* _root = nullptr;

  /// How documents write the sets: one trail per set, and per trigger frame its set's index,
  /// start and end (frames). Distributed into _trailSets when the rig is created; a trigger
  /// frame naming no set is left out with an error line.
  std::vector<std::weak_ptr<ProceduralSimpleNew>> trailObjects() const;
  void set_trailObjects(std::vector<std::weak_ptr<ProceduralSimpleNew>> trails);
  std::vector<int> triggerSets;
  std::vector<float> triggerStarts;
  std::vector<float> triggerEnds;

  /// Finds root, animation, state and frame rate, binds the sets' trails, checks every trigger
  /// frame against the clip (error lines for one past its end or ending before it starts) and
  /// writes TrailReader.
  void OnCreate() override;
  /// Stops the animation; binds and starts the ProceduralSimple trails (binds every trail).
  void OnStart() override;
  /// Plays the clip again when it has ended (ending every set's trail), then starts and ends
  /// trails as the clip's time passes their frames.
  void OnUpdate() override;
};

}  // namespace Vantrel::WeaponTrail
