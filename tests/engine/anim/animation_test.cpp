// Clips and the animation component through the frame: sampling per wrap mode, cross-fades,
// events, states as engine objects, float curves on a component, and the clip document.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/component_registry.h"
#include "torvo/assets/resources.h"

namespace torvo {
namespace {

// A component with fields that clips can drive.
class Lamp final : public Component {
 public:
  float intensity = 1.0f;
  // White has all channels at 1, so a clip that drives tint.g alone can be seen to leave r as it
  // was.
  Color tint = Color::White();
};

// Sets the time and the name alone; the event's parameters keep their defaults.
AnimationEvent Event(float time, std::string function) {
  AnimationEvent e;
  e.time = time;
  e.function_name = std::move(function);
  return e;
}

// Makes a clip of one second. With from equal to to the pose is constant, so a test can read blend
// weights straight from x without regard to the time played. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
std::shared_ptr<AnimationClip> LineClip(const std::string& name, float from, float to, AnimationWrapMode mode) {
  auto clip = std::make_shared<AnimationClip>(name);
  // x runs from `from` at 0 to `to` at 1; y stays 7 so that a clip driving only x is visible.
  EXPECT_TRUE(clip->SetCurve("Bone", "Transform", "localPosition.x", AnimationCurve::Linear(0, from, 1, to)));
  clip->wrap_mode = mode;
  return clip;
}

// Sets up a Figure that has the Animation and a child Bone. Curves name their target by path below
// the Figure, so "Bone" in a clip reaches bone_.
class AnimationTest : public testing::WorldTest {
 protected:
  AnimationTest() {
    // Comes before the component is added and the first clip is played, so that the types named in
    // curves are known by then.
    RegisterAnimationComponents();
    figure_ = world_->CreateObject("Figure");
    bone_ = world_->CreateObject("Bone", figure_.get());
    bone_->transform().set_local_position({0, 7, 0});
    anim_ = figure_->AddComponent<Animation>();
    // Keeps clips from starting by themselves; in these tests nothing plays until Play, CrossFade
    // or Blend asks for it.
    anim_->play_automatically = false;
    Step();  // the first frame has no delta time
  }
  float X() const { return bone_->transform().local_position().x; }

  std::shared_ptr<SceneObject> figure_, bone_;
  std::shared_ptr<Animation> anim_;
};

TEST_F(AnimationTest, SamplesBetweenKeysAndPastTheEndByWrapMode) {
  using W = AnimationWrapMode;
  struct Case {
    W mode;
    float elapsed;  // seconds played, in frames of 0.25 s
    float x;        // the clip runs x from 0 to 10 over 1 s
    bool playing;
    float time;     // the state's time afterwards
  };
  // In ping-pong mode one round takes 2 s. At 1.25 s the clip is 0.25 s into its way back, at clip
  // time 0.75, so x is 7.5. At 2.5 s it is 0.5 s into the second round, so x is 5. The loop at
  // 2.25 s is at clip time 0.25, hence 2.5.
  const Case cases[] = {
      {W::kOnce, 0.25f, 2.5f, true, 0.25f},
      {W::kOnce, 1.5f, 10.0f, false, 0.0f},  // stopped and rewound, the pose left at the end
      {W::kLoop, 0.75f, 7.5f, true, 0.75f},
      {W::kLoop, 2.25f, 2.5f, true, 2.25f},  // the time keeps growing; the clip wraps
      {W::kPingPong, 1.25f, 7.5f, true, 1.25f},
      {W::kPingPong, 2.5f, 5.0f, true, 2.5f},
      {W::kClampForever, 3.0f, 10.0f, true, 3.0f},
  };
  for (const Case& c : cases) {
    // Adding under a name already in use replaces the earlier state, so each case starts with a
    // new state at time 0 and with its own mode.
    anim_->AddClip(LineClip("Run", 0, 10, c.mode), "Run");
    // Puts the pose back, since the previous case may have left the bone at its last sample.
    bone_->transform().set_local_position({0, 7, 0});
    ASSERT_TRUE(anim_->Play("Run"));
    // The elapsed times are multiples of 0.25, which floats hold exactly, so the division gives
    // whole frames: 2.25 s is 9 frames.
    Step(static_cast<int>(c.elapsed / 0.25f), 0.25);
    const std::string what = std::string(ToString(c.mode)) + " after " + std::to_string(c.elapsed) + " s";
    EXPECT_NEAR(X(), c.x, 1e-4f) << what;
    EXPECT_EQ(bone_->transform().local_position().y, 7.0f) << what << ": an undriven part changed";
    EXPECT_EQ(anim_->is_playing(), c.playing) << what;
    EXPECT_NEAR(anim_->GetState("Run")->time(), c.time, 1e-4f) << what;
  }
}

// Sets the mode one level at a time, from the weakest to the strongest, while the weaker ones stay
// set. Each expectation thus shows that the newly set level overrides those beneath it, with
// kDefault meaning "ask the next level".
TEST_F(AnimationTest, ModeFallsFromStateToClipToComponentToOnce) {
  auto state = anim_->AddClip(LineClip("Run", 0, 10, AnimationWrapMode::kDefault), "Run");
  EXPECT_EQ(state->effective_wrap_mode(), AnimationWrapMode::kOnce);
  anim_->wrap_mode = AnimationWrapMode::kLoop;
  EXPECT_EQ(state->effective_wrap_mode(), AnimationWrapMode::kLoop);
  state->clip()->wrap_mode = AnimationWrapMode::kPingPong;
  EXPECT_EQ(state->effective_wrap_mode(), AnimationWrapMode::kPingPong);
  state->wrap_mode = AnimationWrapMode::kClampForever;
  EXPECT_EQ(state->effective_wrap_mode(), AnimationWrapMode::kClampForever);
}

TEST_F(AnimationTest, CrossFadeMovesWeightsLinearlyAndStopsTheFadedState) {
  anim_->AddClip(LineClip("A", 1, 1, AnimationWrapMode::kLoop), "A");
  anim_->AddClip(LineClip("B", 3, 3, AnimationWrapMode::kLoop), "B");
  ASSERT_TRUE(anim_->Play("A"));
  // One frame with A alone, so the fade starts from full weight 1 and x is 1.
  Step(1, 0.1);
  EXPECT_NEAR(X(), 1.0f, 1e-5f);
  ASSERT_TRUE(anim_->CrossFade("B", 0.5f));
  struct Row {
    double dt;
    float a, b, x;
    bool a_playing;
  };
  // The fade takes 0.5 s, so a weight moves by dt / 0.5. After 0.1 s A is at 0.8 and B at 0.2,
  // which gives x = 0.8 * 1 + 0.2 * 3 = 1.4. After 0.25 s in total both are 0.5 and x is 2. At 0.5
  // s A reaches 0 and stops, and the last row checks that the result holds afterwards.
  const Row rows[] = {
      {0.1, 0.8f, 0.2f, 0.8f * 1 + 0.2f * 3, true},
      {0.15, 0.5f, 0.5f, 2.0f, true},
      {0.25, 0.0f, 1.0f, 3.0f, false},
      {0.25, 0.0f, 1.0f, 3.0f, false},
  };
  for (const Row& r : rows) {
    Step(1, r.dt);
    auto a = anim_->GetState("A"), b = anim_->GetState("B");
    EXPECT_NEAR(a->weight, r.a, 1e-4f);
    EXPECT_NEAR(b->weight, r.b, 1e-4f);
    EXPECT_NEAR(X(), r.x, 1e-4f);
    EXPECT_EQ(anim_->IsPlaying("A"), r.a_playing);
    EXPECT_TRUE(anim_->IsPlaying("B"));
  }
  EXPECT_EQ(anim_->GetState("A")->time(), 0.0f);  // a faded-out state is stopped and rewound
}

TEST_F(AnimationTest, HigherLayersTakeWeightFirst) {
  // Both clips hold a constant x, 2 and 6, so x shows how the weight was shared out.
  auto low = anim_->AddClip(LineClip("Low", 2, 2, AnimationWrapMode::kLoop), "Low");
  auto high = anim_->AddClip(LineClip("High", 6, 6, AnimationWrapMode::kLoop), "High");
  high->layer = 1;
  ASSERT_TRUE(anim_->Play("Low"));
  // A fade length of 0 gives the target weight at once, with no frames in between.
  ASSERT_TRUE(anim_->Blend("High", 0.75f, 0.0f));
  Step(1, 0.1);
  // The higher layer takes its 0.75 and the lower one gets the 0.25 that is left, although its own
  // weight is 1: 4.5 + 0.5 = 5.
  EXPECT_NEAR(X(), 0.75f * 6 + 0.25f * 2, 1e-4f);
  high->weight = 1.0f;
  // Applies the pose without a frame passing. At full weight the upper layer leaves nothing for
  // the lower one, so x is exactly its 6.
  anim_->Sample();
  EXPECT_NEAR(X(), 6.0f, 1e-4f);
}

TEST_F(AnimationTest, EventsFireOncePerPassOfTheirTime) {
  auto clip = LineClip("Loop", 0, 1, AnimationWrapMode::kLoop);
  // Added out of time order on purpose; the expected list below is in order of time.
  clip->AddEvent(Event(0.5f, "Mid"));
  clip->AddEvent(Event(0.0f, "Start"));
  clip->AddEvent(Event(1.0f, "End"));
  anim_->AddClip(clip, "Loop");
  std::vector<std::string> seen;
  anim_->AddEventListener([&](const AnimationEvent& e, AnimationState& s) { seen.push_back(s.name() + ":" + e.function_name); });
  ASSERT_TRUE(anim_->Play("Loop"));
  // Ends exactly at 3 s. The End of the third pass is sent there, but the Start of a fourth pass
  // is not, which makes nine events.
  Step(12, 0.25);  // three passes: 0..3 s
  const std::vector<std::string> three = {"Loop:Start", "Loop:Mid", "Loop:End", "Loop:Start", "Loop:Mid",
                                          "Loop:End",   "Loop:Start", "Loop:Mid", "Loop:End"};
  EXPECT_EQ(seen, three);

  // A jump over ten passes sends each event ten times; setting the time sends none.
  seen.clear();
  // One frame from 3 s to 13 s crosses the middle of a pass at 3.5, 4.5 and so on up to 12.5, ten
  // times in all.
  Step(1, 10.0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Loop:Mid"), 10);
  seen.clear();
  anim_->GetState("Loop")->set_time(20.75f);
  // Runs from 20.75 to 20.85 s, a stretch with no event in it. Anything seen would have to come
  // from the jump made by set_time.
  Step(1, 0.1);
  EXPECT_TRUE(seen.empty());

  // A clip played once sends the event at its very end, then stops.
  auto once = LineClip("Once", 0, 1, AnimationWrapMode::kOnce);
  once->AddEvent(Event(1.0f, "Done"));
  anim_->AddClip(once, "Once");
  seen.clear();
  // Stops the looping clip as well. Otherwise its events would mix into the list, and is_playing
  // would stay true at the end.
  ASSERT_TRUE(anim_->Play("Once", PlayMode::kStopAll));
  Step(6, 0.25);
  EXPECT_EQ(seen, std::vector<std::string>{"Once:Done"});
  EXPECT_FALSE(anim_->is_playing());
}

TEST_F(AnimationTest, PingPongSendsTheTurningEventOnce) {
  auto clip = LineClip("Swing", 0, 1, AnimationWrapMode::kPingPong);
  clip->AddEvent(Event(1.0f, "Turn"));
  clip->AddEvent(Event(0.25f, "Quarter"));
  anim_->AddClip(clip, "Swing");
  std::vector<std::string> seen;
  anim_->AddEventListener([&](const AnimationEvent& e, AnimationState&) { seen.push_back(e.function_name); });
  ASSERT_TRUE(anim_->Play("Swing"));
  // Quarter is passed at 0.25 s and again at 1.75 s on the way back. Turn lies at 1 s, where both
  // directions meet, and must not be sent for each of them.
  Step(10, 0.2);  // out to 1, back to 0: 2 s
  EXPECT_EQ(seen, (std::vector<std::string>{"Quarter", "Turn", "Quarter"}));
}

TEST_F(AnimationTest, StatesReadAsNullOnceRemovedOrTheirAnimationIsGone) {
  auto state = anim_->AddClip(LineClip("Run", 0, 10, AnimationWrapMode::kLoop), "Run");
  auto replaced = anim_->AddClip(LineClip("Walk", 0, 1, AnimationWrapMode::kLoop), "Walk");
  EXPECT_FALSE(IsNull(state));
  EXPECT_EQ(anim_->GetClipCount(), 2);
  // Takes over the name "Walk": the old state becomes null while the number of clips stays at 2.
  anim_->AddClip(LineClip("Walk2", 0, 2, AnimationWrapMode::kLoop), "Walk");
  EXPECT_TRUE(IsNull(replaced));
  EXPECT_EQ(anim_->GetClipCount(), 2);
  EXPECT_TRUE(anim_->RemoveClip("Run"));
  EXPECT_TRUE(IsNull(state));
  EXPECT_FALSE(anim_->Play("Run"));

  auto walk = anim_->GetState("Walk");
  // The check for null follows a Step, so that the world has run a frame after the request to
  // destroy the object.
  world_->Destroy(figure_);
  Step();
  // The shared_ptr still holds the C++ object, so its methods can be called; IsNull reports the
  // state of the engine object, not that of the pointer.
  EXPECT_TRUE(IsNull(walk));
  walk->set_enabled(true);  // a detached state cannot start
  EXPECT_FALSE(walk->enabled());
}

TEST_F(AnimationTest, FloatCurvesDriveDescribedComponentFields) {
  // The name given here is the one curves use as their type, and only the fields described here
  // can be driven.
  ComponentRegistry::Register<Lamp>("AnimTestLamp").Field("intensity", &Lamp::intensity).Field("tint", &Lamp::tint);
  auto lamp = bone_->AddComponent<Lamp>();
  auto clip = std::make_shared<AnimationClip>("Flicker");
  ASSERT_TRUE(clip->SetCurve("Bone", "AnimTestLamp", "intensity", AnimationCurve::Linear(0, 0, 1, 4)));
  ASSERT_TRUE(clip->SetCurve("Bone", "AnimTestLamp", "tint.g", AnimationCurve::Linear(0, 1, 1, 0)));
  // SetCurve accepts a field that the component does not have. That it drives nothing comes out
  // when the clip meets the actual object, and is then logged and not treated as an error.
  ASSERT_TRUE(clip->SetCurve("Bone", "AnimTestLamp", "missing", AnimationCurve::Linear(0, 1, 1, 0)));
  anim_->AddClip(clip, "Flicker");
  ASSERT_TRUE(anim_->Play("Flicker"));
  // At a quarter of the second, intensity runs 0 to 4 and gives 1, and tint.g runs 1 to 0 and
  // gives 0.75. The unknown field does not keep the other two from being applied.
  Step(1, 0.25);
  EXPECT_NEAR(lamp->intensity, 1.0f, 1e-5f);
  EXPECT_NEAR(lamp->tint.g, 0.75f, 1e-5f);
  EXPECT_EQ(lamp->tint.r, 1.0f);
  EXPECT_TRUE(log_.Contains("1 curve drives nothing here (the first: 'Bone' AnimTestLamp.missing)"));
}

TEST_F(AnimationTest, RotationsBlendAsQuaternionsAndEulerCurvesWork) {
  auto a = std::make_shared<AnimationClip>("A");
  ASSERT_TRUE(a->SetCurve("Bone", "Transform", "localEulerAngles.y", AnimationCurve::Constant(0, 1, 0)));
  auto b = std::make_shared<AnimationClip>("B");
  ASSERT_TRUE(b->SetCurve("Bone", "Transform", "localEulerAngles.y", AnimationCurve::Constant(0, 1, 90)));
  anim_->AddClip(a, "A");
  anim_->AddClip(b, "B");
  ASSERT_TRUE(anim_->Play("A"));
  // Both states now have weight 1 on the same layer, so each counts for half: 0 and 90 degrees
  // about y give 45.
  ASSERT_TRUE(anim_->Blend("B", 1.0f, 0.0f));
  Step(1, 0.1);
  // Compares by the angle between the two rotations, since a quaternion and its negative stand for
  // the same rotation and would differ part by part.
  EXPECT_NEAR(Angle(bone_->transform().local_rotation(), FromEuler({0, 45, 0})), 0.0f, 0.05f);
}

// A property whose parts share their key times is sampled from one packed copy of its keys,
// with the last key segment tried first: the pose must be what the curves give one by one, to
// the bit, whichever way the time moves (on, back at a loop, jumping, outside the keys).
TEST_F(AnimationTest, PackedPropertiesSampleExactlyAsTheirCurves) {
  // The keys run from 0.2 to 1.4 s and are unevenly spaced, with different slopes in and out. The
  // sample times below go from 0 to 2, so they also reach the wrap modes before the first key and
  // after the last.
  auto curve = [](float a, float b, float c, float d) {
    AnimationCurve k({{0.2f, a, 0, 1.5f}, {0.5f, b, -2, 3}, {0.9f, c, 0.5f, 0.5f}, {1.4f, d, 4, 0}},
                     CurveWrapMode::kPingPong, CurveWrapMode::kLoop);
    return k;
  };
  // x, y and z have the same key times, which is the condition for the packed copy; their values
  // differ, so mixed-up parts would be noticed.
  const AnimationCurve x = curve(0, 2, -1, 3), y = curve(1, -4, 0.5f, 2), z = curve(5, 5.5f, 4, 6);
  AnimationCurve w = curve(0.3f, 1, 2, 3);
  w.set_keys({{0.2f, 1, 0, 0}, {0.6f, 2, 0, 0}, {1.4f, 3, 0, 0}});  // other times: scale goes curve by curve
  auto clip = std::make_shared<AnimationClip>("Packed");
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localPosition.x", x));
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localPosition.y", y));
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localPosition.z", z));
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localScale.x", x));
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localScale.y", w));
  ASSERT_TRUE(clip->SetCurve("Bone", "Transform", "localScale.z", z));
  // Longer than the last key at 1.4 s, so that times up to 2 reach the curves instead of being
  // clamped to the last key.
  clip->set_length(2.0f);
  auto state = anim_->AddClip(clip, "Packed");
  state->wrap_mode = AnimationWrapMode::kClampForever;  // clip time = state time within 0..2
  ASSERT_TRUE(anim_->Play("Packed"));
  // Rises through the segments first, hitting the keys 0.5, 0.9 and 1.4 exactly, then jumps back,
  // before the first key, past the last and back again. This makes the remembered segment wrong in
  // both directions.
  for (float t : {0.3f, 0.35f, 0.5f, 0.55f, 0.8f, 0.9f, 1.2f, 1.4f, 1.7f, 0.25f, 0.1f, 0.0f, 1.95f, 0.6f, 0.45f, 2.0f}) {
    SCOPED_TRACE(t);
    state->set_time(t);
    anim_->Sample();
    const Vec3 p = bone_->transform().local_position(), sc = bone_->transform().local_scale();
    // Exact comparison is intended here and in the lines below; a tolerance would hide a packed
    // calculation that rounds differently from Evaluate.
    EXPECT_EQ(p.x, x.Evaluate(t));
    EXPECT_EQ(p.y, y.Evaluate(t));
    EXPECT_EQ(p.z, z.Evaluate(t));
    EXPECT_EQ(sc.x, x.Evaluate(t));
    EXPECT_EQ(sc.y, w.Evaluate(t));
    EXPECT_EQ(sc.z, z.Evaluate(t));
  }
}

TEST(AnimationClipTest, DocumentsRoundTripAndBadOnesAreRefusedByName) {
  auto clip = std::make_shared<AnimationClip>("Swing");
  clip->set_frame_rate(24);
  clip->wrap_mode = AnimationWrapMode::kLoop;
  ASSERT_TRUE(clip->SetCurve("Hips/Arm", "Transform", "localRotation.z",
                             AnimationCurve({{0, 0.1f, 0, 0.3f}, {0.5f, 0.7f, 1.5f, 1.5f}, {1, 0.2f, 0, 0}})));
  const float inf = std::numeric_limits<float>::infinity();
  // Infinite tangents make a step: the value 1 holds until the next key at 0.5. JSON has no number
  // for infinity, so the document has to express it in another way and the reader has to restore
  // it.
  ASSERT_TRUE(clip->SetCurve("", "Light", "color.r", AnimationCurve({{0, 1, inf, inf}, {0.5f, 0, inf, inf}})));
  clip->AddEvent({0.4f, "Hit", "sword", 2.5f, 3});
  const std::string json = clip->ToJson();
  // A view of the bytes of json without a copy, so json has to live until Decode is done.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  auto back = AnimationClip::Decode("ignored", bytes);
  ASSERT_TRUE(back.ok()) << back.status() << "\n" << json;
  // The name in the document wins over the one passed to Decode. A document without a name takes
  // the passed one, as the error texts for "c" below show.
  EXPECT_EQ((*back)->name(), "Swing");
  EXPECT_EQ((*back)->frame_rate(), 24.0f);
  EXPECT_EQ((*back)->wrap_mode, AnimationWrapMode::kLoop);
  ASSERT_EQ((*back)->curves().size(), 2u);
  EXPECT_EQ((*back)->curves()[0].curve, clip->curves()[0].curve);
  EXPECT_EQ((*back)->curves()[0].target, CurveTarget::kRotationZ);
  EXPECT_EQ((*back)->curves()[1].curve.Evaluate(0.49f), 1.0f);  // a step curve stays one
  EXPECT_EQ((*back)->events(), clip->events());
  // No length was set, and the result agrees with the latest key of the curves, at 1 s.
  EXPECT_EQ((*back)->length(), 1.0f);

  // A document to refuse and a part of the message it must give. The messages lead to the place,
  // by clip name and by the index of the curve, key or event.
  struct Bad {
    const char* json;
    const char* why;
  };
  const Bad bad[] = {
      {"[1]", "clip \"c\": not an object"},
      {"{\"curves\": [", "clip \"c\": JSON: "},
      {"{}", "\"curves\" must be an array"},
      {"{\"curves\": [], \"speed\": 2}", "a clip has no \"speed\""},
      {"{\"curves\": [], \"frameRate\": 0}", "\"frameRate\" must be a number above 0"},
      {"{\"curves\": [], \"wrapMode\": \"forever\"}", "\"wrapMode\" must be one of"},
      {"{\"curves\": [], \"length\": -1}", "\"length\" must be a number of seconds"},
      {"{\"curves\": [{\"path\": \"a\", \"type\": \"Transform\", \"property\": \"position.x\", \"keys\": []}]}",
       "curve 0: \"position.x\" is not a Transform property"},
      {"{\"curves\": [{\"path\": \"a\", \"type\": \"Transform\", \"property\": \"localScale.x\", \"keys\": [[0]]}]}",
       "curve 0: key 0 must be [time, value]"},
      {"{\"curves\": [{\"path\": \"a\", \"type\": \"Transform\", \"property\": \"localScale.x\", \"keys\": [[-1, 0]]}]}",
       "curve 0: key 0 lies before 0"},
      {"{\"curves\": [{\"type\": \"Transform\", \"property\": \"localScale.x\", \"keys\": []}]}",
       "curve 0: \"path\" must be a string"},
      {"{\"curves\": [], \"events\": [{\"time\": 1}]}", "event 0: \"function\" must be a non-empty string"},
      {"{\"curves\": [], \"events\": [{\"time\": 1, \"function\": \"f\", \"int\": 1.5}]}",
       "event 0: \"int\" must be a whole number"},
  };
  for (const Bad& b : bad) {
    const std::string text = b.json;
    auto result = AnimationClip::Decode("c", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_FALSE(result.ok()) << text;
    // Broken JSON and valid JSON with wrong contents give the same code, so callers need not tell
    // them apart; the detail text does.
    EXPECT_EQ(result.status().code(), StatusCode::kDamaged) << text;
    EXPECT_NE(result.status().detail().find(b.why), std::string::npos) << text << " -> " << result.status();
  }
}

TEST(AnimationClipTest, LoadsFromResourceFilesAndSamplesAHierarchyAtOnce) {
  // Needed here because this test does not use the fixture whose constructor does it.
  RegisterAnimationComponents();
  testing::TempDir dir;
  {
    // The stream lives in its own block, so it is closed and its text written out before Resources
    // reads the file.
    std::ofstream f(dir / "wave.anim");
    f << R"({"curves": [{"path": "Arm", "type": "Transform", "property": "localScale.y", "keys": [[0, 1, 1], [2, 3, 1]]}]})";
  }
  Resources resources(dir.path());
  // Asked for without the extension. The document has no name of its own, so the clip is called
  // "wave" after the resource.
  auto clip = resources.Load<AnimationClip>("wave");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "wave");
  World world(std::make_shared<VirtualClock>());
  auto root = world.CreateObject("Root");
  auto arm = world.CreateObject("Arm", root.get());
  // Poses the objects below root directly: no Animation component, no playing state and no frame
  // of the world is involved.
  clip->SampleAnimation(*root, 0.5f);
  // The keys go from 1 at 0 s to 3 at 2 s with slope 1, a straight line, so at 0.5 s y is 1.5. x
  // and z have no curve and stay at 1.
  EXPECT_EQ(arm->transform().local_scale(), Vec3(1.0f, 1.5f, 1.0f));
}

}  // namespace
}  // namespace torvo
