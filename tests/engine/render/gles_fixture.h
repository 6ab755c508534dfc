/*
 * Device creation is tried once for the suite; when it fails, the error text is kept and SetUp
 * skips the test with it. Otherwise a test starts from reset render state with its own renderer
 * over the base fixture's world and the common device. Tests then build a scene or issue draws,
 * and read pixels back with Read to compare them.
 */
#pragma once
// A world with a scene renderer on one headless GLES 3 device (Mesa's llvmpipe over EGL
// surfaceless in CI) shared by the suite, a 64 x 48 screen, and pixel helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render_fixture.h"

namespace torvo {

class GlesTest : public testing::WorldTest {
 protected:
  static void SetUpTestSuite() {
    DeviceOptions o;
    o.type = DeviceType::kHeadless;
    o.width = 64;
    o.height = 48;
    auto created = CreateDevice(o);
    if (created) device_ = *created;
    else error_ = created.status().ToString();
  }
  static void TearDownTestSuite() { device_.reset(); }

  void SetUp() override {
    if (!device_) GTEST_SKIP() << "EGL/GLES 3 unavailable here: " << error_;
    testing::ResetRenderState();
    world_->application().set_screen_size(64, 48);
    renderer_ = std::make_unique<SceneRenderer>(*world_, device_);
  }
  // The renderer was built on a reference to the world, so it goes first.
  void TearDown() override {
    renderer_.reset();
    world_.reset();
    testing::ResetRenderState();
  }

  static Color Pixel(const Texture2D& t, int x, int y) { return t.GetPixel(x, y); }
  static void ExpectColor(const Color& c, const Color& want, const char* where) {
    EXPECT_NEAR(c.r, want.r, 0.02f) << where;
    EXPECT_NEAR(c.g, want.g, 0.02f) << where;
    EXPECT_NEAR(c.b, want.b, 0.02f) << where;
  }
  std::shared_ptr<Camera> BlueCamera() {
    auto o = world_->CreateObject("Cam");
    o->transform().set_position({0, 0, -5});
    auto cam = o->AddComponent<Camera>();
    cam->clear_flags = CameraClearFlags::kSolidColor;
    cam->background_color = Color::Blue();
    return cam;
  }
  // A failed read marks the test as failed but still returns, with null; a null source reads the
  // screen.
  std::shared_ptr<Texture2D> Read(RenderTexture* source = nullptr) {
    auto t = device_->ReadPixels(source);
    EXPECT_TRUE(t.ok()) << t.status();
    return t.value_or(nullptr);
  }

  static inline std::shared_ptr<Device> device_;
  static inline std::string error_;
  std::unique_ptr<SceneRenderer> renderer_;
};

}  // namespace torvo
