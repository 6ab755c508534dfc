#include "graphics/posteffects/post_effect_shaders.h"

#include "post_effect_shader_sources.h"
#include "torvo/core/log.h"
#include "torvo/render/shader.h"

namespace Vantrel {

void RegisterPostEffectShaders() {
  for (std::string_view doc : detail::PostEffectShaderSources()) {
    std::string error;
    auto shader = torvo::Shader::FromJson(doc, &error);
    if (!shader) {
      torvo::Log::Error("Vantrel.PostEffectShaders: " + error);
      continue;
    }
    // One already known (registered before, or replaced on purpose) stays.
    if (!torvo::Shader::Find(shader->name())) torvo::Shader::Register(std::move(shader));
  }
}

}  // namespace Vantrel
