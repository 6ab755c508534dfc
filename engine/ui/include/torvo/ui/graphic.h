#pragma once
// Graphics: the drawn parts of a UI tree. Each graphic turns its rectangle into vertices
// (PopulateMesh); mesh modifiers on the same object then change them (MeshModifier), and the
// render layer draws the result with main_texture(). Positions are in the graphic's own space
// (canvas units, pivot at the origin). Draw order is depth-first order under the canvas.

#include <cstdint>
#include <memory>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class Canvas;
class RectTransform;

struct UIVertex {
  Vec3 position{0.0f};
  Color color = Color::White();
  Vec2 uv0{0.0f};
  /// A second channel for effects (masking shaders); zero unless a modifier writes it.
  Vec2 uv1{0.0f};
};

/// The vertices and triangles of one graphic while it is being built.
class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int vertex_count() const { return static_cast<int>(vertices_.size()); }
  int index_count() const { return static_cast<int>(indices_.size()); }
  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  /// Indices into the vertices added so far.
  void AddTriangle(int a, int b, int c);
  /// Four vertices in order round the quad, as triangles (0, 1, 2) and (2, 3, 0).
  void AddQuad(const UIVertex& a, const UIVertex& b, const UIVertex& c, const UIVertex& d);
  /// Out-of-range indices read a default vertex and write nothing.
  UIVertex GetVertex(int i) const;
  void SetVertex(int i, const UIVertex& v);
  std::vector<UIVertex>& vertices() { return vertices_; }
  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

/// Implemented by components that change a graphic's vertices before drawing (outlines,
/// shadows, UV writers, link text). Called in component order while the component is active.
class MeshModifier {
 public:
  virtual ~MeshModifier() = default;
  virtual void ModifyMesh(VertexHelper& vh) = 0;
};

class Graphic : public Component {
 public:
  const char* type_name() const override { return "Graphic"; }
  void OnCreate() override;

  Color color() const { return color_; }
  void set_color(const Color& c);
  /// False hides the graphic from ray casts (it still draws).
  bool raycast_target = true;

  /// The rectangle transform on this object (added when the graphic is created).
  RectTransform& rect_transform() const;
  /// The nearest canvas above (on this object or a parent); null outside any canvas.
  Canvas* canvas() const;

  /// Fills `vh` with this graphic's own vertices; the default is its rectangle as one quad
  /// (bottom-left, top-left, top-right, bottom-right) in color().
  virtual void PopulateMesh(VertexHelper& vh);
  /// PopulateMesh followed by every active MeshModifier on the object.
  void BuildMesh(VertexHelper& vh);
  /// For a hit already inside the rectangle (point in the graphic's own space); true by default.
  virtual bool Raycast(Vec2 local_point) const;
  /// The texture to draw with; null means plain colour (or, for text, the render layer's atlas).
  virtual std::shared_ptr<Texture2D> main_texture() const { return nullptr; }

  /// Bumped whenever the vertices would change, so the render layer knows to rebuild.
  void SetVerticesDirty() { ++revision_; }
  std::uint64_t vertices_revision() const { return revision_; }

  /// Combined canvas-group alpha, for the render layer to multiply in.
  float inherited_alpha() const;
  /// The intersection of the rectangle masks above, in the root canvas's space; false when none.
  bool GetClipRect(Rect* out) const;
  /// True when masks above leave nothing of the rectangle visible.
  bool culled() const;

 protected:
  void AddRectQuad(VertexHelper& vh, const Rect& r, const Rect& uv, const Color& c) const;

 private:
  Color color_ = Color::White();
  std::uint64_t revision_ = 1;
};

enum class ImageType { kSimple, kFilled };
enum class FillMethod { kHorizontal, kVertical, kRadial90, kRadial180, kRadial360 };

/// A sprite (or a plain colour without one). Filled images cut the sprite by fill_amount.
/// fill_origin per method: kHorizontal 0 left, 1 right; kVertical 0 bottom, 1 top;
/// kRadial90 (the corner it turns about) 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right;
/// kRadial180 (the edge it turns about) 0 bottom, 1 left, 2 top, 3 right;
/// kRadial360 (where it starts) 0 bottom, 1 right, 2 top, 3 left. Out-of-range origins count as 0.
class Image final : public Graphic {
 public:
  const char* type_name() const override { return "Image"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> s);
  /// Shown instead of sprite() while set.
  const std::shared_ptr<Sprite>& override_sprite() const { return override_sprite_; }
  void set_override_sprite(std::shared_ptr<Sprite> s);
  /// override_sprite() or else sprite().
  const std::shared_ptr<Sprite>& active_sprite() const { return override_sprite_ ? override_sprite_ : sprite_; }

  ImageType type() const { return type_; }
  void set_type(ImageType t);
  FillMethod fill_method() const { return fill_method_; }
  void set_fill_method(FillMethod m);
  int fill_origin() const { return fill_origin_; }
  void set_fill_origin(int origin);
  /// 0..1 (clamped; NaN counts as 0).
  float fill_amount() const { return fill_amount_; }
  void set_fill_amount(float amount);
  bool fill_clockwise() const { return fill_clockwise_; }
  void set_fill_clockwise(bool cw);

  /// Sizes the rectangle to the sprite's pixels.
  void SetNativeSize();
  void PopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<Texture2D> main_texture() const override;

  /// The sprite's rectangle in its texture as (min u, min v, max u, max v); zero without sprite.
  static Vec4 OuterUV(const Sprite* sprite);

 private:
  void PopulateFilled(VertexHelper& vh, const Rect& r, const Rect& uv) const;

  std::shared_ptr<Sprite> sprite_;
  std::shared_ptr<Sprite> override_sprite_;
  ImageType type_ = ImageType::kSimple;
  FillMethod fill_method_ = FillMethod::kRadial360;
  int fill_origin_ = 0;
  float fill_amount_ = 1.0f;
  bool fill_clockwise_ = true;
};

/// A whole texture (or a part of it through uv_rect, in 0..1 texture coordinates).
class RawImage final : public Graphic {
 public:
  const char* type_name() const override { return "RawImage"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture2D> t);
  Rect uv_rect() const { return uv_rect_; }
  void set_uv_rect(const Rect& r);
  void PopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<Texture2D> main_texture() const override { return texture_; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect uv_rect_{0.0f, 0.0f, 1.0f, 1.0f};
};

/// Clips the graphics on its object and below it, and the ray casts that reach them, to its
/// rectangle.
class RectMask2D final : public Component {
 public:
  const char* type_name() const override { return "RectMask2D"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  void OnCreate() override;
  /// The mask's rectangle, axis-aligned, in the root canvas's space.
  Rect CanvasRect() const;
  /// Whether a point of the root canvas's space lies inside.
  bool ContainsCanvasPoint(Vec2 p) const;
};

}  // namespace torvo
