// Native.Torvo: AnimationClip, AnimationEvent, AnimationState and the Animation component's
// operations (its fields come from its description), with the enumerations AnimationWrapMode
// and PlayMode. Optional arguments are overloads, as the scripts leave them out.
#include <stdexcept>

#include "bind_core.h"
#include "torvo/anim/animation.h"

namespace torvo::lua::core_binding {
namespace {

// Script numbers are checked before the cast, since a static_cast alone would let through values
// that match no mode. A rejected 3 would raise "3 is not an AnimationWrapMode".
AnimationWrapMode WrapFrom(int v) {
  if (!IsAnimationWrapMode(v)) throw std::invalid_argument(std::to_string(v) + " is not an AnimationWrapMode");
  return static_cast<AnimationWrapMode>(v);
}

// Accepts just the two enumerators and throws for every other number, so the Animation methods
// below don't receive an undefined mode.
PlayMode PlayFrom(int v) {
  if (v != static_cast<int>(PlayMode::kStopSameLayer) && v != static_cast<int>(PlayMode::kStopAll))
    throw std::invalid_argument(std::to_string(v) + " is not a PlayMode");
  return static_cast<PlayMode>(v);
}

}  // namespace

void BindAnimation(State& state) {
  // Animation's fields are generated from its description, so the chains below add its operations
  // and leave those fields out.
  RegisterAnimationComponents();
  // Once and Clamp share the number 1, so a script reading wrapMode can't tell them apart. The
  // numbers also differ from Torvo.WrapMode: 1 is Loop there but Once here, and 2 is PingPong
  // there but Loop here.
  BindEnum(state, "Torvo.AnimationWrapMode",
           {{"Default", 0}, {"Once", 1}, {"Clamp", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}});
  BindEnum(state, "Torvo.PlayMode", {{"StopSameLayer", 0}, {"StopAll", 4}});

  // An event is a plain value with its members open to scripts.
  ClassBinder<AnimationEvent>(state, "Torvo.AnimationEvent")
      .Constructor([] { return AnimationEvent{}; })
      .Constructor([](float time, std::string function) {
        // Starts from a default event, so the three parameters keep their defaults unless the
        // script sets them afterwards.
        AnimationEvent e;
        e.time = time;
        e.function_name = std::move(function);
        return e;
      })
      .Field("time", &AnimationEvent::time)
      .Field("functionName", &AnimationEvent::function_name)
      .Field("stringParameter", &AnimationEvent::string_parameter)
      .Field("floatParameter", &AnimationEvent::float_parameter)
      .Field("intParameter", &AnimationEvent::int_parameter);

  // Clips are created as shared pointers because they are assets, which hand out further owners of
  // themselves, as when one is stored in a field. events has no setter and reads as a copy: adding
  // to that table doesn't change the clip, AddEvent does.
  ClassBinder<AnimationClip>(state, "Torvo.AnimationClip")
      .Base<Asset>()
      .Constructor([] { return std::make_shared<AnimationClip>(); })
      .Property("length", &AnimationClip::length)
      .Property("frameRate", &AnimationClip::frame_rate, &AnimationClip::set_frame_rate)
      .Property("wrapMode", [](const AnimationClip& c) { return static_cast<int>(c.wrap_mode); },
                [](AnimationClip& c, int v) { c.wrap_mode = WrapFrom(v); })
      .Property("events", [](const AnimationClip& c) { return c.events(); })
      .Function("AddEvent", [](AnimationClip& c, const AnimationEvent& e) { c.AddEvent(e); })
      .Function("SetCurve", [](AnimationClip& c, std::string path, std::string type, std::string property,
                               AnimationCurve curve) {
        // path, type and curve are moved, but property is passed without a move because the error
        // text below still needs it.
        if (!c.SetCurve(std::move(path), std::move(type), property, std::move(curve)))
          throw std::invalid_argument("\"" + property + "\" is not a Transform property");
      })
      .Function("SampleAnimation", [](const AnimationClip& c, SceneObject& go, float time) { c.SampleAnimation(go, time); });

  // There is no constructor: scripts get states from an Animation, through GetState, states or an
  // event listener. speed, weight and layer are written straight to the members, whereas time,
  // enabled and the normalized values go through their setters, and wrapMode is checked by
  // WrapFrom.
  ClassBinder<AnimationState>(state, "Torvo.AnimationState")
      .Base<Object>()
      .Property("clip", [](const AnimationState& s) { return s.clip(); })
      .Property("length", &AnimationState::length)
      .Property("time", &AnimationState::time, &AnimationState::set_time)
      .Property("normalizedTime", &AnimationState::normalized_time, &AnimationState::set_normalized_time)
      .Field("speed", &AnimationState::speed)
      .Property("normalizedSpeed", &AnimationState::normalized_speed, &AnimationState::set_normalized_speed)
      .Field("weight", &AnimationState::weight)
      .Field("layer", &AnimationState::layer)
      .Property("enabled", &AnimationState::enabled, &AnimationState::set_enabled)
      .Property("wrapMode", [](const AnimationState& s) { return static_cast<int>(s.wrap_mode); },
                [](AnimationState& s, int v) { s.wrap_mode = WrapFrom(v); });

  // The shorter overloads call the C++ method with fewer arguments, so the defaults stay in one
  // place, in the Animation class. They are lambdas because a member function pointer carries no
  // default arguments.
  ClassBinder<Animation>(state, "Torvo.Animation")
      .Base<Component>()
      .Function("Play", [](Animation& a) { return a.Play(); })
      .Function("Play", [](Animation& a, const std::string& name) { return a.Play(name); })
      .Function("Play", [](Animation& a, const std::string& name, int mode) { return a.Play(name, PlayFrom(mode)); })
      .Function("CrossFade", [](Animation& a, const std::string& name) { return a.CrossFade(name); })
      .Function("CrossFade", [](Animation& a, const std::string& name, float fade) { return a.CrossFade(name, fade); })
      .Function("CrossFade", [](Animation& a, const std::string& name, float fade, int mode) {
        // PlayFrom runs before CrossFade is entered, so a bad mode raises without starting a fade.
        return a.CrossFade(name, fade, PlayFrom(mode));
      })
      .Function("Blend", [](Animation& a, const std::string& name) { return a.Blend(name); })
      .Function("Blend", [](Animation& a, const std::string& name, float weight) { return a.Blend(name, weight); })
      .Function("Blend", [](Animation& a, const std::string& name, float weight, float fade) {
        // The weight comes before the fade here, unlike in CrossFade: 0.5 as the second argument
        // is a weight in Blend but a fade in CrossFade.
        return a.Blend(name, weight, fade);
      })
      .Function("Stop", [](Animation& a) { a.Stop(); })
      .Function("Stop", [](Animation& a, const std::string& name) { a.Stop(name); })
      .Function("Rewind", [](Animation& a) { a.Rewind(); })
      .Function("Rewind", [](Animation& a, const std::string& name) { a.Rewind(name); })
      .Function("Sample", &Animation::Sample)
      .Function("IsPlaying", [](const Animation& a, const std::string& name) { return a.IsPlaying(name); })
      .Property("isPlaying", &Animation::is_playing)
      .Function("GetState", [](const Animation& a, const std::string& name) { return a.GetState(name); })
      .Property("states", [](const Animation& a) { return a.states(); })
      .Function("GetClipCount", &Animation::GetClipCount)
      .Function("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> clip, std::string name) {
        // A null clip is turned away here with a script error, so AddClip gets a real one.
        if (!clip) throw std::invalid_argument("no clip");
        return a.AddClip(std::move(clip), std::move(name));
      })
      .Function("RemoveClip", [](Animation& a, const std::string& name) { return a.RemoveClip(name); })
      .Function("AddEventListener", [](Animation& a, std::function<void(AnimationEvent, std::shared_ptr<AnimationState>)> fn) {
        // The listener receives the state by reference, and SharedFrom turns that into an owning
        // pointer, so a script may keep the state after the callback ends. The closure owns fn.
        // The returned id is cast back to unsigned in RemoveEventListener; the two casts undo each
        // other exactly, even for ids that look negative in Lua.
        return static_cast<lua_Integer>(a.AddEventListener(
            [fn = std::move(fn)](const AnimationEvent& e, AnimationState& s) { fn(e, SharedFrom(&s)); }));
      })
      .Function("RemoveEventListener", [](Animation& a, lua_Integer id) { a.RemoveEventListener(static_cast<std::uint64_t>(id)); });
}

}  // namespace torvo::lua::core_binding
