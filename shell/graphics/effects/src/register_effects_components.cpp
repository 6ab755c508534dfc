// The effects part's components: their one description each.
#include "graphics/effects/register_effects_components.h"

#include "graphics/effects/change_material_color.h"
#include "graphics/effects/curve_modifiers.h"
#include "graphics/effects/effect_delay.h"
#include "graphics/effects/smooth_motion.h"
#include "graphics/effects/texture_sheet_animation.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace {

using torvo::ComponentRegistry;

void RegisterAll() {
  ComponentRegistry::Register<EffectDelay>("EffectDelay")
      .ScriptPath("EffectDelay")
      .Field("Objects", &EffectDelay::Objects)
      .Field("DelayTime", &EffectDelay::DelayTime)
      .Field("_time", &EffectDelay::_time);

  ComponentRegistry::Register<TextureSheetAnimation>("TextureSheetAnimation")
      .ScriptPath("TextureSheetAnimation")
      .Field("tileX", &TextureSheetAnimation::tileX)
      .Field("tileY", &TextureSheetAnimation::tileY)
      .Field("framesPerSecond", &TextureSheetAnimation::framesPerSecond)
      .Field("materials", &TextureSheetAnimation::materials);

  ComponentRegistry::Register<SmoothYMove>("SmoothYMove")
      .ScriptPath("SmoothYMove")
      .Field("Curve", &SmoothYMove::Curve)
      .Field("ScaleTime", &SmoothYMove::ScaleTime)
      .Field("_time", &SmoothYMove::_time);

  ComponentRegistry::Register<SmoothYRotate>("SmoothYRotate")
      .ScriptPath("SmoothYRotate")
      .Field("Curve", &SmoothYRotate::Curve)
      .Field("ScaleTime", &SmoothYRotate::ScaleTime)
      .Field("_time", &SmoothYRotate::_time)
      .Field("baseRoatateY", &SmoothYRotate::baseRoatateY);

  ComponentRegistry::Register<ChangeMaterialColor>("ChangeMaterialColor")
      .ScriptPath("Vantrel.ChangeMaterialColor")
      .Field("_color", &ChangeMaterialColor::_color)
      .Field("_materials", &ChangeMaterialColor::_materials);

  ComponentRegistry::Register<ScaleModifier>("ScaleModifier")
      .ScriptPath("Vantrel.ScaleModifier")
      .Field("scaleX", &ScaleModifier::scaleX)
      .Field("scaleY", &ScaleModifier::scaleY)
      .Field("scaleZ", &ScaleModifier::scaleZ)
      .Field("life", &ScaleModifier::life)
      .Field("currentLife", &ScaleModifier::currentLife)
      .Field("isLoop", &ScaleModifier::isLoop);

  ComponentRegistry::Register<TransformModifier>("TransformModifier")
      .ScriptPath("Vantrel.TransformModifier")
      .Field("positionX", &TransformModifier::positionX)
      .Field("positionY", &TransformModifier::positionY)
      .Field("positionZ", &TransformModifier::positionZ)
      .Field("rotationX", &TransformModifier::rotationX)
      .Field("rotationY", &TransformModifier::rotationY)
      .Field("rotationZ", &TransformModifier::rotationZ)
      .Field("alpha", &TransformModifier::alpha)
      .Field("life", &TransformModifier::life)
      .Field("currentLife", &TransformModifier::currentLife)
      .Field("lastLife", &TransformModifier::lastLife)
      .Field("bUpdateAlpha", &TransformModifier::bUpdateAlpha)
      .Field("isLoop", &TransformModifier::isLoop);
}

}  // namespace

void RegisterEffectsComponents() {
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace Vantrel
