#pragma once
// Makes the UI toolkit's components and the game's buttons creatable from template documents,
// copyable, and reachable from scripts.

namespace Pellwyn::UI {

/// Registers the UI toolkit's components (torvo::RegisterUiComponents) and PellButton and
/// UIButtonScale, each with its one description in torvo::ComponentRegistry (written in
/// src/register_ui_components.cpp; scripts find them as Native.Pellwyn.UI.<name>). Idempotent;
/// main thread, before the first template is instantiated and before the Lua state is made.
void RegisterUiComponents();

}  // namespace Pellwyn::UI
