// Native.Torvo: Asset, and the animation values (Keyframe, AnimationCurve, GradientColorKey,
// GradientAlphaKey, Gradient) with their enumerations.
#include "bind_core.h"
#include "torvo/anim/curve.h"
#include "torvo/anim/gradient.h"
#include "torvo/assets/asset.h"

namespace torvo::lua::core_binding {

// Each chain below describes one C++ type to the state. Field exposes a data member directly,
// while Property goes through functions and is read-only when it has no setter.
void BindAnim(State& state) {
  // No constructor is bound here, so a script can't make a bare Asset. The type is handed over as
  // text, not as a number.
  ClassBinder<Asset>(state, "Torvo.Asset")
      .Base<Object>()
      .Property("assetType", [](const Asset& a) { return std::string(ToString(a.asset_type())); });

  BindEnum(state, "Torvo.WrapMode", {{"Clamp", 0}, {"Loop", 1}, {"PingPong", 2}});
  BindEnum(state, "Torvo.GradientMode", {{"Blend", 0}, {"Fixed", 1}});

  // With two arguments both tangents are 0, so the curve is flat at that key; four arguments set
  // them. `==` compares the contents of two keys, not whether they are the same userdata.
  ClassBinder<Keyframe>(state, "Torvo.Keyframe")
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::in_tangent)
      .Field("outTangent", &Keyframe::out_tangent)
      .Constructor([] { return Keyframe{}; })
      .Constructor([](float time, float value) { return Keyframe{time, value, 0.0f, 0.0f}; })
      .Constructor([](float time, float value, float in, float out) { return Keyframe{time, value, in, out}; })
      .Meta("__eq", [](const Keyframe& a, const Keyframe& b) { return a == b; });

  // Reading keys gives a copy, so changing an entry of that table leaves the curve as it was until
  // the table is assigned back through set_keys. AddKey(2, 5) is short for adding a key at time 2
  // with value 5 and both tangents 0.
  ClassBinder<AnimationCurve>(state, "Torvo.AnimationCurve")
      .Constructor([] { return AnimationCurve(); })
      .Constructor([](std::vector<Keyframe> keys) { return AnimationCurve(std::move(keys)); })
      .StaticFunction("Linear", &AnimationCurve::Linear)
      .StaticFunction("Constant", &AnimationCurve::Constant)
      .Function("Evaluate", &AnimationCurve::Evaluate)
      .Function("AddKey", [](AnimationCurve& c, const Keyframe& k) { return c.AddKey(k); })
      .Function("AddKey", [](AnimationCurve& c, float time, float value) { return c.AddKey({time, value, 0.0f, 0.0f}); })
      .Function("RemoveKey", &AnimationCurve::RemoveKey)
      .Property("keys", [](const AnimationCurve& c) { return c.keys(); },
                [](AnimationCurve& c, std::vector<Keyframe> keys) { c.set_keys(std::move(keys)); })
      .Property("length", &AnimationCurve::length)
      .Field("preWrapMode", &AnimationCurve::pre_wrap_mode)
      .Field("postWrapMode", &AnimationCurve::post_wrap_mode)
      .Meta("__eq", [](const AnimationCurve& a, const AnimationCurve& b) { return a == b; });

  // Both values have to be given, as there is no constructor without arguments; the same goes for
  // the alpha key below.
  ClassBinder<GradientColorKey>(state, "Torvo.GradientColorKey")
      .Field("color", &GradientColorKey::color)
      .Field("time", &GradientColorKey::time)
      .Constructor([](const Color& color, float time) { return GradientColorKey{color, time}; });
  ClassBinder<GradientAlphaKey>(state, "Torvo.GradientAlphaKey")
      .Field("alpha", &GradientAlphaKey::alpha)
      .Field("time", &GradientAlphaKey::time)
      .Constructor([](float alpha, float time) { return GradientAlphaKey{alpha, time}; });
  // Colour and alpha keys are separate lists, but the gradient takes them through one SetKeys
  // call. Assigning one of the two properties therefore passes the other list back in as it
  // stands. Like a curve's keys, both properties read as copies, so an edited table has to be
  // assigned back.
  ClassBinder<Gradient>(state, "Torvo.Gradient")
      .Constructor([] { return Gradient(); })
      .Function("Evaluate", &Gradient::Evaluate)
      .Function("SetKeys", [](Gradient& g, std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
        // Replaces both lists at once, so a script that changes both needn't pass through a mix of
        // old and new keys.
        g.SetKeys(std::move(colors), std::move(alphas));
      })
      .Property("colorKeys", [](const Gradient& g) { return g.color_keys(); },
                [](Gradient& g, std::vector<GradientColorKey> colors) { g.SetKeys(std::move(colors), g.alpha_keys()); })
      .Property("alphaKeys", [](const Gradient& g) { return g.alpha_keys(); },
                [](Gradient& g, std::vector<GradientAlphaKey> alphas) { g.SetKeys(g.color_keys(), std::move(alphas)); })
      .Field("mode", &Gradient::mode)
      .Meta("__eq", [](const Gradient& a, const Gradient& b) { return a == b; });
}

}  // namespace torvo::lua::core_binding
