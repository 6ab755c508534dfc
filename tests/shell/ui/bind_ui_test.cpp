#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/lua/lua.h"
#include "bindings/bind_ui.h"
#include "ui/pell_button.h"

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
