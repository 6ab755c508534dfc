#pragma once
// Worlds with water: fresh shell state, the environment's components and shaders, and a water
// surface builder.
#include <memory>
#include <string>

#include "graphics/environment/register_environment_components.h"
#include "graphics/environment/water.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace water_test {

/// Makes the shell state fresh for a test (and again after it).
struct FreshShell {
  FreshShell() {
    ShellServices::Release();
    Vantrel::RegisterEnvironmentComponents();
  }
  ~FreshShell() { ShellServices::Release(); }
};

/// A horizontal water quad of `size` at height `y` with the water shader.
inline std::shared_ptr<Vantrel::Water::Water> MakeWater(torvo::World& world, float y, float size,
                                                       const std::function<void(Vantrel::Water::Water&)>& setup = {}) {
  auto o = world.CreateObject("Lake");
  o->transform().set_position({0, y, 0});
  o->transform().set_rotation(glm::angleAxis(torvo::kPi / 2, torvo::Vec3(1, 0, 0)));
  o->transform().set_local_scale({size, size, 1});
  o->AddComponent<torvo::MeshFilter>()->mesh = torvo::Mesh::Quad();
  o->AddComponent<torvo::MeshRenderer>()->set_shared_material(
      std::make_shared<torvo::Material>(torvo::Shader::Find("Hiden/Vantrel/Nature/Water"), "lake"));
  // Settings go on before the component is created, as a scene document sets them.
  o->SetActive(false);
  auto water = o->AddComponent<Vantrel::Water::Water>();
  water->m_ReflectLayers = ~(1 << 4);
  if (setup) setup(*water);
  o->SetActive(true);
  return water;
}

/// A unit cube of `colour` at `position`.
inline std::shared_ptr<torvo::SceneObject> MakeCube(torvo::World& world, const std::string& name, torvo::Vec3 position,
                                                    torvo::Color colour, float size = 1.0f) {
  auto o = world.CreateObject(name);
  o->transform().set_position(position);
  o->transform().set_local_scale({size, size, size});
  o->AddComponent<torvo::MeshFilter>()->mesh = torvo::Mesh::Cube();
  auto m = std::make_shared<torvo::Material>(torvo::Shader::Find("Torvo/Unlit/Color"), name);
  m->SetColor("_Color", colour);
  o->AddComponent<torvo::MeshRenderer>()->set_shared_material(m);
  return o;
}

}  // namespace water_test
