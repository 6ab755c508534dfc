/*
 * Builds the vertices and triangle indices of UI elements and works out how masks clip them.
 * BuildMesh lets PopulateMesh fill a VertexHelper, then hands the result to the enabled
 * MeshModifier components of the same object. The setters here build nothing themselves; they call
 * SetVerticesDirty. For clipping, RectMask2D gives its rectangle in canvas space, GetClipRect
 * intersects those found up the parent chain, and culled compares the outcome with the graphic's
 * own bounds.
 */
#include "torvo/ui/graphic.h"

#include "torvo/core/scene_object.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/rect_transform.h"
#include "ui_space.h"

namespace torvo {

// --- VertexHelper ---------------------------------------------------------------------------

void VertexHelper::AddTriangle(int a, int b, int c) {
  indices_.push_back(a);
  indices_.push_back(b);
  indices_.push_back(c);
}

// `base` is read before the insert, so the indices point at the new corners. In an empty helper
// the triangles are 0, 1, 2 and 2, 3, 0, sharing the a-c diagonal; the corners must therefore be
// given in order around the outline.
void VertexHelper::AddQuad(const UIVertex& a, const UIVertex& b, const UIVertex& c, const UIVertex& d) {
  int base = vertex_count();
  vertices_.insert(vertices_.end(), {a, b, c, d});
  AddTriangle(base, base + 1, base + 2);
  AddTriangle(base + 2, base + 3, base);
}

// A bad index reads as a default vertex, and SetVertex ignores one.
UIVertex VertexHelper::GetVertex(int i) const {
  return i >= 0 && i < vertex_count() ? vertices_[static_cast<std::size_t>(i)] : UIVertex{};
}

void VertexHelper::SetVertex(int i, const UIVertex& v) {
  if (i >= 0 && i < vertex_count()) vertices_[static_cast<std::size_t>(i)] = v;
}

// --- Graphic --------------------------------------------------------------------------------

void Graphic::OnCreate() { RectTransform::Ensure(*object()); }

// An unchanged colour returns early and causes no rebuild.
void Graphic::set_color(const Color& c) {
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

RectTransform& Graphic::rect_transform() const {
  // Graphics always carry one (OnCreate adds it); a copy made inactive gets it on activation.
  return *RectTransform::Ensure(*object());
}

Canvas* Graphic::canvas() const {
  return object() ? object()->GetComponentInParent<Canvas>().get() : nullptr;
}

// Corners run from (x, y) through (x, yMax) and (xMax, yMax) to (xMax, y), each with the matching
// corner of `uv`.
void Graphic::AddRectQuad(VertexHelper& vh, const Rect& r, const Rect& uv, const Color& c) const {
  auto v = [&](float x, float y, float u, float w) { return UIVertex{{x, y, 0.0f}, c, {u, w}, {0.0f, 0.0f}}; };
  vh.AddQuad(v(r.x, r.y, uv.x, uv.y), v(r.x, r.yMax(), uv.x, uv.yMax()),
             v(r.xMax(), r.yMax(), uv.xMax(), uv.yMax()), v(r.xMax(), r.y, uv.xMax(), uv.y));
}

void Graphic::PopulateMesh(VertexHelper& vh) {
  vh.Clear();
  AddRectQuad(vh, rect_transform().rect(), {0.0f, 0.0f, 1.0f, 1.0f}, color_);
}

// Modifiers run in component order, each on the mesh the previous one left.
void Graphic::BuildMesh(VertexHelper& vh) {
  vh.Clear();
  PopulateMesh(vh);
  auto components = object()->components();  // a modifier may add or remove components
  for (const auto& c : components)
    if (auto* m = dynamic_cast<MeshModifier*>(c.get()); m && c->is_active_and_enabled()) m->ModifyMesh(vh);
}

bool Graphic::Raycast(Vec2 /*local_point*/) const { return true; }

float Graphic::inherited_alpha() const { return object() ? CanvasGroup::AlphaOf(*object()) : 1.0f; }

// The walk starts at the object itself, so its own mask counts too. Nested masks narrow the
// result: spans of 0 to 100 and 50 to 200 leave 50 to 100. With no enabled mask it returns false
// and leaves *out untouched.
bool Graphic::GetClipRect(Rect* out) const {
  bool any = false;
  Rect clip;
  for (const SceneObject* o = object(); o; o = o->parent()) {
    for (const auto& m : o->GetComponents<RectMask2D>()) {
      if (!m->is_active_and_enabled()) continue;
      Rect r = m->CanvasRect();
      clip = any ? ui_space::Intersect(clip, r) : r;
      any = true;
    }
  }
  if (any && out) *out = clip;
  return any;
}

// Without a mask nothing is culled. An overlap with no width or no height counts as outside.
bool Graphic::culled() const {
  Rect clip;
  if (!GetClipRect(&clip)) return false;
  Rect mine = ui_space::CanvasBounds(transform(), rect_transform().rect());
  Rect both = ui_space::Intersect(clip, mine);
  return both.width <= 0.0f || both.height <= 0.0f;
}

// --- RawImage -------------------------------------------------------------------------------

void RawImage::set_texture(std::shared_ptr<Texture2D> t) {
  texture_ = std::move(t);
  SetVerticesDirty();
}

void RawImage::set_uv_rect(const Rect& r) {
  uv_rect_ = r;
  SetVerticesDirty();
}

void RawImage::PopulateMesh(VertexHelper& vh) {
  vh.Clear();
  AddRectQuad(vh, rect_transform().rect(), uv_rect_, color());
}

// --- RectMask2D -----------------------------------------------------------------------------

void RectMask2D::OnCreate() { RectTransform::Ensure(*object()); }

// Without a RectTransform the bounds come from an empty rectangle, while ContainsCanvasPoint
// answers false.
Rect RectMask2D::CanvasRect() const {
  auto rt = RectTransform::Of(*object());
  return ui_space::CanvasBounds(transform(), rt ? rt->rect() : Rect{});
}

// Brings the point into the mask's local space, so the test is against the rectangle itself and
// not its canvas bounds.
bool RectMask2D::ContainsCanvasPoint(Vec2 p) const {
  auto rt = RectTransform::Of(*object());
  return rt && rt->ContainsLocal(ui_space::FromCanvas(transform(), p));
}

}  // namespace torvo
