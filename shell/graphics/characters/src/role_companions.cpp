// The per-renderer companions of RoleVision: the transparent state and the material swap.
#include <utility>

#include "character_state.h"
#include "graphics/characters/role_material_replacement.h"
#include "graphics/characters/role_transparent_renderer.h"
#include "graphics/characters/role_vision.h"
#include "graphics/quality/shader_cache.h"
#include "graphics/quality/shader_id.h"
#include "launch/l.h"
#include "torvo/core/scene_object.h"

namespace Vantrel {
namespace {

// Character shader -> its transparent replacement.
constexpr std::pair<const char*, const char*> kRoleReplacements[] = {
    {"Vantrel/Role/Opaque", "Hidden/Vantrel/Role/Transparent Opaque"},
    {"Vantrel/Role/Transparent Cutout", "Vantrel/Role/Transparent Transparent Cutout"},
    {"Vantrel/Role/Skin", "Hidden/Vantrel/Role/Transparent Skin"},
};

// Looks up each replacement once per CharacterState and keeps the result, found or not.
void BuildReplacements() {
  auto& state = detail::CharacterState::Get();
  if (state.role_replacements_built) return;
  // Set before the lookups, so a missing shader is neither searched for nor logged again.
  state.role_replacements_built = true;
  for (const auto& [from, to] : kRoleReplacements) {
    auto shader = ShaderCache::Find(to);
    if (!shader) L::LogError(std::string("[RoleTransparentRenderer] can not find replacement shader: ") + to);
    state.role_replacements[from] = std::move(shader);
  }
}

}  // namespace

// --- RoleTransparentRenderer ---------------------------------------------------------------------

std::shared_ptr<torvo::Shader> RoleTransparentRenderer::GetReplacementShader(std::string_view shaderName) {
  // Makes the table available even if no component has been created yet. An unknown name and a
  // replacement that was not found both give null.
  BuildReplacements();
  const auto& map = detail::CharacterState::Get().role_replacements;
  const auto it = map.find(shaderName);
  return it == map.end() ? nullptr : it->second;
}

void RoleTransparentRenderer::OnCreate() {
  BuildReplacements();
  auto renderer = object()->GetComponent<torvo::Renderer>();
  if (!renderer) return;
  const int color = ShaderID::Get().Color;
  _materials = renderer->materials();
  _oldShaders.clear();
  // An empty slot gets an empty entry, which keeps _oldShaders aligned with _materials for
  // OnDisable.
  for (const auto& m : _materials)
    _oldShaders.push_back(m ? MaterialParam{m->shader(), m->GetColor(color)} : MaterialParam{});
}

// Materials whose shader has no replacement stay as they are. No replacement's name is itself a
// key of the table, so a material already switched is not switched again.
void RoleTransparentRenderer::OnEnable() {
  for (const auto& m : _materials)
    if (m && m->shader())
      if (auto replacement = GetReplacementShader(m->shader()->name())) m->set_shader(std::move(replacement));
}

void RoleTransparentRenderer::OnDisable() {
  const int color = ShaderID::Get().Color;
  for (std::size_t i = 0; i < _materials.size(); ++i) {
    if (!_materials[i]) continue;
    // Shader and colour return to their values at creation, so anything SetColor, SetAlpha or
    // other code wrote to the main colour since then is dropped.
    _materials[i]->set_shader(_oldShaders[i]._shader);
    _materials[i]->SetColor(color, _oldShaders[i]._color);
  }
}

void RoleTransparentRenderer::SetColor(const torvo::Color& c) {
  const int color = ShaderID::Get().Color;
  for (const auto& m : _materials)
    if (m) m->SetColor(color, c);
}

void RoleTransparentRenderer::SetAlpha(float alpha) {
  const int color = ShaderID::Get().Color;
  for (const auto& m : _materials) {
    if (!m) continue;
    // Alpha is part of the colour property, so the colour is read, changed and written back to
    // keep red, green and blue.
    torvo::Color c = m->GetColor(color);
    c.a = alpha;
    m->SetColor(color, c);
  }
}

// --- RoleMaterialReplacement ---------------------------------------------------------------------

void RoleMaterialReplacement::OnCreate() {
  auto renderer = object()->GetComponent<torvo::Renderer>();
  if (!renderer) return;
  _renderer = renderer;
  // The list taken here is what both the swap and the revert work from; materials given to the
  // renderer later are not noticed.
  _oldMaterials = renderer->materials();
}

// Builds the new list from the original materials, not from those now shown, so swapping twice in
// a row replaces the first swap. A lost renderer or null material changes nothing.
void RoleMaterialReplacement::SetReplacementMaterial(const std::shared_ptr<torvo::Material>& replacementMaterial) {
  auto renderer = _renderer.Get();
  if (!renderer || torvo::IsNull(replacementMaterial)) return;
  const ShaderID& id = ShaderID::Get();
  _tempMaterials.clear();
  for (const auto& old : _oldMaterials) {
    // Other materials and empty slots keep their place, so the slot order stays that of the
    // original list. Past this check old is not null.
    if (!RoleVision::IsRoleMaterial(old.get())) {
      _tempMaterials.push_back(old);
      continue;
    }
    // Each slot gets its own copy, because the alpha texture and cutoff written below differ from
    // slot to slot.
    auto copy = std::make_shared<torvo::Material>(*replacementMaterial);
    if (old->HasProperty(id.AlphaTex)) copy->SetTexture(id.AlphaTex, old->GetTexture(id.AlphaTex));
    // The replacement's own cutoff never counts: an old value of 0.5 is carried over as 0.5, and a
    // material without the property gives 0.
    copy->SetFloat(id.Cutoff, old->HasProperty(id.Cutoff) ? old->GetFloat(id.Cutoff) : 0.0f);
    _tempMaterials.push_back(std::move(copy));
  }
  renderer->shared_materials = _tempMaterials;
}

void RoleMaterialReplacement::RevertMaterials() {
  // An empty list means there was nothing to save at creation, and the renderer is left alone.
  if (auto renderer = _renderer.Get(); renderer && !_oldMaterials.empty()) renderer->shared_materials = _oldMaterials;
  _tempMaterials.clear();
}

}  // namespace Vantrel
