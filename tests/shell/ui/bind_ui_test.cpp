/*
 * Drives the UI classes from Lua and reads the results back on both sides, which shows that
 * scripts and C++ work on the same objects. Each test makes a new Lua state, binds the core and
 * then the UI or shell classes, and runs a script that sets up components. Effects that take time
 * are checked after stepping the world. The last test goes the whole way round, from a click on
 * the canvas to a function in the script.
 */
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/lua/lua.h"
#include "bindings/bind_ui.h"
#include "ui/pell_button.h"
#include "ui/widgets.h"
#include "bindings/bind_shell.h"
#include "launch/shell_services.h"
#include "ui/link_image_text.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/event_system.h"
#include "torvo/assets/texture.h"
#include "torvo/render/render_components.h"

namespace {

using BindUiTest = torvo::testing::WorldTest;

TEST_F(BindUiTest, ScriptsSetUpAButtonAndHearItsClicks) {
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Pellwyn::UI::BindUi(lua);
  auto object = world_->CreateObject("Button");
  // The script looks up "go" when it runs, so the global has to be set first.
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
  // Raises the click event itself, with no pointer input involved.
  button->OnClick().Invoke(button);
  EXPECT_EQ(lua.Eval<int>("return clicks"), 1);
  // The button has travelled from Lua to C++ and back as an argument, and must still compare equal
  // to the script's own value.
  EXPECT_TRUE(lua.Eval<bool>("return clicked == button"));
  lua.Run("button:RemoveAllListeners()", "clear");
  EXPECT_EQ(button->OnClick().GetListenerCount(), 0u);
  lua.Run("Native.Pellwyn.UI.PellwynTools.Destroy(button)", "destroy");
  Step();
  // The shared pointer keeps the C++ object alive, so it is not null itself; IsNull has to see
  // that the component was destroyed.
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
  // The order inside the script matters. The canvas gets its sorting order before the effect is
  // tied to it, and the lines are inactive while TextAnimation is added, so that doLocalMoveY is
  // set before enabling them starts the movement.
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
  // The canvas sorts at 10, and Below puts the effect one under it: 10 - 1 = 9.
  EXPECT_EQ(lua.Eval<int>("return below"), 9);
  // The index is added to that: 10 + 5 - 1 = 14.
  EXPECT_EQ(lua.Eval<int>("return moved"), 14);
  auto spin = world_->FindObject("Preview")->GetComponent<SpinWithMouse>();
  ASSERT_NE(spin, nullptr);
  torvo::PointerEventData drag;
  // A drag of 3 to the right at Speed 2 turns the target by -3 degrees about y, which reads back
  // as 360 - 3 = 357. The callback gets the plain delta, without the speed.
  drag.delta = {3.0f, -1.0f};
  spin->OnDrag(drag);
  EXPECT_EQ(lua.Eval<std::string>("return dragged"), "3.0,-1.0");
  EXPECT_NEAR(world_->FindObject("Effect")->transform().local_euler_angles().y, 357.0f, 1e-3f);
  // The list was assigned as a Lua table and is read back through the binding, so both entries
  // have to survive the way there and back.
  EXPECT_EQ(lua.Eval<int>("return #wall.NavMeshRaycast"), 2);
  EXPECT_EQ(world_->FindObject("Stats")->GetComponent<FPS>()->content_text(), "hello");
  // Twenty steps of 0.05 s make one second of virtual time, enough for the counter to show a rate.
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
  // The line had moved up before; Stop puts it back at height 0, and the Play after it does not
  // move it in these three steps.
  EXPECT_FLOAT_EQ(world_->FindObject("Lines/A")->transform().local_position().y, 0.0f);
}

}  // namespace

namespace {

// A chat line set up by a script: its own link colours and emoticon loader, and a click on the
// link heard by the script.
TEST_F(BindUiTest, ScriptsDriveALinkText) {
  // The screen size fixes the offset used for the click below: its middle is at (400, 300).
  world_->application().set_screen_size(800, 600);
  auto canvas = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
  auto events = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  BindShell(lua);  // the sprites of the emoticons with the rest
  lua.SetGlobal("canvas", canvas->object()->shared_from_this());
  lua.SetGlobal("face", std::make_shared<torvo::Sprite>("face", std::make_shared<torvo::Texture2D>("page", 8, 8),
                                                        torvo::Rect{0, 0, 8, 8}));
  // Both hooks belong to the class and not to one text, and they are set before the text is
  // assigned, because the assignment is what asks for the colour and the sprite. This is why the
  // text comes last in the script.
  lua.Run(R"(
    local L = Native.LinkImageText
    L.LinkTexthEvent = function(target) return target == "item_12" and "#ffcc00" or "red" end
    L.ImageTexthEvent = function(image, id) asked = (asked or "") .. id .. ";" image.sprite = face end
    chat = Native.Torvo.SceneObject.New("Chat")
    chat.transform:SetParent(canvas.transform, false)
    text = chat:AddComponent("LinkImageText")
    text.fontSize = 20
    chat:GetComponent("RectTransform").sizeDelta = Native.Torvo.Vector2(400, 100)
    text.onHrefClick:AddListener(function(target) clicked = target end)
    text.text = "<quad name=face size=20 width=1 frame=0/> <a href=item_12>Sword</a>"
  )", "chat");
  auto text = world_->FindObject("Canvas/Chat")->GetComponent<LinkImageText>();
  ASSERT_NE(text, nullptr);
  // The space between the image and the link has become a no-break space, the bytes C2 A0, while
  // those inside the image tag stay plain. The link tag is replaced by the colour the script gave
  // for "item_12".
  EXPECT_EQ(lua.Eval<std::string>("return text.text"),
            "<quad name=face size=20 width=1 frame=0/>\xC2\xA0<color=#ffcc00>Sword</color>");
  EXPECT_EQ(lua.Eval<std::string>("return asked"), "face;");
  Step();
  torvo::Vec2 at;
  // Glyph boxes are measured from the middle of the text, which sits in the middle of the screen,
  // so half the screen size turns them into pixels. The "w" is taken from "Sword"; the one in
  // "width" belongs to a tag and has no glyph.
  for (const auto& g : text->layout().glyphs)
    if (g.codepoint == U'w') at = g.box.center() + torvo::Vec2(400.0f, 300.0f);
  events->Click(at);
  EXPECT_EQ(lua.Eval<std::string>("return clicked"), "item_12");
  lua.Run("Native.LinkImageText.LinkTexthEvent = function() error('no colour') end text.text = '<a href=x>y</a>'", "fail");
  EXPECT_EQ(text->text(), "<color=blue>y</color>");  // a failing script falls back to the default
  // The hooks outlive this test but hold functions of its Lua state, which ends with it. Plain C++
  // functions take their place, so a later text does not call into a closed state.
  LinkImageText::LinkTexthEvent = [](const std::string&) { return std::string("blue"); };
  LinkImageText::ImageTexthEvent = [](const std::shared_ptr<torvo::Object>&, const std::string&) {};
  ShellServices::Release();
}

}  // namespace
