#pragma once
// Makes the quality part's components creatable from scene documents and templates, copyable,
// and reachable from scripts (Native.Vantrel.<name>, or Native.<name> for those without a
// namespace).

namespace Vantrel {
/// Registers DisableBasedOnGraphicsQuality, Benchmark, GraphicsManager, MainLight and
/// TemplateLightmapData, each with its one description in torvo::ComponentRegistry. Idempotent;
/// main thread, before the first document is read and before the Lua state is made.
void RegisterQualityComponents();
}  // namespace Vantrel
