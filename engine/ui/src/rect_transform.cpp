/*
 * Works out a UI rectangle from its parent's rectangle, its anchors, pivot and size delta, and
 * keeps the Transform's local x and y in step with it. Sizes are computed on demand by walking up
 * the parents, while positions are pushed down the tree by ApplyTree. The Transform may also be
 * moved directly, so last_written_ remembers the x and y last seen there; a difference makes
 * ReadBack derive a new anchored position. Setters read back, change their field, then apply.
 */
#include "torvo/ui/rect_transform.h"

#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/ui/canvas.h"
#include "ui_space.h"

namespace torvo {

std::shared_ptr<RectTransform> RectTransform::Of(const SceneObject& object) {
  return object.GetComponent<RectTransform>();
}

std::shared_ptr<RectTransform> RectTransform::Ensure(SceneObject& object) {
  if (auto rt = Of(object)) return rt;
  return object.AddComponent<RectTransform>();
}

void RectTransform::OnCreate() {
  // A new rectangle adopts where the Transform already is.
  Vec3 local = transform().local_position();
  last_written_ = {local.x, local.y};
  anchored_ = last_written_ - ReferencePoint();
}

// On false, *out is left alone and callers fall back to the size delta alone or to an origin
// reference point.
bool RectTransform::ParentRect(Rect* out) const {
  if (!object() || !object()->parent()) return false;
  auto parent = Of(*object()->parent());
  if (!parent) return false;
  *out = parent->rect();
  return true;
}

Rect RectTransform::rect() const {
  Vec2 size = size_delta_;
  Rect parent;
  // A parent 200 wide, anchors 0.25 and 0.75 and a delta of -20 give 200 * 0.5 - 20 = 80.
  if (ParentRect(&parent)) size += Vec2(parent.width, parent.height) * (anchor_max_ - anchor_min_);
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vec2 RectTransform::ReferencePoint() const {
  Rect parent;
  if (!ParentRect(&parent)) return {0.0f, 0.0f};
  Vec2 anchor = anchor_min_ + (anchor_max_ - anchor_min_) * pivot_;
  return {parent.x + parent.width * anchor.x, parent.y + parent.height * anchor.y};
}

void RectTransform::ReadBack() {
  if (!object()) return;
  Vec3 local = transform().local_position();
  Vec2 now{local.x, local.y};
  if (now != last_written_) {
    anchored_ = now - ReferencePoint();
    last_written_ = now;
  }
}

void RectTransform::Apply() {
  if (!object()) return;
  Vec2 p = ReferencePoint() + anchored_;
  Vec3 local = transform().local_position();
  // Keeps z, which the layout does not own, and skips the write when nothing moved.
  if (local.x != p.x || local.y != p.y) transform().set_local_position({p.x, p.y, local.z});
  last_written_ = p;
}

void RectTransform::ApplyTree() {
  if (!object()) return;
  ReadBack();
  Apply();
  for (const auto& child : object()->children())
    if (auto rt = Of(*child)) rt->ApplyTree();
}

Vec2 RectTransform::anchored_position() {
  ReadBack();
  return anchored_;
}

void RectTransform::set_anchor_min(Vec2 v) {
  ReadBack();
  anchor_min_ = v;
  ApplyTree();
}

void RectTransform::set_anchor_max(Vec2 v) {
  ReadBack();
  anchor_max_ = v;
  ApplyTree();
}

void RectTransform::set_pivot(Vec2 v) {
  ReadBack();
  pivot_ = v;
  ApplyTree();
}

void RectTransform::set_size_delta(Vec2 v) {
  ReadBack();
  size_delta_ = v;
  ApplyTree();
}

void RectTransform::set_anchored_position(Vec2 v) {
  // Without this, ApplyTree would find an earlier outside move still pending and overwrite v with
  // it.
  ReadBack();
  anchored_ = v;
  ApplyTree();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = axis == Axis::kHorizontal ? 0 : 1;
  Rect parent;
  float span = 0.0f;
  if (ParentRect(&parent)) span = (i == 0 ? parent.width : parent.height) * (anchor_max_[i] - anchor_min_[i]);
  Vec2 sd = size_delta_;
  // With a parent 200 wide and anchors 0 to 1, a wanted size of 150 stores a delta of -50.
  sd[i] = size - span;
  set_size_delta(sd);
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() const {
  Rect r = rect();
  const Transform& t = object()->transform();
  return {t.TransformPoint({r.x, r.y, 0.0f}), t.TransformPoint({r.x, r.yMax(), 0.0f}),
          t.TransformPoint({r.xMax(), r.yMax(), 0.0f}), t.TransformPoint({r.xMax(), r.y, 0.0f})};
}

bool RectTransform::ContainsLocal(Vec2 p) const {
  Rect r = rect();
  return p.x >= r.x && p.x <= r.xMax() && p.y >= r.y && p.y <= r.yMax();
}

bool RectTransform::ScreenPointToLocalPoint(Vec2 screen, Vec2* local) const {
  if (!object()) return false;
  auto canvas = object()->GetComponentInParent<Canvas>();
  if (!canvas) return false;
  *local = ui_space::FromCanvas(object()->transform(), canvas->ScreenToCanvas(screen));
  return true;
}

}  // namespace torvo
