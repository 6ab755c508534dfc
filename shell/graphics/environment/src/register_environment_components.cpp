// The environment part's components: their one description each, and the part's shaders.
#include "graphics/environment/register_environment_components.h"

#include <string_view>
#include <vector>

#include "graphics/characters/register_character_components.h"
#include "graphics/environment/refract_water.h"
#include "graphics/environment/under_water.h"
#include "graphics/environment/water.h"
#include "graphics/quality/library_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace detail {
const std::vector<std::string_view>& EnvironmentShaderDocuments();
}

void RegisterEnvironmentComponents() {
  static const bool registered = [] {
    using torvo::ComponentRegistry;
    using Vantrel::Water::Water;
    RegisterCharacterComponents();
    ComponentRegistry::Register<Water>("Water")
        .ScriptPath("Vantrel.Water.Water")
        .Field("reflectResolution", &Water::reflectResolution)
        .Field("m_WaterMode", &Water::m_WaterMode)
        .Property("CurrentMode", &Water::CurrentMode, &Water::SetCurrentMode)
        .Field("m_ClipPlaneOffset", &Water::m_ClipPlaneOffset)
        .Field("m_ReflectLayers", &Water::m_ReflectLayers)
        .Field("IsRefractive", &Water::IsRefractive)
        .Field("useDepth", &Water::useDepth);
    ComponentRegistry::Register<RefractWater>("RefractWater").ScriptPath("Vantrel.RefractWater");
    ComponentRegistry::Register<UnderWater>("UnderWater")
        .ScriptPath("UnderWater")
        .Field("forceUnderWater", &UnderWater::forceUnderWater)
        .Field("height", &UnderWater::height)
        .Property("underWaterCol", &UnderWater::UnderWaterCol, &UnderWater::SetUnderWaterCol)
        .Field("fogColor", &UnderWater::fogColor)
        .Field("fogStart", &UnderWater::fogStart)
        .Field("fogEnd", &UnderWater::fogEnd)
        .Field("causticTextures", &UnderWater::causticTextures)
        .Field("framePerSecond", &UnderWater::framePerSecond)
        .Property("causticScale", &UnderWater::CausticScale, &UnderWater::SetCausticScale)
        .Property("causticColor", &UnderWater::CausticColor, &UnderWater::SetCausticColor)
        .Property("sun", &UnderWater::Sun, &UnderWater::SetSun)
        .Property("sunColor", &UnderWater::SunColor, &UnderWater::SetSunColor);
    ComponentRegistry::Register<UnderWaterCameraAnimation>("UnderWaterCameraAnimation").ScriptPath("UnderWaterCameraAnimation");
    RegisterLibraryShaders(detail::EnvironmentShaderDocuments());
    return true;
  }();
  (void)registered;
}

}  // namespace Vantrel
