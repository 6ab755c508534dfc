// The render components' descriptions: the one list of each one's fields. Enumerations travel
// as numbers: Camera.clearFlags 0 skybox, 1 solid colour, 2 depth only, 3 nothing; Light.type 0
// directional, 1 point, 2 spot. Camera.fieldOfView is vertical degrees, orthographicSize half the
// height, rect [x, y, width, height] normalised; MeshFilter.mesh is "Cube", "Quad" or a mesh
// asset; a renderer's "material" is its first slot, "materials" all of them.
#include <algorithm>
#include <string>
#include <vector>

#include "torvo/anim/particle_system.h"
#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/render/particle_system_renderer.h"
#include "torvo/render/render.h"

namespace torvo {
namespace {

Vec4 RectAsVec4(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A number outside the enumeration would leave the renderer's switches with nothing to do; the
// field keeps its value instead.
template <class E>
void SetEnum(E& field, int value, int count, const char* component, const char* name) {
  if (value < 0 || value >= count) {
    Log::Error(std::string(component) + " field '" + name + "': " + std::to_string(value) + " is not one of 0.." +
               std::to_string(count - 1) + "; kept " + std::to_string(static_cast<int>(field)));
    return;
  }
  field = static_cast<E>(value);
}

// What every renderer shares: its materials (one per sub-mesh) and sorting.
template <class R>
void RendererFields(ComponentTypeBuilder<R>& b) {
  b.Property("material", [](const R& r) { return r.shared_material(); },
             [](R& r, std::shared_ptr<Material> m) { r.set_shared_material(std::move(m)); })
      .Field("materials", &R::shared_materials)
      .Field("sortingOrder", &R::sorting_order)
      .Field("lightmapIndex", &R::lightmap_index)
      .Field("lightmapScaleOffset", &R::lightmap_scale_offset);
}

void RegisterAll() {
  ComponentRegistry::Register<Camera>("Camera")
      .Property("clearFlags", [](const Camera& c) { return static_cast<int>(c.clear_flags); },
                [](Camera& c, int v) { SetEnum(c.clear_flags, v, 4, "Camera", "clearFlags"); })
      .Field("backgroundColor", &Camera::background_color)
      .Field("fieldOfView", &Camera::field_of_view)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographic_size)
      .Field("nearClipPlane", &Camera::near_clip_plane)
      .Field("farClipPlane", &Camera::far_clip_plane)
      .Field("depth", &Camera::depth)
      .Property("rect", [](const Camera& c) { return RectAsVec4(c.rect); },
                [](Camera& c, Vec4 v) { c.rect = Rect{v.x, v.y, v.z, v.w}; })
      .Field("allowHdr", &Camera::allow_hdr)
      .Field("allowMsaa", &Camera::allow_msaa)
      // The mask's bits as an int: -1 is every layer.
      .Property("cullingMask", [](const Camera& c) { return static_cast<int>(c.culling_mask); },
                [](Camera& c, int v) { c.culling_mask = static_cast<std::uint32_t>(v); })
      .Field("useOcclusionCulling", &Camera::use_occlusion_culling)
      .Field("invertCulling", &Camera::invert_culling)
      .Field("forceIntoRenderTexture", &Camera::force_into_render_texture)
      .Field("depthTexture", &Camera::depth_texture)
      // One distance per layer (0: the far plane); a shorter list leaves the rest at 0.
      .Property("layerCullDistances",
                [](const Camera& c) { return std::vector<float>(c.layer_cull_distances.begin(), c.layer_cull_distances.end()); },
                [](Camera& c, std::vector<float> d) {
                  c.layer_cull_distances.fill(0.0f);
                  std::copy_n(d.begin(), std::min(d.size(), c.layer_cull_distances.size()), c.layer_cull_distances.begin());
                });

  ComponentRegistry::Register<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::mesh);

  auto mesh_renderer = ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
  RendererFields(mesh_renderer);

  auto skinned = ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  RendererFields(skinned);
  skinned.Field("sharedMesh", &SkinnedMeshRenderer::shared_mesh).Field("bones", &SkinnedMeshRenderer::bones);
  skinned.Field("updateWhenOffscreen", &SkinnedMeshRenderer::update_when_offscreen);

  ComponentRegistry::Register<Projector>("Projector")
      .Field("material", &Projector::material)
      .Field("nearClipPlane", &Projector::near_clip_plane)
      .Field("farClipPlane", &Projector::far_clip_plane)
      .Field("fieldOfView", &Projector::field_of_view)
      .Field("aspectRatio", &Projector::aspect_ratio)
      .Field("orthographic", &Projector::orthographic)
      .Field("orthographicSize", &Projector::orthographic_size)
      .Property("ignoreLayers", [](const Projector& p) { return static_cast<int>(p.ignore_layers); },
                [](Projector& p, int v) { p.ignore_layers = static_cast<std::uint32_t>(v); });

  ComponentRegistry::Register<Light>("Light")
      .Property("type", [](const Light& l) { return static_cast<int>(l.type); },
                [](Light& l, int v) { SetEnum(l.type, v, 3, "Light", "type"); })
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spot_angle)
      .Field("shadows", &Light::shadows);
}


// Particle systems: shape 0 sphere, 1 cone, 2 box; simulationSpace 0 local, 1 world; the start
// values are [min, max] ranges; burst i emits burstCounts[i] at burstTimes[i] of each cycle.
void RegisterParticles() {
  using P = ParticleSystem;
  ComponentRegistry::Register<P>("ParticleSystem")
      .Field("duration", &P::duration)
      .Field("looping", &P::looping)
      .Field("playOnAwake", &P::play_on_awake)
      .Field("maxParticles", &P::max_particles)
      .Field("rate", &P::rate)
      .Field("burstTimes", &P::burst_times)
      .Field("burstCounts", &P::burst_counts)
      .Field("startLifetime", &P::start_lifetime)
      .Field("startSpeed", &P::start_speed)
      .Field("startSize", &P::start_size)
      .Field("startRotation", &P::start_rotation)
      .Field("startColor", &P::start_color)
      .Field("startColor2", &P::start_color2)
      .Property("shape", [](const P& p) { return static_cast<int>(p.shape); },
                [](P& p, int v) { SetEnum(p.shape, v, 3, "ParticleSystem", "shape"); })
      .Field("shapeRadius", &P::shape_radius)
      .Field("shapeAngle", &P::shape_angle)
      .Field("shapeBox", &P::shape_box)
      .Field("gravityModifier", &P::gravity_modifier)
      .Property("simulationSpace", [](const P& p) { return static_cast<int>(p.simulation_space); },
                [](P& p, int v) { SetEnum(p.simulation_space, v, 2, "ParticleSystem", "simulationSpace"); })
      .Field("colorOverLifetime", &P::color_over_lifetime)
      .Field("sizeOverLifetime", &P::size_over_lifetime)
      .Field("sheetTilesX", &P::sheet_tiles_x)
      .Field("sheetTilesY", &P::sheet_tiles_y)
      .Field("sheetCycles", &P::sheet_cycles)
      .Field("autoRandomSeed", &P::auto_random_seed)
      .Field("randomSeed", &P::random_seed);

  auto renderer = ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
  RendererFields(renderer);
}

// The scene's baked lightmaps: "lightmaps" lists the colour textures by lightmap index.
void RegisterLightmaps() { ComponentRegistry::Register<SceneLightmaps>("SceneLightmaps").Field("lightmaps", &SceneLightmaps::lightmaps); }

}  // namespace

void RegisterRenderComponents() {
  static const bool registered = (RegisterAll(), RegisterParticles(), RegisterLightmaps(), true);
  (void)registered;
}

}  // namespace torvo
