#pragma once
// Vegetation areas for tests: a root with painted grass quads (DetailInfo) on one baked lightmap,
// the grass material, and the scene's lightmaps.
#include <memory>
#include <string>

#include "graphics/quality/grass_markers.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace vegetation_test {

/// A grass quad: four vertices in the XY plane from (0, 0) to (1, 1), UV v 0 at the root and 1
/// at the tip, green vertex colours, two triangles.
inline std::shared_ptr<torvo::Mesh> GrassQuad() {
  auto m = std::make_shared<torvo::Mesh>("GrassQuad");
  m->positions = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}};
  m->uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->colors.assign(4, torvo::Color(0.3f, 0.9f, 0.2f, 1.0f));
  m->SetTriangles({0, 1, 2, 0, 2, 3});
  m->RecalculateBounds();
  return m;
}

inline std::shared_ptr<torvo::Material> GrassMaterial(const std::string& name = "meadow") {
  auto m = std::make_shared<torvo::Material>(torvo::Shader::Find("Vantrel/Nature/Grass (Transparent Cutout)"), name);
  m->SetFloat("_Cutoff", 0.3f);
  m->SetColor("_IllumColor", torvo::Color(0.9f, 0.8f, 0.7f, 1.0f));
  m->SetTexture("_MainTex", std::make_shared<torvo::Texture2D>("blades", 2, 2));
  return m;
}

/// `count` lightmaps, each a 2 x 2 texture named "lightmap-<i>".
inline void BakeLightmaps(int count) {
  auto& maps = torvo::LightmapSettings::Get().lightmaps;
  maps.clear();
  for (int i = 0; i < count; ++i) maps.push_back({std::make_shared<torvo::Texture2D>("lightmap-" + std::to_string(i), 2, 2), nullptr});
}

/// One painted grass object below `parent` at world position `at`.
inline std::shared_ptr<torvo::SceneObject> PaintGrass(torvo::World& world, torvo::SceneObject& parent, const std::string& name,
                                                      torvo::Vec3 at, std::shared_ptr<torvo::Material> material,
                                                      int lightmapIndex = 0, std::shared_ptr<torvo::Mesh> mesh = GrassQuad()) {
  auto o = world.CreateObject(name, &parent);
  o->set_static(true);
  o->transform().set_position(at);
  o->AddComponent<torvo::MeshFilter>()->mesh = std::move(mesh);
  auto r = o->AddComponent<torvo::MeshRenderer>();
  r->set_shared_material(material);
  r->lightmap_index = lightmapIndex;
  r->lightmap_scale_offset = {0.5f, 0.25f, 0.1f, 0.2f};
  o->AddComponent<Vantrel::DetailInfo>()->_material = std::move(material);
  return o;
}

}  // namespace vegetation_test
