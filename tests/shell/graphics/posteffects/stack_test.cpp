// The post-effect stack on the recording device: which effects the quality level and the 3D
// view allow, the proxy's switches, keywords, the bloom pyramid's passes and the timed blur.
#include <cmath>

#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "graphics/posteffects/post_effects_manager.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_setup.h"
#include "post_fixture.h"

namespace post_test {
namespace {

using Vantrel::GraphicsSetup;
using Vantrel::PostEffectsManager;
using Vantrel::PostEffectsQuality;
using Vantrel::ImageEffect::OrinPostEffect;
using Vantrel::ImageEffect::OrinPostEffectProxy;
using Vantrel::ImageEffect::ScreenBlendMode;
using Q = PostEffectsQuality::Quality;

// Nothing is judged by pixels here: the tests read the draws, keywords and shader values that the
// device recorded. Configured must run before Proxy, since it is what fills camera_.
class StackTest : public PostRecordingTest {
 protected:
  /// A camera whose scene configured the stack with the given effects on (set before the
  /// object becomes active, as a scene document does).
  std::shared_ptr<OrinPostEffect> Configured(bool sun, bool bloom, bool blur, bool lut, bool vign, bool sat) {
    auto o = world_->CreateObject("Stack Camera");
    o->SetActive(false);
    camera_ = o->AddComponent<Camera>();
    auto fx = o->AddComponent<OrinPostEffect>();
    // These are plain field writes, not the setters, so they stand for what the scene asks for,
    // before the quality level has its say.
    fx->_sunShaftsEnabled = sun;
    fx->_bloomEnabled = bloom;
    fx->_radialBlurEnabled = blur;
    fx->_lutEnabled = lut;
    fx->_vignettingEnabled = vign;
    fx->_saturationEnable = sat;
    o->SetActive(true);
    return fx;
  }
  // Configured adds no proxy itself, so callers rely on the stack having one beside it on the
  // camera's object.
  std::shared_ptr<OrinPostEffectProxy> Proxy() { return camera_->object()->GetComponent<OrinPostEffectProxy>(); }
  /// The draws of the last frame with the given shader.
  std::vector<const RecordedOp*> Draws(std::string_view shader) {
    // The result keeps recording order, which lets tests index passes by position. Tests that
    // count again after a change call ClearOps first, so earlier draws don't mix in.
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : recording().OpsOf(RecordedKind::kBlit))
      if (op->shader == shader) out.push_back(op);
    return out;
  }
  std::shared_ptr<Camera> camera_;
};

TEST_F(StackTest, TheQualityLevelAndTheViewDecideWhichConfiguredEffectsRun) {
  struct Row {
    Q level;
    bool view;
    bool sun, bloom, blur, lut, vign;
  };
  // Read down the levels: Medium brings lookup and vignetting, High adds radial blur and, with the
  // 3D view, sun shafts, and Highest adds bloom, again only with the 3D view.
  const Row rows[] = {
      {Q::Low, true, false, false, false, false, false},      {Q::Low, false, false, false, false, false, false},
      {Q::Medium, true, false, false, false, true, true},     {Q::Medium, false, false, false, false, true, true},
      {Q::High, true, true, false, true, true, true},         {Q::High, false, false, false, true, true, true},
      {Q::Highest, true, true, true, true, true, true},       {Q::Highest, false, false, true, true, true, true},
  };
  auto fx = Configured(true, true, true, true, true, true);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.level)) + (r.view ? " 3D" : " no 3D"));
    // From the top each time, so that the row alone decides.
    PostEffectsQuality::SetQualityLevel(Q::Highest);
    GraphicsSetup::SetView3D(true);
    // The level is set before the view. In the row for Highest without 3D the level doesn't
    // change, so SetView3D alone has to take sun shafts and bloom away.
    PostEffectsQuality::SetQualityLevel(r.level);
    GraphicsSetup::SetView3D(r.view);
    EXPECT_EQ(fx->SunShaftsEnabled(), r.sun);
    EXPECT_EQ(fx->BloomEnabled(), r.bloom);
    EXPECT_EQ(fx->RadialBlurEnabled(), r.blur);
    EXPECT_EQ(fx->LutEnabled(), r.lut);
    EXPECT_EQ(fx->VignettingEnabled(), r.vign);
    // Saturation is no business of the level; the component runs while any counted effect does.
    EXPECT_TRUE(fx->SaturationEnable());
    // At Low saturation is still on, yet the component is off: saturation alone doesn't keep it
    // running.
    EXPECT_EQ(fx->enabled(), r.level != Q::Low);
  }
}

TEST_F(StackTest, RunTimeSwitchesStayWithinWhatTheLevelAllows) {
  auto fx = Configured(false, false, false, false, true, false);
  PostEffectsQuality::SetQualityLevel(Q::Medium);
  auto proxy = Proxy();
  // Bloom needs Highest, so at Medium the request has no effect. It is made again once the level
  // is raised, so the test doesn't depend on the refused one being remembered.
  proxy->SetBloomEnabled(true);
  EXPECT_FALSE(fx->BloomEnabled());
  PostEffectsQuality::SetQualityLevel(Q::Highest);
  proxy->SetBloomEnabled(true);
  EXPECT_TRUE(fx->BloomEnabled());
  EXPECT_TRUE(camera_->allow_hdr);  // HDR follows bloom where it is supported

  // Only vignetting configured: Low switches it off with the component; Medium brings both back.
  proxy->SetBloomEnabled(false);
  EXPECT_FALSE(camera_->allow_hdr);
  // Low must not erase what was configured: vignetting comes back at Medium without a setter call
  // in between.
  PostEffectsQuality::SetQualityLevel(Q::Low);
  EXPECT_FALSE(fx->VignettingEnabled());
  EXPECT_FALSE(fx->enabled());
  PostEffectsQuality::SetQualityLevel(Q::Medium);
  EXPECT_TRUE(fx->VignettingEnabled());
  EXPECT_TRUE(fx->enabled());

  proxy->DisableAllEffects();
  EXPECT_FALSE(fx->VignettingEnabled());
  EXPECT_FALSE(fx->enabled());
  // Revert has to bring back both the configured effect and the component that DisableAllEffects
  // switched off.
  proxy->RevertAllEffects();
  EXPECT_TRUE(fx->VignettingEnabled());
  EXPECT_TRUE(fx->enabled());
}

TEST_F(StackTest, AStackAttachedByTheManagerHasNoEffectsOfItsOwn) {
  PostEffectsQuality::SetQualityLevel(Q::Low);
  auto low = world_->CreateObject("Low")->AddComponent<Camera>();
  // Even at Low the manager hands back a proxy, only a disabled one, so callers get an object to
  // talk to at this level too.
  auto proxy = PostEffectsManager::Instance().CreatePostEffectProxy(low);
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(proxy->Enabled());

  PostEffectsQuality::SetQualityLevel(Q::Highest);
  auto high = world_->CreateObject("High")->AddComponent<Camera>();
  auto p2 = PostEffectsManager::Instance().CreatePostEffectProxy(high);
  // The proxy counts as enabled at Highest even though bloom, vignetting and lookup are all off.
  EXPECT_TRUE(p2->Enabled());
  EXPECT_FALSE(p2->BloomEnabled() || p2->VignettingEnabled() || p2->LutEnabled());
  EXPECT_EQ(PostEffectsManager::Instance().GetPostEffectProxy(high), p2);
  // A proxy alone removes itself.
  auto lone = world_->CreateObject("Lone");
  lone->AddComponent<OrinPostEffectProxy>();
  // The removal is checked only after a frame has run, not straight after AddComponent.
  Step();
  EXPECT_FALSE(lone->GetComponent<OrinPostEffectProxy>());
}

TEST_F(StackTest, KeywordsFollowTheSwitchesAndABadBlendModeIsReported) {
  auto fx = Configured(false, false, false, false, false, false);
  // With no effect configured, the component is switched on by hand and given a frame before its
  // material is read.
  fx->set_enabled(true);
  Step();
  auto mat = fx->composite_material();
  ASSERT_TRUE(mat);
  fx->SetSunShaftsEnabled(true);
  EXPECT_TRUE(mat->IsKeywordEnabled("SS_SCREEN"));
  EXPECT_FALSE(mat->IsKeywordEnabled("SS_ADD"));
  // The blend mode is a plain field. Switching the shafts off and on around the write makes the
  // setter choose the keyword again for the new mode.
  fx->SetSunShaftsEnabled(false);
  fx->_sunShaftsScreenBlendMode = ScreenBlendMode::Add;
  fx->SetSunShaftsEnabled(true);
  EXPECT_TRUE(mat->IsKeywordEnabled("SS_ADD"));
  EXPECT_FALSE(mat->IsKeywordEnabled("SS_SCREEN"));
  fx->SetSunShaftsEnabled(false);
  // 7 is not a blend mode the test knows by name. The shafts must then set neither keyword and log
  // the number, rather than fall back to the mode used before.
  fx->_sunShaftsScreenBlendMode = static_cast<ScreenBlendMode>(7);
  fx->SetSunShaftsEnabled(true);
  EXPECT_FALSE(mat->IsKeywordEnabled("SS_ADD") || mat->IsKeywordEnabled("SS_SCREEN"));
  EXPECT_TRUE(log_.Contains("7 not released"));

  // Each keyword is paired with the setter that drives it, and the loop checks both directions.
  // LUT_ON is left out because it also depends on the table, which the next test covers.
  const std::pair<const char*, void (OrinPostEffect::*)(bool)> switches[] = {
      {"BLOOM_ON", &OrinPostEffect::SetBloomEnabled},   {"RB_ON", &OrinPostEffect::SetRadialBlurEnabled},
      {"VIGN_ON", &OrinPostEffect::SetVignettingEnabled}, {"SAT_ON", &OrinPostEffect::SetSaturationEnable}};
  for (const auto& [keyword, set] : switches) {
    (fx.get()->*set)(true);
    EXPECT_TRUE(mat->IsKeywordEnabled(keyword)) << keyword;
    (fx.get()->*set)(false);
    EXPECT_FALSE(mat->IsKeywordEnabled(keyword)) << keyword;
  }
}

TEST_F(StackTest, ALookupWithoutAUsableTableIsOff) {
  auto fx = Configured(false, false, false, true, false, false);
  Step();
  auto composite = Draws(OrinPostEffect::kShaderName);
  ASSERT_EQ(composite.size(), 1u);
  EXPECT_FALSE(composite[0]->HasKeyword("LUT_ON"));  // no table: it would sample white
  // A strip of height 16 needs a width of 16 * 16 = 256, so 64 is refused. The field is written
  // without calling a setter, so the stack must look at the table again on the next frame.
  fx->_lutTexture = std::make_shared<Texture2D>("Strip", 64, 16);  // width is not height squared
  recording().ClearOps();
  Step();
  EXPECT_FALSE(Draws(OrinPostEffect::kShaderName)[0]->HasKeyword("LUT_ON"));
  fx->_lutTexture = std::make_shared<Texture2D>("Strip", 256, 16);
  recording().ClearOps();
  Step();
  EXPECT_TRUE(Draws(OrinPostEffect::kShaderName)[0]->HasKeyword("LUT_ON"));
}

TEST_F(StackTest, TheBloomPyramidFollowsTheCameraSizeAndGoesBackToThePool) {
  world_->application().set_screen_size(1920, 1080);
  auto fx = Configured(false, true, false, false, false, false);
  fx->_bloomIntensity = 5.0f;
  Step();
  // L = log2(960) + 7 - 10 = 6.91: six levels down, five up, then the composite.
  const auto bloom = Draws(OrinPostEffect::kBloomShaderName);
  // Six passes down and five up make 11. Index 0 is the first pass down, 1 the next, and 6 the
  // first one up.
  ASSERT_EQ(bloom.size(), 11u);
  EXPECT_EQ(bloom[0]->pass, 0);
  EXPECT_EQ(bloom[1]->pass, 1);
  EXPECT_EQ(bloom[6]->pass, 2);
  EXPECT_EQ(bloom[0]->target_desc.width, 960);
  // The first level is half the screen width and each level halves again: 960, 480, 240, 120, 60,
  // 30.
  EXPECT_EQ(bloom[5]->target_desc.width, 30);
  EXPECT_EQ(bloom[0]->target_desc.format, RenderTextureFormat::kRGB111110Float);
  const auto composite = Draws(OrinPostEffect::kShaderName);
  ASSERT_EQ(composite.size(), 1u);
  const ShaderValue* param = composite[0]->Value("_BloomParam");
  ASSERT_TRUE(param);
  // With log2(960) = 9.907 this is 0.5 + 0.907 = 1.407: the part of L lost by rounding down to six
  // levels goes into the sample scale, so the glow's size doesn't jump when the level count
  // changes.
  EXPECT_NEAR(param->v.y, 0.5f + std::log2(960.0f) - 3.0f - 6.0f, 1e-4);
  // Intensity 5 becomes 2^(5/10) - 1 = 0.414. On the same curve 10 gives 1 and 0 gives 0.
  EXPECT_NEAR(param->v.x, std::exp2(0.5f) - 1.0f, 1e-5);
  EXPECT_EQ(fx->last_pass_count(), 12);
  // Equal counts mean that every temporary texture is back in the pool after the frame; a pass
  // that kept one would show up here.
  EXPECT_EQ(RenderTexture::FreeTemporaryCount(), RenderTexture::TemporaryCount());

  // Intensity 0 shows nothing: no pyramid is drawn for it.
  fx->_bloomIntensity = 0.0f;
  recording().ClearOps();
  Step();
  EXPECT_TRUE(Draws(OrinPostEffect::kBloomShaderName).empty());
  EXPECT_EQ(fx->last_pass_count(), 1);
}

TEST_F(StackTest, ACameraWithoutPixelsGetsNoPyramid) {
  auto fx = Configured(false, true, false, false, false, false);
  fx->_bloomIntensity = 5.0f;
  // An empty rect gives a width of 0, whose logarithm is minus infinity. The level count must not
  // be worked out from it, or the infinity would reach _BloomParam.
  camera_->rect = {0.0f, 0.0f, 0.0f, 0.0f};
  Step();
  EXPECT_TRUE(Draws(OrinPostEffect::kBloomShaderName).empty());
  const auto composite = Draws(OrinPostEffect::kShaderName);
  ASSERT_EQ(composite.size(), 1u);
  const ShaderValue* param = composite[0]->Value("_BloomParam");
  ASSERT_TRUE(param);
  // Intensity 5 would normally give 0.414; with no pyramid to add, the strength has to be 0.
  EXPECT_EQ(param->v.x, 0.0f);
  EXPECT_TRUE(std::isfinite(param->v.y));
}

TEST_F(StackTest, SunShaftsNeedTheSunNearTheView) {
  auto fx = Configured(true, false, false, false, false, false);
  auto sun = world_->CreateObject("Sun");
  fx->_sunTransform = sun->transform_ptr();
  camera_->transform().set_position({0, 0, 0});
  struct Case {
    Vec3 viewport;
    bool shafts;
  };
  // The sun may leave the screen (0 to 1) and still cast shafts: 1.9 is accepted and 2.0 is
  // already out. The 50 is the distance in front of the camera.
  for (const Case& c : {Case{{0.5f, 0.5f, 50.0f}, true}, Case{{1.9f, 0.5f, 50.0f}, true},
                        Case{{2.0f, 0.5f, 50.0f}, false}}) {
    sun->transform().set_position(camera_->ViewportToWorldPoint(c.viewport));
    recording().ClearOps();
    Step();
    const auto draws = Draws(OrinPostEffect::kShaderName);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back()->HasKeyword("SS_SCREEN"), c.shafts) << c.viewport.x;
    // Five shaft draws come before the composite, which is last and carries the keyword. Without
    // shafts only the composite remains.
    EXPECT_EQ(draws.size(), c.shafts ? 6u : 1u) << c.viewport.x;
  }
  // Behind the camera: both keywords off for that frame.
  sun->transform().set_position({0, 0, -50});
  recording().ClearOps();
  Step();
  const auto behind = Draws(OrinPostEffect::kShaderName);
  ASSERT_EQ(behind.size(), 1u);
  EXPECT_FALSE(behind[0]->HasKeyword("SS_SCREEN") || behind[0]->HasKeyword("SS_ADD"));
}

TEST_F(StackTest, TheRadialBlurFadesOnTheGameClock) {
  PostEffectsQuality::SetQualityLevel(Q::Highest);
  auto cam = world_->CreateObject("Cam")->AddComponent<Camera>();
  auto& manager = PostEffectsManager::Instance();
  // The camera has no stack yet, so starting the blur must also attach one, which the proxy lookup
  // below confirms.
  manager.StartRadialBlur(cam, 1.0f);
  auto proxy = manager.GetPostEffectProxy(cam);
  ASSERT_TRUE(proxy);
  EXPECT_TRUE(proxy->RadialBlurEnabled());
  EXPECT_EQ(proxy->RadialBlurWidth(), 0.0f);
  // Each handled frame reads the time elapsed before it; the game clock's delta is added after.
  float elapsed = 0.0f;
  // Returns the time the fade saw in this frame, not the time after it, so the expected values can
  // be worked out from the result.
  auto frame = [&] {
    Step(1, 1.0 / 30.0);
    const float seen = elapsed;
    manager.HandleRadialBlur();
    elapsed += world_->time().delta_time();
    return seen;
  };
  while (elapsed < 0.5f) frame();
  const float seen = frame();
  // The fade is linear over its one second, towards width 0.5 and range 2. Halfway, at 0.5 s, that
  // gives 0.25 and 1.
  EXPECT_NEAR(proxy->RadialBlurWidth(), 0.5f * seen, 1e-5);
  EXPECT_NEAR(proxy->RadialBlurRange(), 2.0f * seen, 1e-5);
  EXPECT_GT(seen, 0.45f);
  while (elapsed < 1.1f) frame();
  // Past the end the values are compared exactly: the fade must stop on its targets and not run
  // beyond them.
  EXPECT_EQ(proxy->RadialBlurWidth(), 0.5f);
  EXPECT_EQ(proxy->RadialBlurRange(), 2.0f);
  EXPECT_EQ(manager.radial_blur_fade_state(), PostEffectsManager::FadeState::None);
  // A fade of zero length has to finish in a single HandleRadialBlur call, with no frame between,
  // and the manager must then let go of the proxy.
  manager.EndRadialBlur(0.0f);
  manager.HandleRadialBlur();
  EXPECT_FALSE(proxy->RadialBlurEnabled());
  EXPECT_FALSE(manager.current_proxy());
}

}  // namespace
}  // namespace post_test
