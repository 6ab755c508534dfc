#pragma once
// Pointer input from a device's window: the mouse (left button, motion, wheel) and touches,
// in pixels of the device's screen target with the origin bottom-left, ready for
// EventSystem::Feed. Main thread (the device's), like PumpWindowEvents which reads them.

#include <vector>

#include "torvo/core/pointer_input.h"

namespace torvo {

class Device;

/// The pointer events PumpWindowEvents read since the last call, oldest first; the caller owns
/// them. Always empty for devices without a window.
std::vector<PointerInput> TakeWindowPointerInput(Device& device);

}  // namespace torvo
