#pragma once
// Worlds for the character rendering tests: fresh shell state with the part's components and
// shaders registered, and helpers that build a character and scenery from the library's shaders.
#include <memory>
#include <string>

#include "gles_fixture.h"
#include "graphics/characters/register_character_components.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/renderer.h"
#include "torvo/render/shader.h"

namespace characters_test {

inline void FreshCharacterState() {
  ShellServices::Release();
  Vantrel::RegisterCharacterComponents();
}

inline std::shared_ptr<torvo::Material> MaterialOf(const std::string& shader, torvo::Color color) {
  auto m = std::make_shared<torvo::Material>(torvo::Shader::Find(shader), shader);
  m->SetColor("_Color", color);
  return m;
}

/// A mesh renderer drawing `mesh` with `materials`, on a new object under `parent` (null: a root).
inline std::shared_ptr<torvo::MeshRenderer> MeshPart(torvo::World& world, const std::string& name, torvo::SceneObject* parent,
                                                     std::vector<std::shared_ptr<torvo::Material>> materials,
                                                     std::shared_ptr<torvo::Mesh> mesh = torvo::Mesh::Cube()) {
  auto o = world.CreateObject(name, parent);
  o->AddComponent<torvo::MeshFilter>()->mesh = std::move(mesh);
  auto r = o->AddComponent<torvo::MeshRenderer>();
  r->shared_materials = std::move(materials);
  return r;
}

/// A world fixture `W<Base>` (with a Build() that makes the scene) on the recording device, and
/// the same on the GPU; both start and end with fresh shell state.
template <template <class> class W>
class OnRecording : public W<torvo::testing::RenderTest> {
 protected:
  OnRecording() { this->Build(); }
  ~OnRecording() override { ShellServices::Release(); }
};
template <template <class> class W>
class OnGles : public W<torvo::GlesTest> {
 protected:
  void SetUp() override {
    torvo::GlesTest::SetUp();
    if (!this->IsSkipped()) this->Build();
  }
  void TearDown() override {
    ShellServices::Release();
    torvo::GlesTest::TearDown();
  }
};

/// No scene of its own: only the part's state.
template <class Base>
class Bare : public Base {
 protected:
  void Build() { FreshCharacterState(); }
};

}  // namespace characters_test
