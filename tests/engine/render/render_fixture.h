#pragma once
// A world with a scene renderer on a recording device, and the process-wide render state reset
// around each test.
#include <memory>

#include "test_world.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/render.h"

namespace torvo::testing {

inline void ResetRenderState() {
  ShaderGlobals::Reset();
  RenderTexture::ClearTemporaryPool();
  RenderTexture::SetTemporaryLifetime(15);
  SystemInfo::Reset();
  RenderSettings::Reset();
  LightmapSettings::Reset();
  Graphics::SetDevice(nullptr);
  Graphics::SetInvertCulling(false);
}

class RenderTest : public WorldTest {
 protected:
  RenderTest() {
    ResetRenderState();
    device_ = std::make_shared<RecordingDevice>(world_->application().screen_width(),
                                                world_->application().screen_height());
    renderer_ = std::make_unique<SceneRenderer>(*world_, device_);
  }
  ~RenderTest() override {
    renderer_.reset();
    world_.reset();
    ResetRenderState();
  }

  /// A camera at `position` looking along +z.
  std::shared_ptr<Camera> MakeCamera(const std::string& name, Vec3 position = {0, 0, -5}) {
    auto o = world_->CreateObject(name);
    o->transform().set_position(position);
    return o->AddComponent<Camera>();
  }
  /// A unit quad at `position` drawn with `material`.
  std::shared_ptr<MeshRenderer> MakeQuad(const std::string& name, Vec3 position, std::shared_ptr<Material> material) {
    auto o = world_->CreateObject(name);
    o->transform().set_position(position);
    o->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
    auto r = o->AddComponent<MeshRenderer>();
    r->set_shared_material(std::move(material));
    return r;
  }
  static std::shared_ptr<Material> ColorMaterial(Color c, std::string name = "") {
    auto m = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"), std::move(name));
    m->SetColor("_Color", c);
    return m;
  }

  std::shared_ptr<RecordingDevice> device_;
  std::unique_ptr<SceneRenderer> renderer_;
};

}  // namespace torvo::testing
