/*
 * Keeps shaders by name in the shared QualityState and falls back to the engine's own lookup for
 * names it lacks. Adding a bundle stores its shaders and also remembers the bundle, which
 * FindAsset searches before Resources.
 */
#include "graphics/quality/shader_cache.h"

#include "launch/l.h"
#include "quality_state.h"
#include "torvo/assets/resources.h"

namespace Vantrel {

using detail::QualityState;

void ShaderCache::Add(const std::shared_ptr<torvo::AssetBundle>& assetbundle) {
  if (torvo::IsNull(assetbundle)) return;
  // Entries that are no shader, or do not decode, are no shader to keep; the rest are.
  for (const auto& asset : assetbundle->LoadAllAssets().assets)
    if (auto shader = std::dynamic_pointer_cast<torvo::Shader>(asset)) Add(shader);
  // Only the latest bundle is remembered for FindAsset, while shaders from earlier bundles stay in
  // the map.
  QualityState::Get().shader_bundle = assetbundle;
}

void ShaderCache::Add(std::span<const std::shared_ptr<torvo::Shader>> shaders) {
  for (const auto& shader : shaders) Add(shader);
}

void ShaderCache::Add(const std::shared_ptr<torvo::Shader>& shader) {
  if (torvo::IsNull(shader)) return;
  auto& state = QualityState::Get();
  state.shaders.insert_or_assign(shader->name(), shader);
  // A name that missed before may resolve now, so the misses are forgotten and a later failure is
  // logged again.
  state.missed_shaders.clear();
}

std::shared_ptr<torvo::Shader> ShaderCache::Find(std::string_view name) {
  auto& state = QualityState::Get();
  if (auto it = state.shaders.find(name); it != state.shaders.end() && !torvo::IsNull(it->second)) return it->second;
  auto shader = torvo::Shader::Find(name);
  // emplace reports true only for a name not yet in the set, so a shader asked for repeatedly logs
  // one error until the next Add or Clear.
  if (!shader && state.missed_shaders.emplace(name).second) L::LogError("Can't find shader: " + std::string(name));
  return shader;
}

// Leaves shader_bundle in place, so FindAsset goes on searching it.
void ShaderCache::Clear() {
  auto& state = QualityState::Get();
  state.shaders.clear();
  state.missed_shaders.clear();
}

std::shared_ptr<torvo::Asset> ShaderCache::FindAsset(std::string_view name, torvo::AssetType type) {
  const auto& bundle = QualityState::Get().shader_bundle;
  if (!torvo::IsNull(bundle) && !bundle->unloaded()) {
    const auto slash = name.rfind('/');
    // The bundle is asked for the last path segment only, "a/b/c" becoming "c"; the Resources
    // fallback gets the full name.
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (auto asset = bundle->LoadAsset(leaf, type)) return *asset;
  }
  return torvo::Resources::Shared().Load(name, type);
}

}  // namespace Vantrel
