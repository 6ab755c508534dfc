// A skinned figure driven by a clip: the sword tip (a child of the hand bone) and a skinned
// vertex bound to the hand land where the arithmetic by hand says, at three times.
#include <gtest/gtest.h>

#include <cmath>

#include "test_world.h"
#include "torvo/anim/animation.h"
#include "torvo/render/renderer.h"

namespace torvo {
namespace {

// Figure -> Shoulder (0, 1.5, 0), turning about z by 90 t degrees -> Arm (0.5, 0, 0) -> Hand
// (0.5, 0, 0), turning about x by -60 t degrees -> Sword -> Tip (0, 1, 0). The tip in the
// world is S + Rz(a) (1, cos b, sin b) with S = (0, 1.5, 0), a = 90 t, b = -60 t:
//   t = 0:   (1, 2.5, 0)
//   t = 0.5: a = 45, b = -30: (cos45 - cos30 sin45, 1.5 + sin45 + cos30 cos45, -0.5)
//   t = 1:   a = 90, b = -60: (-cos60, 1.5 + 1, -sin60)
Vec3 ExpectedTip(float t) {
  const float a = 90.0f * t * kDeg2Rad, b = -60.0f * t * kDeg2Rad;
  return {std::cos(a) - std::cos(b) * std::sin(a), 1.5f + std::sin(a) + std::cos(b) * std::cos(a), std::sin(b)};
}

class SkinningTest : public testing::WorldTest {
 protected:
  SkinningTest() {
    RegisterAnimationComponents();
    figure_ = world_->CreateObject("Figure");
    auto shoulder = world_->CreateObject("Shoulder", figure_.get());
    shoulder->transform().set_local_position({0, 1.5f, 0});
    auto arm = world_->CreateObject("Arm", shoulder.get());
    arm->transform().set_local_position({0.5f, 0, 0});
    hand_ = world_->CreateObject("Hand", arm.get());
    hand_->transform().set_local_position({0.5f, 0, 0});
    auto sword = world_->CreateObject("Sword", hand_.get());
    tip_ = world_->CreateObject("Tip", sword.get());
    tip_->transform().set_local_position({0, 1, 0});

    // One triangle whose first corner is the tip at bind time, all of it on the hand bone.
    auto mesh = std::make_shared<Mesh>("Blade");
    mesh->positions = {{1, 2.5f, 0}, {1, 1.5f, 0}, {1.1f, 1.5f, 0}};
    mesh->bone_weights.assign(3, BoneWeight{{0, 0, 0, 0}, {1, 0, 0, 0}});
    mesh->bind_poses = {glm::inverse(hand_->transform().local_to_world())};
    mesh->SetTriangles({0, 1, 2});
    mesh->RecalculateBounds();
    skin_ = world_->CreateObject("Body", figure_.get())->AddComponent<SkinnedMeshRenderer>();
    skin_->shared_mesh = mesh;
    skin_->bones = {hand_->transform_ptr()};

    auto swing = std::make_shared<AnimationClip>("Swing");
    EXPECT_TRUE(swing->SetCurve("Shoulder", "Transform", "localEulerAngles.z", AnimationCurve::Linear(0, 0, 1, 90)));
    EXPECT_TRUE(swing->SetCurve("Shoulder/Arm/Hand", "Transform", "localEulerAngles.x",
                                AnimationCurve::Linear(0, 0, 1, -60)));
    swing->wrap_mode = AnimationWrapMode::kClampForever;
    anim_ = figure_->AddComponent<Animation>();
    anim_->set_clip(swing);
    Step();  // starts the component: it plays its clip; the first frame has no delta time
  }

  std::shared_ptr<SceneObject> figure_, hand_, tip_;
  std::shared_ptr<SkinnedMeshRenderer> skin_;
  std::shared_ptr<Animation> anim_;
};

void ExpectNear(const Vec3& got, const Vec3& want, const char* what, float t) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what << " at t=" << t;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what << " at t=" << t;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what << " at t=" << t;
}

TEST_F(SkinningTest, TheSwordTipAndTheSkinnedBladeFollowTheHandBone) {
  ASSERT_TRUE(anim_->IsPlaying("Swing"));
  for (float t : {0.0f, 0.5f, 1.0f}) {
    if (t > 0.0f) Step(1, 0.5);
    ExpectNear(tip_->transform().position(), ExpectedTip(t), "tip", t);
    const std::vector<Mat4> skin = skin_->SkinMatrices();
    ASSERT_EQ(skin.size(), 1u);
    // The renderer sits at the origin: its space is the world's.
    ExpectNear(Vec3(skin[0] * Vec4(1, 2.5f, 0, 1)), ExpectedTip(t), "skinned vertex", t);
  }
  // The posed bounds hold the moved blade.
  const Bounds b = skin_->bounds();
  const Vec3 tip = ExpectedTip(1.0f);
  EXPECT_TRUE(Bounds::FromMinMax(b.min() - Vec3(1e-4f), b.max() + Vec3(1e-4f)).Contains(tip));
}

}  // namespace
}  // namespace torvo
