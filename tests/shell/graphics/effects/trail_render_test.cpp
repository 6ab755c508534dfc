// A weapon trail drawn on llvmpipe: the ribbon a quarter swing leaves covers the part of the
// annulus the blade swept, and nothing else.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "graphics/effects/procedural_simple_new.h"
#include "graphics/effects/register_effects_components.h"
#include "torvo/anim/animation.h"

namespace {

using torvo::Vec3;

class TrailGlesTest : public torvo::GlesTest {};

// The blade runs from 0.5 to 1.5 units along the arm's x; the arm turns about z from 0 to 90
// degrees in a second, in front of a camera 5 units away (8.3 pixels per unit, the origin at
// pixel (32, 24)). Half a second in, the ribbon spans 0 to 45 degrees.
TEST_F(TrailGlesTest, ARibbonCoversTheSweptPartOfTheBladesAnnulus) {
  Vantrel::RegisterEffectsShaders();
  BlueCamera();
  auto figure = world_->CreateObject("Figure");
  auto arm = world_->CreateObject("Arm", figure.get());
  auto inner = world_->CreateObject("Inner", arm.get());
  inner->transform().set_local_position({0.5f, 0, 0});
  auto outer = world_->CreateObject("Outer", arm.get());
  outer->transform().set_local_position({1.5f, 0, 0});
  auto clip = std::make_shared<torvo::AnimationClip>("Swing");
  clip->SetCurve("Arm", "Transform", "localEulerAngles.z", torvo::AnimationCurve::Linear(0, 0, 1, 90));
  auto animation = figure->AddComponent<torvo::Animation>();
  animation->play_automatically = false;
  animation->AddClip(clip, "Swing");

  auto o = world_->CreateObject("Trail", figure.get());
  auto renderer = o->AddComponent<torvo::MeshRenderer>();
  auto material = std::make_shared<torvo::Material>(torvo::Shader::Find("Vantrel/Effects/WeaponTrail"), "trail");
  ASSERT_TRUE(material->shader());
  material->SetColor("_Color", torvo::Color::Red());
  material->SetFloat("_Brightness", 1.0f);
  renderer->set_shared_material(material);
  auto trail = std::make_shared<Vantrel::WeaponTrail::ProceduralSimpleNew>();
  trail->_innerPoint = inner->transform_ptr();
  trail->_outerPoint = outer->transform_ptr();
  o->Attach(trail);
  trail->SetHostInfo(figure->transform_ptr(), animation);
  animation->Play("Swing");
  trail->StartTrail();
  Step(16);  // 0.5 s of the clip
  auto shot = Read();
  ASSERT_TRUE(shot);
  auto lit = [&](int x, int y) { return Pixel(*shot, x, y).r > 0.3f; };
  // Near the blade's newest position (35 degrees, radius 1) the ribbon is bright.
  EXPECT_TRUE(lit(38, 28));
  EXPECT_TRUE(lit(40, 27));
  // Not yet swept (80 degrees), the other side (-30 degrees), beyond the blade's tip, inside
  // its root.
  for (auto [x, y] : {std::pair{33, 32}, {39, 19}, {45, 33}, {32, 24}}) EXPECT_FALSE(lit(x, y)) << x << "," << y;
}

}  // namespace
