/*
 * Keeps one GraphicsManager component on the TotalManager object, where it runs the linked radial
 * blur on each update. The role position and the swimming flag live in QualityState rather than in
 * the component, so they work without an instance.
 */
#include "graphics/quality/graphics_manager.h"

#include "graphics/quality/quality_links.h"
#include "quality_state.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/shader_globals.h"

using Vantrel::detail::QualityState;

std::shared_ptr<GraphicsManager> GraphicsManager::Instance() { return QualityState::Get().graphics_manager.Get(); }

void GraphicsManager::Init() {
  auto& state = QualityState::Get();
  // Does nothing while an instance is registered or no world exists; a call that finds no
  // TotalManager leaves the state empty, so a later one can try again.
  if (state.graphics_manager || !torvo::World::HasCurrent()) return;
  auto host = torvo::World::Current().FindObject("TotalManager");
  if (torvo::IsNull(host)) return;
  state.graphics_manager = host->AddComponent<GraphicsManager>();
}

torvo::Vec3 GraphicsManager::RolePosition() { return QualityState::Get().role_position; }

void GraphicsManager::SetRolePosition(const torvo::Vec3& position) {
  QualityState::Get().role_position = position;
  torvo::ShaderGlobals::SetVector("_WavePos", torvo::Vec4(position.x, position.y, position.z, 0.0f));
}

bool GraphicsManager::IsSwimming() { return QualityState::Get().is_swimming; }
void GraphicsManager::SetIsSwimming(bool swimming) { QualityState::Get().is_swimming = swimming; }

void GraphicsManager::OnUpdate() {
  if (const auto& blur = Vantrel::QualityLinks::Get().handle_radial_blur) blur();
}
