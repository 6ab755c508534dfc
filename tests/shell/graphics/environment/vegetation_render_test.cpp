// Height fog and swaying grass on the GPU (llvmpipe): a low cube sinks in the fog and a high one
// stands clear; the grass's blades move with the wind's swing and around the character.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "graphics/environment/height_fog.h"
#include "graphics/environment/wind.h"
#include "graphics/quality/graphics_manager.h"
#include "vegetation_fixture.h"
#include "water_fixture.h"

namespace {

using namespace torvo;

class VegetationRenderTest : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    if (!device_) return;
    auto& rs = RenderSettings::Get();
    rs.fog = false;  // the scene fog is off: only the height fog tints
    rs.fog_color = Color(1, 0, 0, 1);
    rs.ambient_light = Color::White();
    camera_ = BlueCamera();
  }
  /// A terrain-shaded green cube of side 3 centred at `at`.
  void GreenCube(Vec3 at) {
    auto o = world_->CreateObject("Cube");
    o->transform().set_position(at);
    o->transform().set_local_scale({3, 3, 3});
    o->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
    auto m = std::make_shared<Material>(Shader::Find("Vantrel/Terrain/Terrain4Layer"), "green");
    m->SetColor("_Color", Color(0, 1, 0, 1));
    o->AddComponent<MeshRenderer>()->set_shared_material(m);
  }
  struct Share {
    float fogged = 0, clear = 0;  // of the pixels that are not sky
  };
  /// Red (fog) and green (cube) shares of the non-sky pixels in columns [x0, x1).
  static Share Measure(const Texture2D& frame, int x0, int x1) {
    int fogged = 0, clear = 0, total = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = x0; x < x1; ++x) {
        const Color c = frame.GetPixel(x, y);
        if (c.b > 0.5f) continue;  // sky
        ++total;
        fogged += c.r > 0.7f && c.g < 0.3f;
        clear += c.g > 0.7f && c.r < 0.3f;
      }
    if (total == 0) return {};
    return {float(fogged) / float(total), float(clear) / float(total)};
  }
  water_test::FreshShell shell_;
  std::shared_ptr<Camera> camera_;
};

// The fog lies below 5 units with a range of 1: the cube from 0 to 3 is in it, the one from 7 to
// 10 above it; without the fog component both are their own green.
TEST_F(VegetationRenderTest, LowCubeIsFoggedHighCubeIsNot) {
  camera_->transform().set_position({0, 5, -10});
  GreenCube({-2.5f, 1.5f, 0});
  GreenCube({2.5f, 8.5f, 0});
  Step();
  auto plain = Read();
  ASSERT_TRUE(plain);
  EXPECT_GT(Measure(*plain, 0, 32).clear, 0.9f);
  EXPECT_GT(Measure(*plain, 32, 64).clear, 0.9f);

  auto fog = world_->CreateObject("Fog");
  fog->SetActive(false);
  auto height = fog->AddComponent<Vantrel::HeightFog>();
  height->SetHeightStart(5);
  height->SetHeightRange(1);
  height->SetNoise(0);
  fog->SetActive(true);
  Step();
  auto fogged = Read();
  ASSERT_TRUE(fogged);
  const Share low = Measure(*fogged, 0, 32), high = Measure(*fogged, 32, 64);
  EXPECT_GT(low.fogged, 0.9f) << "the low cube sinks in the fog";
  EXPECT_LT(high.fogged, 0.05f) << "the high cube stands above it";
  EXPECT_GT(high.clear, 0.9f);
}

// A field of blades in front of the camera: at the two ends of the wind's swing the picture
// differs, and a character walking into the field parts the blades around it.
TEST_F(VegetationRenderTest, GrassSwaysWithTheWindAndPartsAroundTheCharacter) {
  camera_->transform().set_position({0, 0.6f, -3});
  auto material = vegetation_test::GrassMaterial();
  material->SetTexture("_MainTex", TextureRef{});
  auto field = world_->CreateObject("Field");
  for (int i = 0; i < 9; ++i)
    vegetation_test::PaintGrass(*world_, *field, "g" + std::to_string(i), {-2.0f + 0.5f * float(i), 0, 0}, material, -1)
        ->transform()
        .set_local_scale({0.2f, 1.2f, 1});
  GraphicsManager::SetRolePosition({0, 0, -20});  // far away
  auto wind = world_->CreateObject("Wind");
  wind->transform().set_euler_angles({0, 90, 0});  // blowing along +x
  wind->AddComponent<Vantrel::Wind>();

  auto frameAt = [&](double seconds) {
    Step(1, std::max(seconds - world_->time().time(), 0.0));  // the first frame's delta is 0 anyway
    return Read();
  };
  auto still = frameAt(0.0);                   // sin 0: upright
  auto right = frameAt(3.14159265 / 2);        // full swing one way
  auto left = frameAt(3.0 * 3.14159265 / 2);  // and the other
  ASSERT_TRUE(still && right && left);
  auto differing = [](const Texture2D& a, const Texture2D& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += glm::length(a.GetPixel(x, y).ToVec4() - b.GetPixel(x, y).ToVec4()) > 0.1f;
    return n;
  };
  EXPECT_GT(differing(*right, *left), 40) << "the blades swing between the two ends";
  EXPECT_GT(differing(*still, *right), 20);

  // The character steps into the field while the swing is back at 0.
  auto calm = frameAt(2 * 3.14159265);
  GraphicsManager::SetRolePosition({0, 0, 0});
  Step(1, 1e-6);
  auto parted = Read();
  ASSERT_TRUE(calm && parted);
  EXPECT_GT(differing(*calm, *parted), 20) << "the blades near the character bend away";
}

}  // namespace
