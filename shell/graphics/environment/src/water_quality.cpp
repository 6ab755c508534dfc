/*
 * Carries the water quality level to every registered water object. The objects are kept as
 * handles in WaterState; a level change arrives through the water_level_changed link in
 * ApplyToAll, which sets each object's mode and refreshes its keywords. An object that registers
 * later gets the current level at once.
 */
#include "graphics/environment/water_quality.h"

#include <algorithm>

#include "graphics/environment/water.h"
#include "graphics/quality/quality_links.h"
#include "launch/shell_services.h"
#include "water_state.h"

namespace Vantrel::Water {
namespace {

void Apply(Water& water, WaterQuality::Quality level) {
  switch (level) {
    case WaterQuality::Quality::Low: water.m_WaterMode = WaterMode::Low; break;
    case WaterQuality::Quality::High: water.m_WaterMode = WaterMode::High; break;
    default: return;  // only the two levels act
  }
  water.UpdateKeywords();
}

void ApplyToAll() {
  const auto level = WaterQuality::QualityLevel();
  for (const auto& water : WaterQuality::Registered()) Apply(*water, level);
}

}  // namespace

detail::WaterState& detail::WaterState::Get() { return ShellServices::Current().Get<WaterState>(); }

// Forwards to the class of the same name in the outer namespace, which holds the level.
WaterQuality::Quality WaterQuality::QualityLevel() { return Vantrel::WaterQuality::QualityLevel(); }

void WaterQuality::SetQualityLevel(Quality level) {
  auto& links = QualityLinks::Get();
  // Linked before the level is set, so that this very change already reaches the objects. A link
  // that is already there is kept.
  if (!links.water_level_changed) links.water_level_changed = ApplyToAll;
  Vantrel::WaterQuality::SetQualityLevel(level);
}

void WaterQuality::RegisterWaterObject(const std::shared_ptr<Water>& water) {
  if (torvo::IsNull(water)) return;
  // The quality tiers reach the registered objects through this link.
  auto& links = QualityLinks::Get();
  if (!links.water_level_changed) links.water_level_changed = ApplyToAll;
  auto& list = detail::WaterState::Get().waterObjects;
  // A repeated registration changes nothing, so no object is listed twice.
  if (std::any_of(list.begin(), list.end(), [&](const auto& h) { return h.Is(water.get()); })) return;
  Apply(*water, QualityLevel());
  list.push_back(water);
}

void WaterQuality::UnregisterWaterObject(const Water* water) {
  // At the end of the process the shell's state may be gone already: nothing to leave then.
  ShellServices* live = ShellServices::Live();
  auto* state = live ? live->Find<detail::WaterState>() : nullptr;
  if (!state) return;
  // Handles whose object is already gone are swept out along with the one asked for.
  std::erase_if(state->waterObjects, [&](const auto& h) { return h.Is(water) || !h; });
}

// Returns a copy with owning pointers, so the objects stay alive and the list may change while a
// caller walks the result.
std::vector<std::shared_ptr<Water>> WaterQuality::Registered() {
  std::vector<std::shared_ptr<Water>> out;
  for (const auto& h : detail::WaterState::Get().waterObjects)
    if (auto w = h.Get()) out.push_back(std::move(w));
  return out;
}

}  // namespace Vantrel::Water
