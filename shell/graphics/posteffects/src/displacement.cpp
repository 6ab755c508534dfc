/*
 * Renders a displacement map from a camera on the same object and publishes it to all shaders
 * through global properties. OnStart makes the texture, the camera's centre follows after each of
 * its renders, and a global keyword is on while the component is enabled. OnDestroy undoes the
 * bindings before it lets the texture go.
 */
#include "graphics/posteffects/displacement.h"

#include "torvo/core/scene_object.h"
#include "torvo/render/shader_globals.h"
#include "torvo/render/system_info.h"

Displacement::~Displacement() = default;

void Displacement::OnStart() {
  transform().set_local_euler_angles({90.0f, 0.0f, 0.0f});
  // Without the two-channel half-float format the whole object is switched off, before a texture
  // is made or bound.
  if (!torvo::SystemInfo::Get().SupportsRenderTextureFormat(torvo::RenderTextureFormat::kRGHalf)) {
    object()->SetActive(false);
    return;
  }
  auto cam = object()->GetComponent<torvo::Camera>();
  camera = cam;
  torvo::RenderTextureDesc d;
  d.width = d.height = std::max(1, textureSize);
  d.format = torvo::RenderTextureFormat::kRGHalf;
  rt = torvo::RenderTexture::Create(d, "Displacement");
  if (cam) {
    cam->target_texture = rt;
    torvo::ShaderGlobals::SetFloat("_DisplaceCameraSize", cam->orthographic_size);
  }
  torvo::ShaderGlobals::SetTexture("_DisplaceTex", rt);
}

void Displacement::OnEnable() { torvo::ShaderGlobals::EnableKeyword("DISPLACEMENT"); }
void Displacement::OnDisable() { torvo::ShaderGlobals::DisableKeyword("DISPLACEMENT"); }

void Displacement::OnPostRender(torvo::Camera& cam) {
  const torvo::Vec3 p = cam.transform().position();
  torvo::ShaderGlobals::SetVector("_DisplaceCenter", torvo::Vec4(p.x, p.y, p.z, 0.0f));
}

void Displacement::OnDestroy() {
  if (auto cam = camera.Get()) cam->target_texture = nullptr;
  // The global is cleared only while it still holds this texture, so a binding made since by
  // another user survives.
  if (rt && torvo::ShaderGlobals::GetTexture(torvo::PropertyToID("_DisplaceTex")).render_texture == rt)
    torvo::ShaderGlobals::SetTexture("_DisplaceTex", nullptr);
  rt.reset();
}
