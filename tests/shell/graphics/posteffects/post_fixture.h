#pragma once
// Worlds for the post effects: fresh shell and render state around each test, the part's
// components and shaders registered, and either the recording device or one headless GLES 3
// device (llvmpipe in CI) shared by a suite. The chart is a small orthographic scene: a grey
// ramp, colour patches and an HDR spot of 8.0, on black unless the test says otherwise.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/posteffects/register_posteffects_components.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/render.h"

namespace post_test {

using namespace torvo;

inline void ResetRenderState() {
  ShaderGlobals::Reset();
  RenderTexture::ClearTemporaryPool();
  RenderTexture::SetTemporaryLifetime(15);
  SystemInfo::Reset();
  RenderSettings::Reset();
  Graphics::SetDevice(nullptr);
}

/// Screen size of the chart.
inline constexpr int kWidth = 160;
inline constexpr int kHeight = 96;

class PostWorld : public torvo::testing::WorldTest {
 protected:
  explicit PostWorld(std::shared_ptr<Device> device) : device_(std::move(device)) {
    ShellServices::Release();
    ResetRenderState();
    Vantrel::RegisterPostEffectComponents();
    if (!device_) return;
    world_->application().set_screen_size(device_->screen_width(), device_->screen_height());
    renderer_ = std::make_unique<SceneRenderer>(*world_, device_);
  }
  ~PostWorld() override {
    renderer_.reset();
    ShellServices::Release();
    world_.reset();
    ResetRenderState();
  }

  /// A unit cube at `position` (x, y in chart pixels) scaled to w x h pixels, in one colour.
  void Patch(const std::string& name, float x, float y, float w, float h, Color c) {
    auto o = world_->CreateObject(name);
    o->transform().set_position({x, y, 5.0f});
    o->transform().set_local_scale({w, h, 1.0f});
    o->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
    auto m = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"), name);
    m->SetColor("_Color", c);
    o->AddComponent<MeshRenderer>()->set_shared_material(std::move(m));
  }

  /// The chart: an orthographic camera with one world unit per pixel (origin at the centre),
  /// clearing to `background`; a grey ramp of eight steps top left, red, green, blue and yellow
  /// patches bottom left, and the HDR spot of 8.0 (4 x 4) at kSpot.
  std::shared_ptr<Camera> Chart(Color background = Color::Black()) {
    auto o = world_->CreateObject("Chart Camera");
    auto cam = o->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographic_size = kHeight / 2.0f;
    cam->clear_flags = CameraClearFlags::kSolidColor;
    cam->background_color = background;
    cam->near_clip_plane = 0.1f;
    cam->far_clip_plane = 20.0f;
    for (int i = 0; i < 8; ++i) {
      const float g = static_cast<float>(i) / 7.0f;
      Patch("Ramp" + std::to_string(i), -76.0f + 8.0f * static_cast<float>(i), 34.0f, 8.0f, 16.0f, {g, g, g, 1});
    }
    const Color patches[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    for (int i = 0; i < 4; ++i)
      Patch("Patch" + std::to_string(i), -74.0f + 12.0f * static_cast<float>(i), -34.0f, 12.0f, 16.0f, patches[i]);
    Patch("Spot", kSpotX - kWidth / 2.0f, kSpotY - kHeight / 2.0f, 4.0f, 4.0f, {8, 8, 8, 1});
    return cam;
  }
  /// The spot's centre in screen pixels.
  static constexpr float kSpotX = 120.0f;
  static constexpr float kSpotY = 48.0f;

  std::shared_ptr<Device> device_;
  std::unique_ptr<SceneRenderer> renderer_;
};

/// On the recording device (1280 x 720 unless the test resizes).
class PostRecordingTest : public PostWorld {
 protected:
  PostRecordingTest() : PostWorld(std::make_shared<RecordingDevice>(1280, 720)) {}
  RecordingDevice& recording() { return static_cast<RecordingDevice&>(*device_); }
};

/// On one headless GLES 3 device of kWidth x kHeight shared by the suite; skipped without EGL.
class PostGlesTest : public PostWorld {
 protected:
  static void SetUpTestSuite() {
    DeviceOptions o;
    o.type = DeviceType::kHeadless;
    o.width = kWidth;
    o.height = kHeight;
    auto created = CreateDevice(o);
    if (created) shared_ = *created;
    else error_ = created.status().ToString();
  }
  static void TearDownTestSuite() { shared_.reset(); }
  PostGlesTest() : PostWorld(shared_) {}
  void SetUp() override {
    if (!device_) GTEST_SKIP() << "EGL/GLES 3 unavailable here: " << error_;
  }

  /// The screen after one more frame.
  std::shared_ptr<Texture2D> Frame() {
    Step();
    auto t = device_->ReadPixels(nullptr);
    EXPECT_TRUE(t.ok()) << t.status();
    return t.value_or(nullptr);
  }
  /// Keeps the frame as a PNG beside the build (the chart screenshot its test checked).
  void Keep(const std::string& name) {
    const char* bin = std::getenv("TORVO_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(dir);
    const Status saved = SaveScreenshot(*device_, nullptr, (dir / (name + ".png")).string());
    EXPECT_TRUE(saved.ok()) << saved;
  }

  static inline std::shared_ptr<Device> shared_;
  static inline std::string error_;
};

}  // namespace post_test
