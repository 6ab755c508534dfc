#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/lua/lua.h"
#include "bindings/bind_ui.h"
#include "ui/pell_button.h"
#include "ui/widgets.h"
#include "torvo/render/render_components.h"

namespace {

using BindUiTest = torvo::testing::WorldTest;

TEST_F(BindUiTest, ScriptsSetUpAButtonAndHearItsClicks) {
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Pellwyn::UI::BindUi(lua);
  auto object = world_->CreateObject("Button");
  lua.SetGlobal("go", object);
  lua.Run(R"(
    clicks = 0
    button = go:AddComponent("PellButton")
    button._clickDelay = 0.25
    button.OnClick:AddListener(function(b) clicks = clicks + 1; clicked = b end)
  )", "setup");
  auto button = object->GetComponent<Pellwyn::UI::PellButton>();
  ASSERT_NE(button, nullptr);
  EXPECT_FLOAT_EQ(button->_clickDelay, 0.25f);
  button->OnClick().Invoke(button);
  EXPECT_EQ(lua.Eval<int>("return clicks"), 1);
  EXPECT_TRUE(lua.Eval<bool>("return clicked == button"));
  lua.Run("button:RemoveAllListeners()", "clear");
  EXPECT_EQ(button->OnClick().GetListenerCount(), 0u);
  lua.Run("Native.Pellwyn.UI.PellwynTools.Destroy(button)", "destroy");
  Step();
  EXPECT_TRUE(torvo::IsNull(button));
  EXPECT_FALSE(torvo::IsNull(object));  // destroying the component leaves its object
}

}  // namespace

namespace {

// The widgets under the names the scripts use, driven from Lua on the virtual clock.
TEST_F(BindUiTest, ScriptsReachTheWidgetsUnderTheirNames) {
  world_->application().set_playing(true);
  torvo::RegisterRenderComponents();  // the effects' renderers
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Pellwyn::UI::BindUi(lua);
  lua.Run(R"(
    local T = Native.Torvo
    canvas = T.SceneObject.New("Panel"):AddComponent("Canvas")
    canvas.sortingOrder = 10
    effect = T.SceneObject.New("Effect")
    sparks = effect:AddComponent("MeshRenderer")
    order = effect:AddComponent("OrderInLayer")
    order.mPanel = canvas
    order.layoutType = Native.OrderInLayer.LayoutType.Below
    below = sparks.sortingOrder
    order:SetIndex(5)
    moved = sparks.sortingOrder

    spin = T.SceneObject.New("Preview"):AddComponent("SpinWithMouse")
    spin.Speed = 2
    spin.Active = true
    spin:SetTarget(effect.transform)
    spin.CallBack = function(x, y) dragged = x .. "," .. y end

    lines = T.SceneObject.New("Lines")
    T.SceneObject.New("A").transform:SetParent(lines.transform)
    lines:SetActive(false)
    anim = lines:AddComponent("TextAnimation")
    anim.doLocalMoveY = 10
    lines:SetActive(true)

    wall = T.SceneObject.New("Wall"):AddComponent("EmptyWallMono")
    wall.NavMeshRaycast = { effect.transform, lines.transform }

    fps = T.SceneObject.New("Stats"):AddComponent("FPS")
    fps:AddContent("hello")
    Native.FPS.IsScreenLog = false
    Native.FPS.Log("ignored")

    sticker = Native.Sticker.New()
    sticker:SetConstFrameTime(0.1)
    sticker:AddFrame(nil, 0)
    sticker:AddFrame(nil, 0)
    empty = T.SceneObject.New("Hit"):AddComponent("PellEmptyImage")
    T.SceneObject.New("Masked"):AddComponent("MaskImage")
    T.SceneObject.New("Pulse"):AddComponent("TweenScale")
    T.SceneObject.New("Effect2"):AddComponent("UIEffectOrderInLayer")
  )", "widgets");
  EXPECT_EQ(lua.Eval<int>("return below"), 9);
  EXPECT_EQ(lua.Eval<int>("return moved"), 14);
  auto spin = world_->FindObject("Preview")->GetComponent<SpinWithMouse>();
  ASSERT_NE(spin, nullptr);
  torvo::PointerEventData drag;
  drag.delta = {3.0f, -1.0f};
  spin->OnDrag(drag);
  EXPECT_EQ(lua.Eval<std::string>("return dragged"), "3.0,-1.0");
  EXPECT_NEAR(world_->FindObject("Effect")->transform().local_euler_angles().y, 357.0f, 1e-3f);
  EXPECT_EQ(lua.Eval<int>("return #wall.NavMeshRaycast"), 2);
  EXPECT_EQ(world_->FindObject("Stats")->GetComponent<FPS>()->content_text(), "hello");
  Step(20, 0.05);
  EXPECT_GT(lua.Eval<double>("return fps.Fps"), 0.0);
  EXPECT_TRUE(lua.Eval<bool>("return anim ~= nil and sticker.IsConstFrameTime"));
  lua.Run("sticker:Update() sticker:Update()", "advance");  // two frames of 0.05 s: one sprite on
  EXPECT_EQ(lua.Eval<int>("return sticker.currentFrame"), 0);
  Step(3, 0.05);
  lua.Run("sticker:Update()", "advance");
  EXPECT_EQ(lua.Eval<int>("return sticker.currentFrame"), 1);
  EXPECT_GT(world_->FindObject("Lines/A")->transform().local_position().y, 0.0f);
  lua.Run("anim:Stop() anim:Play()", "stop");  // stopped: playing again waits for the next enable
  Step(3);
  EXPECT_FLOAT_EQ(world_->FindObject("Lines/A")->transform().local_position().y, 0.0f);
}

}  // namespace
