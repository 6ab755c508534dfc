/*
 * Registers the character, scene-copy and environment component types and exposes water,
 * underwater state and vegetation to Lua scripts. Quality levels cross as plain integers and are
 * cast to the C++ enumerations on the way in, while the matching name tables let scripts write
 * names instead of numbers. Component registration comes before the bindings, and BindEnvironment
 * does not itself call BindComponents.
 */
#include "bindings/bind_environment.h"

#include "graphics/characters/register_character_components.h"
#include "graphics/environment/register_environment_components.h"
#include "graphics/environment/vegetation_edit.h"
#include "graphics/environment/vegetation_setup.h"
#include "graphics/quality/graphics_optimizer.h"
#include "graphics/environment/under_water.h"
#include "graphics/environment/water.h"
#include "graphics/environment/water_quality.h"
#include "graphics/posteffects/register_scene_copy_components.h"

namespace Vantrel {

void BindEnvironment(torvo::lua::State& s) {
  RegisterCharacterComponents();
  RegisterSceneCopyComponents();
  RegisterEnvironmentComponents();

  using Water::WaterQuality;
  // This is the type from the Water namespace, bound under Vantrel.Water; the quality bindings
  // expose a different WaterQuality directly under Vantrel. The setter casts without a range
  // check, so callers pass 0 or 1. Unregistering needs only the object's address, hence the raw
  // pointer.
  torvo::lua::ClassBinder<WaterQuality>(s, "Vantrel.Water.WaterQuality")
      .Enum("Quality", {{"Low", 0}, {"High", 1}})
      .StaticProperty(
          "QualityLevel", [] { return static_cast<int>(WaterQuality::QualityLevel()); },
          [](int v) { WaterQuality::SetQualityLevel(static_cast<WaterQuality::Quality>(v)); })
      .StaticFunction("RegisterWaterObject", [](std::shared_ptr<Water::Water> w) { WaterQuality::RegisterWaterObject(w); })
      .StaticFunction("UnregisterWaterObject",
                      [](std::shared_ptr<Water::Water> w) { WaterQuality::UnregisterWaterObject(w.get()); });
  // The ReflectResolution values are selectors and not sizes in texels: Size256 is 1 and Size512
  // is 2, with no entry for 0.
  torvo::lua::ClassBinder<Water::Water>(s, "Vantrel.Water.Water")
      .Enum("WaterMode", {{"Low", 0}, {"High", 1}})
      .Enum("ReflectResolution", {{"Size256", 1}, {"Size512", 2}})
      .Function("UpdateKeywords", &Water::Water::UpdateKeywords);
  torvo::lua::ClassBinder<UnderWater>(s, "UnderWater").StaticProperty("IsUnderWater", &UnderWater::IsUnderWater);

  // Vegetation: the area's set-up, the grass kinds of the painting tool, and the grass combine.
  torvo::lua::ClassBinder<VegetationSetup>(s, "Vantrel.VegetationSetup")
      .StaticProperty("Instance", &VegetationSetup::Instance)
      .Function("ApplyQualityLevel",
                [](VegetationSetup& v, int level) { v.ApplyQualityLevel(static_cast<VegetationQuality::Quality>(level)); });
  using Vegetation::Prototype;
  // The constructor returns a value-initialized Prototype by value, so a script creates one first
  // and then fills in its fields one at a time.
  torvo::lua::ClassBinder<Prototype>(s, "Vantrel.Vegetation.Prototype")
      .Constructor([] { return Prototype{}; })
      .Field("_shapeMode", &Prototype::_shapeMode)
      .Field("_material", &Prototype::_material)
      .Field("_minWidth", &Prototype::_minWidth)
      .Field("_maxWidth", &Prototype::_maxWidth)
      .Field("_minHeight", &Prototype::_minHeight)
      .Field("_maxHeight", &Prototype::_maxHeight)
      .Field("_noiseSpread", &Prototype::_noiseSpread)
      .Field("_healthyColor", &Prototype::_healthyColor)
      .Field("_dryColor", &Prototype::_dryColor);
  torvo::lua::BindEnum(s, "Vantrel.Vegetation.ShapeMode", {{"Single", 0}, {"Cross", 1}});
  // The quality bindings open this same path for the optimizer's other statics; only the grass
  // operation is added here.
  torvo::lua::ClassBinder<GraphicsOptimizer>(s, "Vantrel.GraphicsOptimizer")
      .StaticFunction("OptimizeGrass", &GraphicsOptimizer::OptimizeGrass);
}

}  // namespace Vantrel
