#pragma once
// Conversions between an element's own space and its root canvas's space, which is where ray
// casts and clip rectangles are worked out (so that overlay and camera canvases behave alike).

#include "torvo/core/math.h"
#include "torvo/core/transform.h"

namespace torvo::ui_space {

/// The root canvas's transform above `t` (or t's root when there is no canvas).
const Transform& CanvasRoot(const Transform& t);
Vec2 ToCanvas(const Transform& element, Vec2 local);
Vec2 FromCanvas(const Transform& element, Vec2 canvas_point);
/// The bounds of an element's rectangle in its root canvas's space.
Rect CanvasBounds(const Transform& element, const Rect& local_rect);
/// The overlap of two rectangles; zero size when they do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

}  // namespace torvo::ui_space
