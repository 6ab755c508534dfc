#include "bindings/bind_environment.h"

#include "graphics/characters/register_character_components.h"
#include "graphics/environment/register_environment_components.h"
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
  torvo::lua::ClassBinder<WaterQuality>(s, "Vantrel.Water.WaterQuality")
      .Enum("Quality", {{"Low", 0}, {"High", 1}})
      .StaticProperty(
          "QualityLevel", [] { return static_cast<int>(WaterQuality::QualityLevel()); },
          [](int v) { WaterQuality::SetQualityLevel(static_cast<WaterQuality::Quality>(v)); })
      .StaticFunction("RegisterWaterObject", [](std::shared_ptr<Water::Water> w) { WaterQuality::RegisterWaterObject(w); })
      .StaticFunction("UnregisterWaterObject",
                      [](std::shared_ptr<Water::Water> w) { WaterQuality::UnregisterWaterObject(w.get()); });
  torvo::lua::ClassBinder<Water::Water>(s, "Vantrel.Water.Water")
      .Enum("WaterMode", {{"Low", 0}, {"High", 1}})
      .Enum("ReflectResolution", {{"Size256", 1}, {"Size512", 2}})
      .Function("UpdateKeywords", &Water::Water::UpdateKeywords);
  torvo::lua::ClassBinder<UnderWater>(s, "UnderWater").StaticProperty("IsUnderWater", &UnderWater::IsUnderWater);
}

}  // namespace Vantrel
