#pragma once
// The button classes of shell/ui under Native.Pellwyn.UI for the scripts (part of BindShell).
#include "torvo/lua/lua.h"

namespace Pellwyn::UI {
/// Binds PellButton (settings, its three events), UIButtonScale and PellwynTools.
void BindUi(torvo::lua::State& state);
}  // namespace Pellwyn::UI
