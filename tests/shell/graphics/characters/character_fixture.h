#pragma once
// Worlds for the character rendering tests: fresh shell state with the part's components and
// shaders registered, and helpers that build a character and scenery from the library's shaders.
#include <memory>
#include <string>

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

}  // namespace characters_test
