/*
 * Publishes the main light's direction as a shader global and copies stored lightmap indices and
 * scale-offsets onto their renderers.
 */
#include "graphics/quality/main_light.h"

#include "torvo/core/scene_object.h"
#include "torvo/render/shader_globals.h"

void MainLight::SetMainLight(std::weak_ptr<torvo::Light> light) {
  mainLight = std::move(light);
  Publish();
}

void MainLight::Publish() const {
  // Used when no live light sits on an object: a diagonal of about unit length, as 3 * 0.577 *
  // 0.577 is 0.999.
  torvo::Vec4 dir(0.577f, 0.577f, 0.577f, 0.0f);
  if (auto light = mainLight.lock(); !torvo::IsNull(light) && light->object()) {
    const torvo::Vec3 f = light->transform().forward();
    // Negated, so shaders get the direction toward the light, not the one it shines in.
    dir = torvo::Vec4(-f.x, -f.y, -f.z, 0.0f);
  }
  torvo::ShaderGlobals::SetVector("_MainLightDir", dir);
}

void TemplateLightmapData::OnCreate() {
  for (const RendererInfo& info : m_RendererInfo) {
    auto renderer = info.renderer.lock();
    if (torvo::IsNull(renderer)) continue;
    renderer->lightmap_index = info.lightmapIndex;
    renderer->lightmap_scale_offset = info.lightmapOffsetScale;
  }
}
