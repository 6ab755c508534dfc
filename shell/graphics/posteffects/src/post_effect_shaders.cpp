/*
 * Hands the embedded post-effect shader texts to the shared library shader registration.
 */
#include "graphics/posteffects/post_effect_shaders.h"

#include "graphics/quality/library_shaders.h"
#include "post_effect_shader_sources.h"

namespace Vantrel {

void RegisterPostEffectShaders() { RegisterLibraryShaders(detail::PostEffectShaderSources()); }

}  // namespace Vantrel
