// Scripts reach the character rendering under its names: RoleVision's operations, the scenery
// fade's settings and write-only origin, and the projected shadow's statics and fields.
#include <gtest/gtest.h>

#include "bindings/bind_characters.h"
#include "character_fixture.h"
#include "graphics/characters/pj_shadow.h"
#include "graphics/characters/role_vision.h"
#include "graphics/characters/scene_block_transparent.h"
#include "render_fixture.h"
#include "torvo/lua/lua.h"
#include "torvo/render/render_binding.h"

namespace {

using namespace torvo;
using namespace characters_test;

// The constructor order matters: shell state is released and the character components registered
// before the binders run, so the binders start from a complete component registry. The lua state
// is a member, so it outlives the destructor body and is still alive while the shell services are
// released.
class BindCharactersTest : public torvo::testing::RenderTest {
 protected:
  BindCharactersTest() {
    FreshCharacterState();
    lua::BindCore(lua_);
    BindRender(lua_);
    Vantrel::BindCharacters(lua_);
    lua::BindComponents(lua_);
  }
  ~BindCharactersTest() override { ShellServices::Release(); }
  lua::State lua_;
};

TEST_F(BindCharactersTest, ScriptsDriveRoleVisionTheSceneryFadeAndTheShadow) {
  auto hero = world_->CreateObject("Hero");
  auto body = MeshPart(*world_, "Body", hero.get(), {MaterialOf("Vantrel/Role/Opaque", Color::White())});
  lua_.SetGlobal("hero", hero);
  // Results the C++ side needs are assigned without `local`, which makes them Lua globals that the
  // later Eval calls can read; the locals vanish when the chunk ends.
  lua_.Run(R"(
    local V = Native.Vantrel
    local vision = hero:AddComponent("RoleVision")
    vision:SetTransparentAlpha(0.5)
    role = V.RoleVision.IsRoleMaterial(hero.transform:Find("Body").gameObject:GetComponent("MeshRenderer").material)
    local companion = hero.transform:Find("Body").gameObject:GetComponent("RoleTransparentRenderer")
    companion:SetAlpha(0.25)
    replacement = V.RoleTransparentRenderer.GetReplacementShader("Vantrel/Role/Skin").name
    vision:ApplyHighLight(1)
    lit = vision.currentHighLightTime
    flags = V.RoleVision.EffectFlags.MaterialChanged
    local blocks = hero:AddComponent("SceneBlockTransparent")
    blocks.fadeTime = 0.5
    blocks.targetAlpha = 0.3
    blocks.Origin = Native.Torvo.Vector3(1, 2, 3)
    readable = pcall(function() return blocks.Origin end)
    Native.PJShadow.setShadowSize(512)
  )", "characters");
  auto vision = hero->GetComponent<Vantrel::RoleVision>();
  ASSERT_TRUE(vision);
  EXPECT_TRUE(vision->HasFlag(Vantrel::RoleVision::EffectFlags::Transparent));
  // The vision set 0.5 first and the companion then 0.25, so reading 0.25 shows that the later
  // write reached the material.
  EXPECT_EQ(body->shared_materials[0]->GetColor("_Color").a, 0.25f) << "through the companion";
  EXPECT_EQ(lua_.Eval<std::string>("return replacement"), "Hidden/Vantrel/Role/Transparent Skin");
  EXPECT_TRUE(lua_.Eval<bool>("return role"));
  EXPECT_EQ(lua_.Eval<float>("return lit"), 1.0f);
  EXPECT_EQ(lua_.Eval<int>("return flags"), 4);
  auto blocks = hero->GetComponent<Vantrel::SceneBlockTransparent>();
  ASSERT_TRUE(blocks);
  EXPECT_EQ(blocks->fadeTime, 0.5f);
  // 0.3 has no exact binary form, so this compares with a tolerance, while 0.5 above is exact.
  EXPECT_FLOAT_EQ(blocks->targetAlpha, 0.3f);
  // pcall turns the failed read into false instead of ending the script, so the setShadowSize call
  // after it still runs.
  EXPECT_FALSE(lua_.Eval<bool>("return readable")) << "Origin is write-only";
  // No PJShadow component exists yet, so the size must be kept in static state.
  EXPECT_EQ(PJShadow::shadowSize(), 512);

  // The shadow's fields, and its scissor rectangle given as four numbers.
  auto cam = world_->CreateObject("Cam")->AddComponent<Camera>();
  lua_.SetGlobal("cam", cam);
  // The object has no projector, so this part checks only fields and the static call, not a shadow
  // texture.
  lua_.Run(R"(
    local p = Native.Torvo.SceneObject("PJShadow")
    local shadow = p:AddComponent("PJShadow")
    shadow.shadowCol = Native.Torvo.Color(0.1, 0.2, 0.3, 1)
    shadow.render_shader = Native.Torvo.Shader.Find("Hidden/Vantrel/PJShadow/Caster")
    shadow:OnUpdate()
    Native.PJShadow.SetScissorRect(cam, -0.1, 0.2, 0.5, 0.9)
  )", "shadow");
  // The rectangle spans -0.1 to 0.4 across; cutting it at 0 leaves a width of 0.4.
  EXPECT_NEAR(cam->rect.width, 0.4f, 1e-6f);
  auto shadow = world_->FindObject("PJShadow")->GetComponent<PJShadow>();
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->shadowCol(), Color(0.1f, 0.2f, 0.3f, 1.0f));
  ASSERT_TRUE(shadow->render_shader);
  EXPECT_EQ(shadow->render_shader->name(), "Hidden/Vantrel/PJShadow/Caster");
}

}  // namespace
