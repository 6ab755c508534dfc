/*
 * Draws a full-screen effect through one material built on demand, and passes the picture through
 * unchanged while the shader or the platform can't serve the effect. OnRenderImage goes through
 * CreateResources on each call, so a shader that turns up late is taken up then.
 */
#include "graphics/posteffects/post_effect_base.h"

#include "graphics/quality/shader_cache.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/graphics.h"
#include "torvo/render/system_info.h"

namespace Vantrel::ImageEffect {

PostEffectBase::~PostEffectBase() = default;

void PostEffectBase::OnCreate() { _camera = object()->GetComponent<torvo::Camera>(); }

bool PostEffectBase::Supported() {
  // Success alone is remembered; a failed check is made again on the next call.
  if (_supported) return true;
  if (!torvo::SystemInfo::Get().supports_image_effects) return false;
  _supported = _shader && _shader->is_supported();
  return _supported;
}

bool PostEffectBase::CreateResources() {
  if (!_shader && !_shaderName.empty()) _shader = ShaderCache::Find(_shaderName);
  if (!_shader || !Supported()) return false;
  if (!_material) _material = std::make_shared<torvo::Material>(_shader, _shaderName);
  return true;
}

void PostEffectBase::OnRenderImage(torvo::Camera& camera, torvo::RenderTexture& source,
                                   torvo::RenderTexture* destination) {
  if (!CreateResources()) return Copy(source, destination);
  Render(camera, source, destination);
}

// The shader is kept, so the next OnRenderImage builds a new material from it.
void PostEffectBase::OnDisable() { _material.reset(); }

void PostEffectBase::Copy(torvo::RenderTexture& source, torvo::RenderTexture* destination) {
  torvo::Graphics::Blit(&source, destination);
}

}  // namespace Vantrel::ImageEffect
