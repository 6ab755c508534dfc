#pragma once
// The engine layer's types that BindCore leaves out, for the scripts (part of BindShell): the
// render classes (torvo/render/render_binding.h), every engine component type, and the pointer
// state as Native.Torvo.Input (mousePosition, GetMouseButton, GetPointer), read from the current
// event system.
#include "torvo/lua/lua.h"

/// Registers the engine's render and UI components (their fields become properties when BindShell
/// binds the described components) and binds the classes above.
void BindEngine(torvo::lua::State& state);
