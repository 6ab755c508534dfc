/*
 * Shows or hides the combined grass below its object by the vegetation quality level. OnCreate
 * publishes the object as the shared instance and hooks ApplyToInstance into QualityLinks, which
 * is how later level changes arrive. OnStart prepares the grass, by optimizing it in the editor
 * and by binding lightmaps elsewhere, and then applies the current level.
 */
#include "graphics/environment/vegetation_setup.h"

#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/grass_markers.h"
#include "graphics/quality/quality_links.h"
#include "launch/shell_services.h"
#include "torvo/core/handle.h"
#include "torvo/core/world.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/renderer.h"

namespace Vantrel {
namespace detail {

/// The vegetation part's process-wide state (an entry of ShellServices).
struct VegetationState {
  torvo::Handle<VegetationSetup> instance;
};

}  // namespace detail

namespace {

void ApplyToInstance() {
  if (auto setup = VegetationSetup::Instance()) setup->ApplyQualityLevel(VegetationQuality::QualityLevel());
}

}  // namespace

std::shared_ptr<VegetationSetup> VegetationSetup::Instance() {
  ShellServices* live = ShellServices::Live();
  auto* state = live ? live->Find<detail::VegetationState>() : nullptr;
  return state ? state->instance.Get() : nullptr;
}

// Low hides the meshes and High shows them; another value leaves them as they are.
void VegetationSetup::ApplyQualityLevel(VegetationQuality::Quality level) {
  bool active = false;
  switch (level) {
    case VegetationQuality::Quality::Low: active = false; break;
    case VegetationQuality::Quality::High: active = true; break;
    default: return;
  }
  // The argument true includes inactive children; without it, grass hidden at Low could not be
  // found again for High.
  for (const auto& combined : object()->GetComponentsInChildren<CombinedGrassMesh>(true))
    if (combined->object()) combined->object()->SetActive(active);
}

void VegetationSetup::OnCreate() {
  // The setup created last is the one that Instance returns.
  ShellServices::Current().Get<detail::VegetationState>().instance = torvo::SharedFrom(this);
  QualityLinks::Get().vegetation_level_changed = ApplyToInstance;
  for (const auto& info : object()->GetComponentsInChildren<DetailInfo>(true))
    if (info->object()) info->object()->set_static(false);
}

void VegetationSetup::OnStart() {
  if (world().application().platform() == torvo::Platform::kEditor) {
    // The single detail objects are destroyed only when the optimizer reports success; otherwise
    // they stay as the grass.
    if (GraphicsOptimizer::OptimizeGrass(torvo::SharedFrom(object())))
      for (const auto& info : object()->GetComponentsInChildren<DetailInfo>(true))
        if (info->object()) world().Destroy(torvo::SharedFrom(info->object()));
  } else {
    const auto& lightmaps = torvo::LightmapSettings::Get().lightmaps;
    for (const auto& combined : object()->GetComponentsInChildren<CombinedGrassMesh>(true)) {
      const int index = combined->lightmapIndex;
      // With two lightmaps only the indices 0 and 1 pass; -1 or 2 skips the mesh.
      if (index < 0 || index >= static_cast<int>(lightmaps.size())) continue;
      auto renderer = combined->object()->GetComponent<torvo::MeshRenderer>();
      if (renderer && !torvo::IsNull(renderer->shared_material()))
        renderer->shared_material()->SetTexture("_LightMap", lightmaps[static_cast<std::size_t>(index)].color);
    }
  }
  ApplyQualityLevel(VegetationQuality::QualityLevel());
}

}  // namespace Vantrel
