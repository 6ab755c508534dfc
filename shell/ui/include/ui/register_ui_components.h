#pragma once
// Makes the UI toolkit's components and the game's buttons creatable from template documents.

namespace Pellwyn::UI {

/// Registers Canvas, RectTransform, Image, RawImage, Text, CanvasGroup, RectMask2D, Slider,
/// EventSystem and PellButton (under those names) with their serialised fields in
/// torvo::ComponentRegistry. Idempotent; main thread, before the first template is instantiated.
///
/// Field names (enumerations as their int values, in declaration order):
///   RectTransform  anchorMin anchorMax pivot sizeDelta anchoredPosition (vec2)
///   Image          color raycastTarget sprite type fillMethod fillOrigin fillAmount fillClockwise
///   RawImage       color raycastTarget texture uvRect (vec4: x, y, width, height)
///   Text           color raycastTarget text fontSize lineSpacing alignment supportRichText
///                  horizontalOverflow verticalOverflow resizeTextForBestFit
///   Canvas         renderMode planeDistance sortingOrder overrideSorting scaleMode
///                  constantScaleFactor referenceResolution matchWidthOrHeight
///   CanvasGroup    alpha interactable blocksRaycasts ignoreParentGroups
///   Slider         minValue maxValue value direction interactable fillRect
///   EventSystem    pixelDragThreshold
///   PellButton     isActive _tweenTarget _showPressed _pressed _pressedDuration _showDiverge
///                  _diverge _divergeDuration _clickDelay
void RegisterUiComponents();

}  // namespace Pellwyn::UI
