/*
 * Converts points and rectangles between an element's own space and that of the outermost canvas
 * above it. Both directions pass through world space, using the transform that CanvasRoot picks.
 * Elements under one root canvas thus share a space in which their rectangles can be intersected.
 */
#include "ui_space.h"

#include <algorithm>

#include "torvo/core/scene_object.h"
#include "torvo/ui/canvas.h"

namespace torvo::ui_space {

const Transform& CanvasRoot(const Transform& t) {
  const Transform* root = nullptr;
  // Climbs to the top without stopping, so an outer canvas replaces a nested one.
  for (const SceneObject* o = &t.object(); o; o = o->parent())
    if (o->GetComponent<Canvas>()) root = &o->transform();
  return root ? *root : t;
}

Vec2 ToCanvas(const Transform& element, Vec2 local) {
  const Transform& root = CanvasRoot(element);
  Vec3 w = element.TransformPoint({local.x, local.y, 0.0f});
  Vec3 c = root.InverseTransformPoint(w);
  return {c.x, c.y};
}

Vec2 FromCanvas(const Transform& element, Vec2 p) {
  const Transform& root = CanvasRoot(element);
  Vec3 w = root.TransformPoint({p.x, p.y, 0.0f});
  Vec3 l = element.InverseTransformPoint(w);
  return {l.x, l.y};
}

Rect CanvasBounds(const Transform& element, const Rect& r) {
  Vec2 pts[4] = {ToCanvas(element, {r.x, r.y}), ToCanvas(element, {r.x, r.yMax()}),
                 ToCanvas(element, {r.xMax(), r.yMax()}), ToCanvas(element, {r.xMax(), r.y})};
  // Takes all four corners because a rotated element's extremes may lie at any of them.
  Vec2 lo = pts[0], hi = pts[0];
  for (const auto& p : pts) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rectangles that merely touch count as apart.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0.0f, 0.0f};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace torvo::ui_space
