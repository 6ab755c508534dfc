#pragma once
// Rectangle transforms: the 2D layout of a UI element, a component beside the object's
// Transform. The element's rectangle follows from the parent's rectangle through the anchors
// (fractions of the parent's rectangle), the size delta (added to the anchored span) and the
// pivot (the rectangle's origin, as a fraction of its size). The anchored position is the pivot's
// offset from the anchor reference point; it is kept in step with Transform::local_position (x, y),
// in both directions: a write here moves the Transform, and a move of the Transform (a tween, a
// copy placed by hand) is read back the next time the rectangle transform is asked.

#include <array>
#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class RectTransform final : public Component {
 public:
  enum class Axis { kHorizontal, kVertical };

  const char* type_name() const override { return "RectTransform"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  void OnCreate() override;

  /// The rectangle transform of `object`, or null.
  static std::shared_ptr<RectTransform> Of(const SceneObject& object);
  /// The one on `object`, added when there is none.
  static std::shared_ptr<RectTransform> Ensure(SceneObject& object);

  Vec2 anchor_min() const { return anchor_min_; }
  Vec2 anchor_max() const { return anchor_max_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 size_delta() const { return size_delta_; }
  /// Reads back a Transform move made since the last write.
  Vec2 anchored_position();
  void set_anchor_min(Vec2 v);
  void set_anchor_max(Vec2 v);
  /// Keeps the anchored position, so the rectangle moves around the new pivot.
  void set_pivot(Vec2 v);
  void set_size_delta(Vec2 v);
  void set_anchored_position(Vec2 v);
  /// Makes the rectangle `size` long on `axis` under the current anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);

  /// The rectangle in the object's own space (the pivot at the origin), in canvas units.
  Rect rect() const;
  /// World-space corners: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec3, 4> GetWorldCorners() const;
  /// Whether a point in the object's own space lies in rect() (edges included).
  bool ContainsLocal(Vec2 local) const;
  /// A screen pixel (origin bottom-left) in the object's own space, through its canvas; false
  /// (and `local` untouched) outside any canvas.
  bool ScreenPointToLocalPoint(Vec2 screen, Vec2* local) const;

  /// Re-applies the anchors after the parent's rectangle changed, here and below.
  void ApplyTree();

 private:
  /// The parent's rectangle (its own space); false when the parent has no rectangle transform.
  bool ParentRect(Rect* out) const;
  Vec2 ReferencePoint() const;
  void ReadBack();
  void Apply();

  Vec2 anchor_min_{0.5f, 0.5f};
  Vec2 anchor_max_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 size_delta_{100.0f, 100.0f};
  Vec2 anchored_{0.0f, 0.0f};
  Vec2 last_written_{0.0f, 0.0f};  // the Transform's x, y as we last wrote or read them
};

}  // namespace torvo
