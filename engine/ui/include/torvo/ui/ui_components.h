#pragma once
// The UI toolkit's component descriptions.

namespace torvo {

/// Registers Canvas, RectTransform, Image, RawImage, Text, CanvasGroup, RectMask2D, Slider and
/// EventSystem under those names in the ComponentRegistry, each with its one description (the
/// fields scene documents, copies and scripts see; written in src/register_ui_components.cpp,
/// enumerations as their int values in declaration order). Scripts find them as Native.Torvo.<name>.
/// Idempotent; main thread, before the first template is instantiated.
void RegisterUiComponents();

}  // namespace torvo
