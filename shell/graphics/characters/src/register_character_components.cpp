// The character part's components: their one description each, and the part's shaders.
#include "graphics/characters/register_character_components.h"

#include <string_view>
#include <vector>

#include "graphics/characters/custom_depth.h"
#include "graphics/quality/library_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace detail {
const std::vector<std::string_view>& CharacterShaderDocuments();
}

void RegisterCharacterComponents() {
  static const bool registered = [] {
    using torvo::ComponentRegistry;
    ComponentRegistry::Register<CustomDepthObject>("CustomDepthObject").ScriptPath("Vantrel.CustomDepthObject");
    ComponentRegistry::Register<CustomDepthRenderer>("CustomDepthRenderer")
        .ScriptPath("Vantrel.CustomDepthRenderer")
        .Field("forceRender", &CustomDepthRenderer::forceRender)
        .Field("resolutionScale", &CustomDepthRenderer::resolutionScale)
        .Property("IsNeedRender", &CustomDepthRenderer::IsNeedRender, &CustomDepthRenderer::SetIsNeedRender);
    RegisterLibraryShaders(detail::CharacterShaderDocuments());
    return true;
  }();
  (void)registered;
}

}  // namespace Vantrel
