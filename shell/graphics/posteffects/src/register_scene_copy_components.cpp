// The scene copy's component: its one description, and its shaders.
#include "graphics/posteffects/register_scene_copy_components.h"

#include "graphics/posteffects/heat_distortion.h"
#include "graphics/posteffects/post_effect_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {

void RegisterSceneCopyComponents() {
  static const bool registered = [] {
    torvo::ComponentRegistry::Register<HeatDistortion>("HeatDistortion").ScriptPath("HeatDistortion");
    RegisterPostEffectShaders();  // the heat haze's shader is one of the part's
    return true;
  }();
  (void)registered;
}

}  // namespace Vantrel
