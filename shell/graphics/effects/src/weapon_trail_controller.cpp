/*
 * Connects weapon trails to the animated character they follow, and in the test rig also switches
 * them on and off. Both controllers look up their animation in OnCreate and pass it with the root
 * to the trails through SetHostInfo, without which the trails sample nothing. In the rig, a state
 * time of 0 signals the start of a loop, and each update compares the state's time with the
 * trigger frames converted to seconds.
 */
#include "graphics/effects/weapon_trail_controller.h"

#include <cstdio>

#include "graphics/effects/procedural_simple.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"

namespace Vantrel::WeaponTrail {
namespace {

// Seconds as the rig's summary writes them: the shortest form that reads back ("0.5", "1.25").
std::string Seconds(float s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(s));
  return text;
}

// The controllers keep plain pointers while SetHostInfo takes shared ones; null stays null.
std::shared_ptr<torvo::Transform> SharedTransform(torvo::Transform* t) { return t ? torvo::SharedFrom(t) : nullptr; }

}  // namespace

// --- AutoWeaponTrailController -------------------------------------------------------------------

void AutoWeaponTrailController::OnCreate() {
  _tr = &transform();
  _animation = object()->GetComponentInChildren<torvo::Animation>(true);
}

void AutoWeaponTrailController::OnStart() {
  // Every trail under the character, whatever its kind, follows the character's animation.
  for (const auto& trail : object()->GetComponentsInChildren<WeaponTrailBase>(true))
    trail->SetHostInfo(SharedTransform(_tr), _animation.Get());
}

// --- WeaponTrailController -----------------------------------------------------------------------

std::vector<std::weak_ptr<ProceduralSimpleNew>> WeaponTrailController::trailObjects() const {
  std::vector<std::weak_ptr<ProceduralSimpleNew>> out;
  for (const TrailSet& set : _trailSets) out.push_back(set.trailObject);
  return out;
}

void WeaponTrailController::set_trailObjects(std::vector<std::weak_ptr<ProceduralSimpleNew>> trails) {
  // Sets that remain keep their trigger frames; only their trail is replaced.
  _trailSets.resize(trails.size());
  for (std::size_t i = 0; i < trails.size(); ++i) _trailSets[i].trailObject = std::move(trails[i]);
}

void WeaponTrailController::OnCreate() {
  for (std::size_t i = 0; i < triggerSets.size(); ++i) {
    const int set = triggerSets[i];
    if (set < 0 || set >= static_cast<int>(_trailSets.size())) {
      torvo::Log::Error("WeaponTrailController: trigger frame " + std::to_string(i) + " names set " + std::to_string(set) +
                        " of " + std::to_string(_trailSets.size()));
      continue;
    }
    TriggerFrame f;
    // A missing start or end counts as frame 0, so a missing end is reported by the order check
    // below unless the start is negative.
    f.start = i < triggerStarts.size() ? triggerStarts[i] : 0.0f;
    f.end = i < triggerEnds.size() ? triggerEnds[i] : 0.0f;
    _trailSets[static_cast<std::size_t>(set)].triggerFrames.push_back(f);
  }
  // The search begins at the top of the hierarchy, so the animation need not be below the rig's
  // own object.
  _root = &transform().root();
  _animation = _root->object().GetComponentInChildren<torvo::Animation>(true);
  auto animation = _animation.Get();
  for (const TrailSet& set : _trailSets)
    if (auto trail = set.trailObject.lock(); !torvo::IsNull(trail)) trail->SetHostInfo(SharedTransform(_root), animation);
  // Stays 0 without an animation, clip or state, and every trigger frame above 0 is then reported
  // as past the end.
  float length = 0.0f;
  if (animation && _animationClip) {
    _state = animation->GetState(_animationClip->name());
    if (auto state = _state.Get()) {
      // Playing once lets the state come to an end, which OnUpdate needs to see in order to reset
      // the triggers and play again.
      state->wrap_mode = torvo::AnimationWrapMode::kOnce;
      length = state->length();
    }
    // Trigger frames become seconds through this rate: at 30, frame 45 is 1.5 seconds.
    _frameRate = _animationClip->frame_rate();
  }
  TrailReader.clear();
  for (const TrailSet& set : _trailSets) {
    auto trail = set.trailObject.lock();
    const std::string name = torvo::IsNull(trail) || !trail->object() ? "" : trail->object()->name();
    for (std::size_t i = 0; i < set.triggerFrames.size(); ++i) {
      const TriggerFrame& f = set.triggerFrames[i];
      const std::string at = name + "[" + std::to_string(i) + "]: ";
      // These checks only log. A frame that fails one stays in its set and is still compared in
      // OnUpdate.
      if (f.start / _frameRate > length) torvo::Log::Error(at + "开始时间超时");
      if (f.end / _frameRate > length) torvo::Log::Error(at + "结束时间超时");
      if (f.start >= f.end) torvo::Log::Error(at + "结束时间不能小于或等于开始时间");
      TrailReader += name + ": 开始时间:" + Seconds(f.start / _frameRate) + ", 结束时间:" + Seconds(f.end / _frameRate) + "; ";
    }
  }
}

void WeaponTrailController::OnStart() {
  auto animation = _animation.Get();
  if (animation) animation->Stop();
  // Every trail under the root is bound; the older kind, which no trigger frame drives, runs
  // from here on.
  for (const auto& trail : _root->object().GetComponentsInChildren<WeaponTrailBase>(true)) {
    // The sets' trails were bound in OnCreate already; binding them again simply replaces the
    // host.
    trail->SetHostInfo(SharedTransform(_root), animation);
    if (dynamic_cast<ProceduralSimple*>(trail.get())) trail->StartTrail();
  }
}

void WeaponTrailController::OnUpdate() {
  auto animation = _animation.Get();
  auto state = _state.Get();
  if (!animation || !state || !_animationClip) return;
  if (state->time() == 0.0f) {
    // The clip ended (a once-played state rewinds to 0): the next loop starts.
    for (TrailSet& set : _trailSets) {
      // This also ends a trail whose own end frame was not reached during the loop.
      if (auto trail = set.trailObject.lock(); !torvo::IsNull(trail)) trail->EndTrail();
      for (TriggerFrame& f : set.triggerFrames) f.isStartTriggered = f.isEndTriggered = false;
    }
    animation->Play(state->name());
  }
  const float time = state->time();
  for (TrailSet& set : _trailSets) {
    auto trail = set.trailObject.lock();
    if (torvo::IsNull(trail)) continue;
    // Frames are walked from last to first. If several fire in one update, the frame listed first
    // acts last and decides the trail's state, since StartTrail cancels the fade that EndTrail
    // sets.
    for (auto f = set.triggerFrames.rbegin(); f != set.triggerFrames.rend(); ++f) {
      // The flags let each trigger fire once per loop, although its time stays passed on later
      // updates. The start is tested before the end, so if one update passes both, the trail
      // starts and then goes straight into its fade.
      if (time >= f->start / _frameRate && !f->isStartTriggered) {
        trail->StartTrail();
        f->isStartTriggered = true;
      }
      if (time >= f->end / _frameRate && !f->isEndTriggered) {
        trail->EndTrail();
        f->isEndTriggered = true;
      }
    }
  }
}

}  // namespace Vantrel::WeaponTrail
