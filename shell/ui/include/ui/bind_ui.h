#pragma once
// The button classes under Native.Pellwyn.UI for the scripts.
#include "torvo/lua/lua.h"

namespace Pellwyn::UI {
/// Binds PellButton (settings, its three events), UIButtonScale and PellwynTools.
void BindUi(torvo::lua::State& state);
}  // namespace Pellwyn::UI
