// The character part's components: their one description each, and the part's shaders.
#include "graphics/characters/register_character_components.h"

#include <string_view>
#include <vector>

#include "graphics/characters/custom_depth.h"
#include "graphics/characters/pj_shadow.h"
#include "graphics/characters/role_vision.h"
#include "graphics/characters/scene_block_transparent.h"
#include "graphics/quality/quality_links.h"
#include "graphics/quality/library_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace detail {
// Declared here and not through an include, so this signature has to be kept equal to the
// definition's by hand.
const std::vector<std::string_view>& CharacterShaderDocuments();
}

// May be called repeatedly: the registrations and shaders are handled on the first call, while the
// quality link at the end is checked on every call.
void RegisterCharacterComponents() {
  // The initializer of a function-local static runs once, even if several threads arrive together.
  static const bool registered = [] {
    using torvo::ComponentRegistry;
    ComponentRegistry::Register<CustomDepthObject>("CustomDepthObject").ScriptPath("Vantrel.CustomDepthObject");
    // IsNeedRender goes through its accessor pair, while the other two are bound straight to their
    // members.
    ComponentRegistry::Register<CustomDepthRenderer>("CustomDepthRenderer")
        .ScriptPath("Vantrel.CustomDepthRenderer")
        .Field("forceRender", &CustomDepthRenderer::forceRender)
        .Field("resolutionScale", &CustomDepthRenderer::resolutionScale)
        .Property("IsNeedRender", &CustomDepthRenderer::IsNeedRender, &CustomDepthRenderer::SetIsNeedRender);
    ComponentRegistry::Register<RoleVision>("RoleVision")
        .ScriptPath("Vantrel.RoleVision")
        .Field("currentHighLightTime", &RoleVision::currentHighLightTime)
        .Field("highLightTime", &RoleVision::highLightTime);
    ComponentRegistry::Register<RoleTransparentRenderer>("RoleTransparentRenderer").ScriptPath("Vantrel.RoleTransparentRenderer");
    ComponentRegistry::Register<RoleMaterialReplacement>("RoleMaterialReplacement").ScriptPath("Vantrel.RoleMaterialReplacement");
    // layerMask is left out because the component sets it itself at the start.
    ComponentRegistry::Register<SceneBlockTransparent>("SceneBlockTransparent")
        .ScriptPath("Vantrel.SceneBlockTransparent")
        .Field("fadeTime", &SceneBlockTransparent::fadeTime)
        .Field("targetAlpha", &SceneBlockTransparent::targetAlpha);
    // The colour is a property because its setter also updates the global shader colour while the
    // shadow is on; writing the member alone would leave shaders with the old one. The script path
    // has no prefix, as the class lies outside the Vantrel namespace.
    ComponentRegistry::Register<PJShadow>("PJShadow")
        .ScriptPath("PJShadow")
        .Property("shadowCol", &PJShadow::shadowCol, &PJShadow::SetShadowCol)
        .Field("android_mat", &PJShadow::android_mat)
        .Field("render_shader", &PJShadow::render_shader);
    // Inside the one-time block, so the shader documents are not registered again by later calls.
    RegisterLibraryShaders(detail::CharacterShaderDocuments());
    return true;
  }();
  (void)registered;
  // The live services' link (a new set after each release): the detail tier sizes the shadow.
  if (auto& links = QualityLinks::Get(); !links.set_shadow_size) links.set_shadow_size = &PJShadow::setShadowSize;
}

}  // namespace Vantrel
