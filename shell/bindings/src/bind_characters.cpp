/*
 * Gives the scripts control over how characters are drawn: transparency, tint and replacement
 * materials, the origin used by the scene's see-through blocks, and the character shadow. The
 * components are registered first, then each class gets the operations that its described fields
 * do not cover. Lambdas adapt the arguments where needed, turning shared pointers into raw
 * pointers or references.
 */
#include "bindings/bind_characters.h"

#include <stdexcept>

#include "graphics/characters/pj_shadow.h"
#include "graphics/characters/register_character_components.h"
#include "graphics/characters/role_vision.h"
#include "graphics/characters/scene_block_transparent.h"

namespace Vantrel {

using torvo::lua::ClassBinder;

void BindCharacters(torvo::lua::State& s) {
  RegisterCharacterComponents();

  using Color = torvo::Color;
  // The flag values are separate bits, so they can be combined: Transparent with MaterialChanged
  // is 2 + 4 = 6. They are literals and must be kept equal to the C++ flags. IsRoleMaterial passes
  // on the raw pointer, so a null material arrives there as nullptr.
  ClassBinder<RoleVision>(s, "Vantrel.RoleVision")
      .Enum("EffectFlags", {{"None", 0}, {"Transparent", 2}, {"MaterialChanged", 4}})
      .Function("DisableAllEffects", &RoleVision::DisableAllEffects)
      .Function("SetTransparentColor", [](RoleVision& v, const Color& c) { v.SetTransparentColor(c); })
      .Function("SetTransparentAlpha", &RoleVision::SetTransparentAlpha)
      .Function("StartTransparentFade", &RoleVision::StartTransparentFade)
      .Function("OnUpdateMeshParts", &RoleVision::OnUpdateMeshParts)
      .Function("SetMaterial", [](RoleVision& v, std::shared_ptr<torvo::Material> m) { v.SetMaterial(m); })
      .Function("RevertMaterial", &RoleVision::RevertMaterial)
      .Function("SetTintColor",
                [](RoleVision& v, const Color& c0, const Color& c1, const Color& c2) { v.SetTintColor(c0, c1, c2); })
      .Function("ApplyHighLight", &RoleVision::ApplyHighLight)
      .StaticFunction("IsRoleMaterial", [](std::shared_ptr<torvo::Material> m) { return RoleVision::IsRoleMaterial(m.get()); });

  ClassBinder<RoleTransparentRenderer>(s, "Vantrel.RoleTransparentRenderer")
      .Function("SetColor", [](RoleTransparentRenderer& r, const Color& c) { r.SetColor(c); })
      .Function("SetAlpha", &RoleTransparentRenderer::SetAlpha)
      .StaticFunction("GetReplacementShader",
                      [](std::string_view name) { return RoleTransparentRenderer::GetReplacementShader(name); });
  ClassBinder<RoleMaterialReplacement>(s, "Vantrel.RoleMaterialReplacement")
      .Function("SetReplacementMaterial",
                [](RoleMaterialReplacement& r, std::shared_ptr<torvo::Material> m) { r.SetReplacementMaterial(m); })
      .Function("RevertMaterials", &RoleMaterialReplacement::RevertMaterials);

  // The property needs a getter beside its setter, so reading Origin throws instead of returning a
  // made-up position.
  ClassBinder<SceneBlockTransparent>(s, "Vantrel.SceneBlockTransparent")
      .Property(
          "Origin", [](const SceneBlockTransparent&) -> torvo::Vec3 { throw std::runtime_error("Origin is write-only"); },
          [](SceneBlockTransparent& b, const torvo::Vec3& o) { b.SetOrigin(o); });

  using Cam = std::shared_ptr<torvo::Camera>;
  // Shared by both SetScissorRect overloads, so the camera is checked in one place before it is
  // dereferenced. The overloads capture this lambda by copy because the bound functions outlive
  // BindCharacters; a reference to the local would dangle.
  auto scissor = [](const Cam& cam, torvo::Rect r) {
    if (torvo::IsNull(cam)) throw std::invalid_argument("SetScissorRect: no camera");
    PJShadow::SetScissorRect(*cam, r);
  };
  // The four numbers 0, 0, 512, 256 and a Vector4 holding them give the same rectangle, 512 wide
  // and 256 high. The script name OnUpdate maps to the C++ method OnUpdateScript, so a search for
  // the script name alone misses it.
  ClassBinder<PJShadow>(s, "PJShadow")
      .StaticFunction("setShadowSize", &PJShadow::setShadowSize)
      .StaticFunction("SetScissorRect", [scissor](Cam cam, float x, float y, float w, float h) { scissor(cam, {x, y, w, h}); })
      .StaticFunction("SetScissorRect", [scissor](Cam cam, const torvo::Vec4& r) { scissor(cam, {r.x, r.y, r.z, r.w}); })
      .Function("OnUpdate", &PJShadow::OnUpdateScript);
}

}  // namespace Vantrel
