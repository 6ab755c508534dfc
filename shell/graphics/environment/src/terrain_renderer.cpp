/*
 * Readies the terrain's material once at start: in a scene with lightmaps the package shader gives
 * way to the terrain shader, then the render queue is set.
 */
#include "graphics/environment/terrain_renderer.h"

#include "graphics/quality/shader_cache.h"
#include "torvo/core/world.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/renderer.h"

namespace Vantrel {

void TerrainRenderer::OnStart() {
  CustomDepthObject::OnStart();
  auto renderer = object()->GetComponent<torvo::Renderer>();
  if (!renderer) return;
  material = renderer->shared_material();
  // While playing, the renderer's own material is taken, so the changes below leave the shared one
  // untouched.
  if (!torvo::IsNull(material) && world().application().is_playing()) material = renderer->material();
  if (torvo::IsNull(material) || !material->shader()) return;
  if (material->shader()->name() == packageShaderName && !torvo::LightmapSettings::Get().lightmaps.empty())
    if (auto shader = ShaderCache::Find(kTerrainShader)) material->set_shader(std::move(shader));
  material->set_render_queue(kRenderQueue);
}

}  // namespace Vantrel
