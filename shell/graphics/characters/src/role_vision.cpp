/*
 * Drives a character's transparency, timed highlight, material swap and tint. Two bits in
 * _effectFlags record the transparent and swapped states, and transparency cannot be switched on
 * while a swap is in force. Transparency and swaps work through companion components on the
 * renderers' objects, whereas highlight and tint write straight into the materials. OnUpdate
 * advances the alpha fade and the highlight countdown. Companions and highlighted materials are
 * kept as handles, tested before use because their targets may be gone.
 */
#include "graphics/characters/role_vision.h"

#include <algorithm>
#include <cmath>

#include "graphics/quality/shader_id.h"
#include "launch/l.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace Vantrel {
namespace {

using Flags = RoleVision::EffectFlags;

constexpr Flags operator|(Flags a, Flags b) { return static_cast<Flags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b)); }
constexpr Flags operator&(Flags a, Flags b) { return static_cast<Flags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)); }
constexpr Flags operator~(Flags a) { return static_cast<Flags>(~static_cast<std::uint32_t>(a)); }

// Compared with a squared distance, so 1e-10 allows a combined difference of about 1e-5 over the
// four channels, alpha included.
constexpr float kWhiteEpsilon = 1e-10f;
constexpr float kHighLightPeak = 1.2f;

bool IsWhite(const torvo::Color& c) {
  const float dr = c.r - 1.0f, dg = c.g - 1.0f, db = c.b - 1.0f, da = c.a - 1.0f;
  return dr * dr + dg * dg + db * db + da * da < kWhiteEpsilon;
}

bool IsBodyName(const std::string& name) { return name.starts_with("M-Body") || name.starts_with("F-Body"); }

}  // namespace

std::string ToString(RoleVision::EffectFlags flags) {
  std::string out;
  for (auto [flag, name] : {std::pair{Flags::Transparent, "Transparent"}, std::pair{Flags::MaterialChanged, "MaterialChanged"}})
    if ((flags & flag) != Flags::None) out += (out.empty() ? "" : ", ") + std::string(name);
  return out.empty() ? "None" : out;
}

bool RoleVision::HasFlag(EffectFlags flag) const { return (_effectFlags & flag) != Flags::None; }

bool RoleVision::IsRoleMaterial(const torvo::Material* material) {
  return material && material->shader() && material->shader()->name().find("Vantrel/Role/") != std::string::npos;
}

// One null slot disqualifies the whole renderer, even beside a role material, and so does an empty
// list. The loop goes on past a null so that each bad slot is logged.
bool RoleVision::IsRoleRenderer(const torvo::Renderer& renderer) {
  const auto& materials = renderer.shared_materials;
  bool complete = !materials.empty(), role = false;
  for (std::size_t i = 0; i < materials.size(); ++i) {
    if (torvo::IsNull(materials[i])) {
      L::LogError((renderer.object() ? renderer.object()->name() : std::string()) + ": material is null! (index:" +
                  std::to_string(i) + ")");
      complete = false;
      continue;
    }
    role = role || IsRoleMaterial(materials[i].get());
  }
  return complete && role;
}

std::vector<std::shared_ptr<torvo::Renderer>> RoleVision::RoleRenderers() const {
  std::vector<std::shared_ptr<torvo::Renderer>> out;
  for (auto& r : object()->GetComponentsInChildren<torvo::Renderer>())
    if (r->is_active_and_enabled() && IsRoleRenderer(*r)) out.push_back(std::move(r));
  return out;
}

std::vector<std::shared_ptr<RoleTransparentRenderer>> RoleVision::transparentRenderers() const {
  std::vector<std::shared_ptr<RoleTransparentRenderer>> out;
  for (const auto& h : _transparentRenderers)
    if (auto t = h.Get()) out.push_back(std::move(t));
  return out;
}

// --- transparency ------------------------------------------------------------------------------

void RoleVision::ChangeTransparentMode(float a) {
  // Only an alpha of exactly 1 leaves transparent mode; 0.999 stays in it. The fade in OnUpdate
  // clamps to 1.0f, which is how a fade to opaque can meet this equality.
  if (a < 1.0f && !HasFlag(Flags::Transparent))
    EnableTransparent();
  else if (a == 1.0f && HasFlag(Flags::Transparent))
    DisableTransparent();
}

void RoleVision::EnableTransparent() {
  // Refusing leaves the Transparent bit clear, so the setters store their alpha without pushing it
  // to companions. A later call with an alpha below 1 tries again.
  if (HasFlag(Flags::MaterialChanged)) {
    torvo::Log::Warning("[RoleVision.EnableBlocked] can not enable transparent, flag: " + ToString(_effectFlags));
    return;
  }
  ResetAllTransparentRendererList();
  _effectFlags = _effectFlags | Flags::Transparent;
}

void RoleVision::ResetAllTransparentRendererList() {
  _transparentRenderers.clear();
  for (const auto& r : RoleRenderers()) {
    auto companion = r->object()->GetComponent<RoleTransparentRenderer>();
    // A companion switched off by DisableTransparent is reused, so repeated fades do not pile up
    // components on the object.
    if (!companion)
      companion = r->object()->AddComponent<RoleTransparentRenderer>();
    else if (!companion->enabled())
      companion->set_enabled(true);
    _transparentRenderers.emplace_back(companion);
  }
}

void RoleVision::DisableTransparent() {
  if (!HasFlag(Flags::Transparent)) return;
  for (const auto& t : transparentRenderers()) t->set_enabled(false);
  _transparentRenderers.clear();
  _effectFlags = _effectFlags & ~Flags::Transparent;
}

void RoleVision::SetTransparentColor(const torvo::Color& c) {
  // The mode changes before the colour is pushed: below 1 the companions must exist to receive it,
  // and at 1 they are already off and the push is skipped.
  ChangeTransparentMode(c.a);
  _transparentColor = c;
  if (HasFlag(Flags::Transparent))
    for (const auto& t : transparentRenderers()) t->SetColor(c);
}

void RoleVision::SetTransparentAlpha(float alpha) {
  ChangeTransparentMode(alpha);
  // Kept even when no companion takes it, because OnUpdate and a fade without a start alpha
  // continue from this value.
  _transparentColor.a = alpha;
  if (HasFlag(Flags::Transparent))
    for (const auto& t : transparentRenderers()) t->SetAlpha(alpha);
}

// --- fades ---------------------------------------------------------------------------------------

void RoleVision::StartTransparentFade(float startAlpha, float endAlpha, float time) {
  // The negated test also sends a NaN time down this branch.
  if (!(time > 0.0f)) {
    // No time to fade in: the end alpha at once (a speed of x / 0 would be infinite or NaN).
    _endFadedAlphaTime = 0.0;
    _alphaFadeSpeed = 0.0f;
    SetTransparentAlpha(std::clamp(endAlpha, 0.0f, 1.0f));
    return;
  }
  _endFadedAlphaTime = world().time().time() + time;
  // A negative start alpha means fading from the current one. From 0.25 to 1 over 0.5 seconds the
  // speed is 0.75 / 0.5 = 1.5 per second.
  if (startAlpha >= 0.0f) {
    _alphaFadeSpeed = (endAlpha - startAlpha) / time;
    SetTransparentAlpha(startAlpha);
  } else {
    _alphaFadeSpeed = (endAlpha - _transparentColor.a) / time;
  }
}

// --- highlight -----------------------------------------------------------------------------------

void RoleVision::ApplyHighLight(float time) {
  if (!(time > 0.0f)) {
    DisableHighLight();
    return;
  }
  currentHighLightTime = highLightTime = time;
  // A highlight already running only has its countdown restarted; its materials are listed and
  // their keyword is on.
  if (!highLightMaterials.empty()) return;
  const int strength = ShaderID::Get().HightLightStrength;
  for (auto& r : object()->GetComponentsInChildren<torvo::Renderer>()) {
    if (!r->is_active_and_enabled()) continue;
    for (const auto& m : r->materials()) {
      if (!IsRoleMaterial(m.get())) continue;
      m->EnableKeyword("USE_HIGHLIGHT");
      m->SetFloat(strength, 0.0f);
      highLightMaterials.emplace_back(m);
    }
  }
}

void RoleVision::DisableHighLight() {
  currentHighLightTime = 0.0f;
  for (const auto& h : highLightMaterials)
    if (auto m = h.Get()) m->DisableKeyword("USE_HIGHLIGHT");
  highLightMaterials.clear();
}

// --- material swap and tint ----------------------------------------------------------------------

void RoleVision::SetMaterial(const std::shared_ptr<torvo::Material>& material) {
  if (torvo::IsNull(material)) {
    torvo::Log::Warning("[RoleVision.SetMaterial] material is null! no any effect!");
    return;
  }
  _materialHolders.clear();
  for (const auto& r : RoleRenderers()) {
    auto holder = r->object()->GetComponent<RoleMaterialReplacement>();
    if (!holder) holder = r->object()->AddComponent<RoleMaterialReplacement>();
    _materialHolders.emplace_back(holder);
    holder->SetReplacementMaterial(material);
  }
  _effectFlags = _effectFlags | Flags::MaterialChanged;
}

void RoleVision::RevertMaterial() {
  for (const auto& h : _materialHolders)
    if (auto holder = h.Get()) holder->RevertMaterials();
  _materialHolders.clear();
  _effectFlags = _effectFlags & ~Flags::MaterialChanged;
}

void RoleVision::OnUpdateMeshParts() {
  // The companion list was built from the earlier renderers, so it is rebuilt and the stored alpha
  // is sent to the new set.
  if (HasFlag(Flags::Transparent)) {
    ResetAllTransparentRendererList();
    SetTransparentAlpha(_transparentColor.a);
  }
  // The listed materials were gathered before the parts changed, so the highlight ends here
  // instead of moving over.
  DisableHighLight();
}

void RoleVision::DisableAllEffects() {
  DisableTransparent();
  DisableHighLight();
  RevertMaterial();
  _effectFlags = Flags::None;
}

void RoleVision::SetTintColor(const torvo::Color& col0, const torvo::Color& col1, const torvo::Color& col2) {
  // Three white colours mean no tint: the keyword goes off and the colours stored in the materials
  // stay as they are.
  const bool on = !(IsWhite(col0) && IsWhite(col1) && IsWhite(col2));
  // The body parts are the character's siblings; a character placed as a root has them below itself.
  const torvo::SceneObject* top = object()->parent() ? object()->parent() : object();
  const int tint0 = torvo::PropertyToID("_TintColor0"), tint1 = torvo::PropertyToID("_TintColor1"),
            tint2 = torvo::PropertyToID("_TintColor2");
  for (auto& r : top->GetComponentsInChildren<torvo::SkinnedMeshRenderer>()) {
    if (!IsBodyName(r->object()->name())) continue;
    for (const auto& m : r->materials()) {
      if (!m || !m->HasProperty(tint0)) continue;
      if (!on) {
        m->DisableKeyword("USE_TINTCOLOR");
        continue;
      }
      m->EnableKeyword("USE_TINTCOLOR");
      m->SetColor(tint0, col0);
      m->SetColor(tint1, col1);
      m->SetColor(tint2, col2);
    }
  }
}

// --- per frame -----------------------------------------------------------------------------------

void RoleVision::OnUpdate() {
  const float dt = world().time().delta_time();
  if (_endFadedAlphaTime > 0.0) {
    if (world().time().time() > _endFadedAlphaTime) _endFadedAlphaTime = 0.0;  // this frame still steps
    // With alpha 0.4, speed 1.5 and a 0.1 second frame the result is 0.55. The clamp absorbs
    // overshoot past either end of 0 to 1.
    const float alpha = std::clamp(_transparentColor.a + _alphaFadeSpeed * dt, 0.0f, 1.0f);
    SetTransparentAlpha(alpha);
  }
  if (currentHighLightTime > 0.0f) {
    currentHighLightTime -= dt;
    if (currentHighLightTime <= 0.0f) {
      DisableHighLight();
    } else {
      const int strength = ShaderID::Get().HightLightStrength;
      // The strength falls with the share of time left, under a cap. With highLightTime 2 and
      // highLightStrength 4, one second left gives 2, capped to 1.2, and 0.5 seconds left gives 1.
      const float value = std::min(currentHighLightTime / highLightTime * highLightStrength, kHighLightPeak);
      for (const auto& h : highLightMaterials)
        if (auto m = h.Get()) m->SetFloat(strength, value);
    }
  }
}

// Without updates the countdown would stop and leave the highlight on, so it is ended here.
void RoleVision::OnDisable() { DisableHighLight(); }

}  // namespace Vantrel
