// The scripts' reach into the post effects: the manager's operations, the proxy's switches, the
// stack's and the UI's properties and the transitions under the names the scripts use.
#include "bindings/bind_posteffects.h"
#include "bindings/bind_quality.h"
#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/ui_post_process.h"
#include "post_fixture.h"
#include "torvo/lua/lua.h"

namespace post_test {
namespace {

using BindPostTest = PostRecordingTest;

// The script runs as one chunk and leaves its results in Lua globals (width, allowed, exp, lutOk).
// The checks below then read those globals and look at the native components the same calls
// changed, so both sides of the bindings are compared.
TEST_F(BindPostTest, ScriptsDriveTheStackTheUiAndTheTransitions) {
  RegisterRenderComponents();  // cameras as the scripts see them
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Vantrel::BindQuality(lua);
  Vantrel::BindPostEffects(lua);
  auto cam = world_->CreateObject("Main")->AddComponent<Camera>();
  auto ui = world_->CreateObject("UI")->AddComponent<Camera>();
  lua.SetGlobal("cam", cam);
  // The object is handed over, not its camera, because the script itself adds the UIPostProcess to
  // it.
  lua.SetGlobal("uiObject", SharedFrom(ui->object()));
  lua.Run(R"(
    local V = Native.Vantrel
    local manager = V.PostEffectsManager.Instance
    proxy = manager:CreatePostEffectProxy(cam)
    proxy.VignettingEnabled = true
    proxy.VignettingIntensity = 7
    manager:StartRadialBlur(cam, 0)
    manager:Update()
    width = proxy.RadialBlurWidth
    allowed = proxy.OptnBloomEnabled
    exp = V.ImageEffect.OrinPostEffect.Exp2(3)
    post = uiObject:AddComponent("UIPostProcess")
    post.GrayEnabled = true
    post.intensity = 2
    post:UpdateKeywords()
    lutOk = V.ImageEffect.MirvaneColor.ColorLutBase.CheckLutDimensions(nil)
    Native.SceneDistort.FadeOut()
    Native.SceneDistort.Close()
  )", "post");
  // The camera's object was created with a Camera alone, so a stack found here was put there by
  // the script's manager calls.
  auto fx = cam->object()->GetComponent<Vantrel::ImageEffect::OrinPostEffect>();
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->VignettingEnabled());
  // The script's 7 arrives unclamped.
  EXPECT_EQ(fx->_vignettingIntensity, 7.0f);
  // Read by the script after one Update of a blur started with 0.
  EXPECT_EQ(lua.Eval<float>("return width"), 0.5f);
  EXPECT_TRUE(lua.Eval<bool>("return allowed"));
  // Two to the power of 3.
  EXPECT_NEAR(lua.Eval<float>("return exp"), 8.0f, 1e-5);
  EXPECT_TRUE(lua.Eval<bool>("return lutOk"));
  auto post = ui->object()->GetComponent<Vantrel::ImageEffect::UIPostProcess>();
  ASSERT_TRUE(post);
  EXPECT_TRUE(post->GrayEnabled());
  EXPECT_EQ(post->intensity, 2.0f);
  // The keyword is checked on the material after the script's UpdateKeywords call.
  EXPECT_TRUE(post->ui_material()->IsKeywordEnabled("GRAY_ON"));
}

}  // namespace
}  // namespace post_test
