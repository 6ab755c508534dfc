// The effects part's components: their one description each.
#include "graphics/effects/register_effects_components.h"

#include "graphics/effects/change_material_color.h"
#include "graphics/effects/curve_modifiers.h"
#include "graphics/effects/effect_delay.h"
#include "graphics/effects/procedural_simple.h"
#include "graphics/effects/procedural_simple_new.h"
#include "graphics/effects/smooth_motion.h"
#include "graphics/effects/texture_sheet_animation.h"
#include "graphics/effects/weapon_trail_controller.h"
#include "graphics/quality/library_shaders.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel::detail {
// Declared by hand here, so it must keep matching the definition's namespace and signature.
const std::vector<std::string_view>& EffectsShaderSources();
}  // namespace Vantrel::detail

namespace Vantrel {
namespace {

using torvo::ComponentRegistry;

// Each block ties a type to its registered name and script path, then pairs field names with
// members. The names are plain strings, so renaming a C++ member does not rename the field that
// data refers to.
void RegisterAll() {
  // Objects and DelayTime are parallel lists matched by index. _actives is left out because
  // OnCreate rebuilds it from the number of objects.
  ComponentRegistry::Register<EffectDelay>("EffectDelay")
      .ScriptPath("EffectDelay")
      .Field("Objects", &EffectDelay::Objects)
      .Field("DelayTime", &EffectDelay::DelayTime)
      .Field("_time", &EffectDelay::_time);

  // OnStart replaces materials with the renderer's own list if the object has a renderer, so a
  // registered list lasts only without one.
  ComponentRegistry::Register<TextureSheetAnimation>("TextureSheetAnimation")
      .ScriptPath("TextureSheetAnimation")
      .Field("tileX", &TextureSheetAnimation::tileX)
      .Field("tileY", &TextureSheetAnimation::tileY)
      .Field("framesPerSecond", &TextureSheetAnimation::framesPerSecond)
      .Field("materials", &TextureSheetAnimation::materials);

  // The base position is not a field, as OnStart takes it from the transform. _time is not reset
  // there, so a preset value starts the curve part of the way in.
  ComponentRegistry::Register<SmoothYMove>("SmoothYMove")
      .ScriptPath("SmoothYMove")
      .Field("Curve", &SmoothYMove::Curve)
      .Field("ScaleTime", &SmoothYMove::ScaleTime)
      .Field("_time", &SmoothYMove::_time);

  // The field name repeats the member's spelling and has to stay in step with the data that uses
  // it. OnStart overwrites baseRoatateY with the transform's y angle.
  ComponentRegistry::Register<SmoothYRotate>("SmoothYRotate")
      .ScriptPath("SmoothYRotate")
      .Field("Curve", &SmoothYRotate::Curve)
      .Field("ScaleTime", &SmoothYRotate::ScaleTime)
      .Field("_time", &SmoothYRotate::_time)
      .Field("baseRoatateY", &SmoothYRotate::baseRoatateY);

  // OnCreate overwrites _color when the first material exists, so a colour meant to show has to be
  // set after that.
  ComponentRegistry::Register<ChangeMaterialColor>("ChangeMaterialColor")
      .ScriptPath("Vantrel.ChangeMaterialColor")
      .Field("_color", &ChangeMaterialColor::_color)
      .Field("_materials", &ChangeMaterialColor::_materials);

  // OnStart works out isLoop again from the curves but leaves currentLife alone, so a preset
  // currentLife begins the scaling part of the way through.
  ComponentRegistry::Register<ScaleModifier>("ScaleModifier")
      .ScriptPath("Vantrel.ScaleModifier")
      .Field("scaleX", &ScaleModifier::scaleX)
      .Field("scaleY", &ScaleModifier::scaleY)
      .Field("scaleZ", &ScaleModifier::scaleZ)
      .Field("life", &ScaleModifier::life)
      .Field("currentLife", &ScaleModifier::currentLife)
      .Field("isLoop", &ScaleModifier::isLoop);

  // bUpdateAlpha and isLoop are recomputed in OnStart; currentLife and lastLife are not. For a
  // modifier that does not loop, starting with both past life means that no pose is applied at
  // all.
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

  using WeaponTrail::ProceduralSimple;
  using WeaponTrail::ProceduralSimpleNew;
  // _time must be above 0, or CreateRibbon disables the component. It sets the number of columns
  // and also how far back one sampling jump may reach.
  ComponentRegistry::Register<ProceduralSimpleNew>("ProceduralSimpleNew")
      .ScriptPath("Vantrel.WeaponTrail.ProceduralSimpleNew")
      .Field("_time", &ProceduralSimpleNew::_time)
      .Field("_innerPoint", &ProceduralSimpleNew::_innerPoint)
      .Field("_outerPoint", &ProceduralSimpleNew::_outerPoint)
      .Field("_fadeoutDuration", &ProceduralSimpleNew::_fadeoutDuration)
      .Field("_spreadSpeed", &ProceduralSimpleNew::_spreadSpeed);

  // Colours travel as vectors (r, g, b, a).
  ComponentRegistry::Register<ProceduralSimple>("ProceduralSimple")
      .ScriptPath("Vantrel.WeaponTrail.ProceduralSimple")
      .Field("_time", &ProceduralSimple::_time)
      .Field("_shapePoints", &ProceduralSimple::_shapePoints)
      .Property(
          "_colors",
          [](const ProceduralSimple& t) {
            std::vector<torvo::Vec4> v;
            for (const auto& c : t._colors) v.push_back(c.ToVec4());
            return v;
          },
          [](ProceduralSimple& t, std::vector<torvo::Vec4> v) {
            // The old colours are dropped first, so setting the property replaces the list instead
            // of extending it.
            t._colors.clear();
            for (const auto& c : v) t._colors.emplace_back(c.x, c.y, c.z, c.w);
          })
      .Field("_autoStart", &ProceduralSimple::_autoStart);

  using WeaponTrail::WeaponTrailController;
  // trailObjects is a property because the trails are stored inside _trailSets. It has to be set
  // before OnCreate, which checks each triggerSets index against the number of sets and shares out
  // the three parallel trigger lists.
  ComponentRegistry::Register<WeaponTrailController>("WeaponTrailController")
      .ScriptPath("Vantrel.WeaponTrail.WeaponTrailController")
      .Field("_animationClip", &WeaponTrailController::_animationClip)
      .Property("trailObjects", &WeaponTrailController::trailObjects, &WeaponTrailController::set_trailObjects)
      .Field("triggerSets", &WeaponTrailController::triggerSets)
      .Field("triggerStarts", &WeaponTrailController::triggerStarts)
      .Field("triggerEnds", &WeaponTrailController::triggerEnds)
      .Field("TrailReader", &WeaponTrailController::TrailReader);

  // There are no fields to set: the transform and the animation are looked up in OnCreate.
  ComponentRegistry::Register<WeaponTrail::AutoWeaponTrailController>("AutoWeaponTrailController")
      .ScriptPath("Vantrel.WeaponTrail.AutoWeaponTrailController");
}

}  // namespace

void RegisterEffectsComponents() {
  // The static's initialiser runs once, on the first call, however often this is called. The comma
  // operator fixes the order: animation components, then the effects components, then the shaders;
  // the final true is only the value to store.
  static const bool registered = (torvo::RegisterAnimationComponents(), RegisterAll(), RegisterEffectsShaders(), true);
  (void)registered;
}

// The once-only guard above does not cover direct calls, each of which hands the sources on again.
void RegisterEffectsShaders() { RegisterLibraryShaders(detail::EffectsShaderSources()); }

}  // namespace Vantrel
