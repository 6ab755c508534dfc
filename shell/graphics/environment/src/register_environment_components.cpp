// The environment part's components: their one description each, and the part's shaders.
#include "graphics/environment/register_environment_components.h"

#include <string_view>
#include <vector>

#include "graphics/characters/register_character_components.h"
#include "graphics/environment/refract_water.h"
#include "graphics/environment/under_water.h"
#include "graphics/environment/water.h"
#include "graphics/environment/height_fog.h"
#include "graphics/environment/terrain_renderer.h"
#include "graphics/environment/vegetation_edit.h"
#include "graphics/environment/vegetation_setup.h"
#include "graphics/environment/wind.h"
#include "graphics/quality/grass_markers.h"
#include "graphics/quality/library_shaders.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace detail {
// The list holds views, not copies, so the text behind them must stay alive for as long as the
// list is read.
const std::vector<std::string_view>& EnvironmentShaderDocuments();
}

void RegisterEnvironmentComponents() {
  // The initializer of a function-local static runs on the first call only, so later calls skip
  // the whole lambda. If something in it throws, the static stays uninitialized and the next call
  // starts again from the top, repeating the registrations already made.
  static const bool registered = [] {
    using torvo::ComponentRegistry;
    using Vantrel::Water::Water;
    // This runs inside the static's initializer, so it must not lead back into
    // RegisterEnvironmentComponents: entering an initializer again while it is running is
    // undefined behaviour.
    RegisterCharacterComponents();
    // m_WaterMode and CurrentMode reach the same value in two ways: the field is only stored,
    // while the property goes through SetCurrentMode, which also updates the keywords.
    // IsRefractive and useDepth are plain fields, so writing them does not by itself change the
    // material's keywords.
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
    // The values that shaders read are properties, so that a write goes through the setter and is
    // published again. A height given here lasts only until the start, when the component's own
    // world height replaces it.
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
    // Has no settings to describe, since it takes the Animation from its own object when created.
    ComponentRegistry::Register<UnderWaterCameraAnimation>("UnderWaterCameraAnimation").ScriptPath("UnderWaterCameraAnimation");
    // Vegetation, wind and fog.
    ComponentRegistry::Register<Wind>("Wind")
        .ScriptPath("Vantrel.Wind")
        .Field("_frequency", &Wind::_frequency)
        .Field("_strength", &Wind::_strength)
        .Property("grassNoise", &Wind::grassNoise, &Wind::SetGrassNoise)
        .Field("noiseScale", &Wind::noiseScale)
        .Field("noiseSpeed", &Wind::noiseSpeed)
        .Field("noiseStrength", &Wind::noiseStrength)
        .Field("intensity", &Wind::intensity);
    // Every value goes through its setter, so the clamping holds for scripts too: a heightRange of
    // -5 is stored as 0 and published as 1 / 0.01 = 100.
    ComponentRegistry::Register<HeightFog>("HeightFog")
        .ScriptPath("Vantrel.HeightFog")
        .Property("heightStart", &HeightFog::heightStart, &HeightFog::SetHeightStart)
        .Property("heightRange", &HeightFog::heightRange, &HeightFog::SetHeightRange)
        .Property("density", &HeightFog::density, &HeightFog::SetDensity)
        .Property("noise", &HeightFog::noise, &HeightFog::SetNoise);
    ComponentRegistry::Register<VegetationSetup>("VegetationSetup").ScriptPath("Vantrel.VegetationSetup");
    ComponentRegistry::Register<DetailInfo>("DetailInfo")
        .ScriptPath("Vantrel.DetailInfo")
        .Field("_material", &DetailInfo::_material)
        .Field("_x", &DetailInfo::_x)
        .Field("_z", &DetailInfo::_z);
    ComponentRegistry::Register<CombinedGrassMesh>("CombinedGrassMesh")
        .ScriptPath("Vantrel.CombinedGrassMesh")
        .Field("lightmapIndex", &CombinedGrassMesh::lightmapIndex);
    ComponentRegistry::Register<VegetationEdit>("VegetationEdit")
        .ScriptPath("Vantrel.VegetationEdit")
        .Field("_editMode", &VegetationEdit::_editMode)
        .Field("_layerMask", &VegetationEdit::_layerMask)
        .Field("_brushSize", &VegetationEdit::_brushSize)
        .Field("_density", &VegetationEdit::_density)
        .Field("_isKeepInDeep", &VegetationEdit::_isKeepInDeep)
        .Field("_scaleInLightmap", &VegetationEdit::_scaleInLightmap)
        .Field("_castShadows", &VegetationEdit::_castShadows)
        .Field("_noiseTexture", &VegetationEdit::_noiseTexture);
    // Only the shader name to match is a setting. The material is left out because it is null
    // until the start step picks it from the renderer.
    ComponentRegistry::Register<TerrainRenderer>("TerrainRenderer")
        .ScriptPath("Vantrel.TerrainRenderer")
        .Field("packageShaderName", &TerrainRenderer::packageShaderName);
    // Kept inside the once-only block so that the shader documents are handed over with the
    // components and not again on later calls.
    RegisterLibraryShaders(detail::EnvironmentShaderDocuments());
    return true;
  }();
  (void)registered;
}

}  // namespace Vantrel
