/*
 * Builds the mesh of an Image from its rectangle and the part of the texture its sprite covers.
 * PopulateMesh emits one quad, unless the type is kFilled with an amount below 1, when
 * PopulateFilled takes over. That method crops the quad for straight fills and builds a triangle
 * fan for radial ones, using the angle helpers at the top. Setters that change the look mark the
 * vertices dirty, and the mesh is made when PopulateMesh next runs.
 */
#include <algorithm>
#include <cmath>

#include "torvo/core/scene_object.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"

namespace torvo {
namespace {

// Distance along `dir` from `c` (inside or on the edge of `r`) to where the ray leaves `r`.
float ExitDistance(const Rect& r, Vec2 c, Vec2 dir) {
  // Each axis the ray moves along gives the distance to the edge it heads for, and the nearest one
  // wins. In a 100 by 50 rectangle, a ray from the centre at 45 degrees meets x after 70.7 and y
  // after 35.4, so it leaves at 35.4. kTiny avoids dividing by almost zero.
  float t = std::numeric_limits<float>::infinity();
  constexpr float kTiny = 1e-6f;
  if (dir.x > kTiny) t = std::min(t, (r.xMax() - c.x) / dir.x);
  if (dir.x < -kTiny) t = std::min(t, (r.x - c.x) / dir.x);
  if (dir.y > kTiny) t = std::min(t, (r.yMax() - c.y) / dir.y);
  if (dir.y < -kTiny) t = std::min(t, (r.y - c.y) / dir.y);
  // Rounding can put `c` just past an edge; the clamp stops the ray from going backwards.
  return std::isfinite(t) ? std::max(t, 0.0f) : 0.0f;
}

Vec2 Boundary(const Rect& r, Vec2 c, float degrees) {
  Vec2 dir{std::cos(degrees * kDeg2Rad), std::sin(degrees * kDeg2Rad)};
  return c + dir * ExitDistance(r, c, dir);
}

// fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

}  // namespace

// Returns the low corner in x, y and the high corner in z, w, as fractions of the texture. A 64 by
// 64 sprite at (64, 0) in a 256 by 128 texture gives (0.25, 0, 0.5, 0.5). The size check also
// prevents division by zero.
Vec4 Image::OuterUV(const Sprite* sprite) {
  if (!sprite || !sprite->texture() || sprite->texture()->width() <= 0 || sprite->texture()->height() <= 0)
    return Vec4(0.0f);
  const Rect& r = sprite->rect();
  float w = static_cast<float>(sprite->texture()->width()), h = static_cast<float>(sprite->texture()->height());
  return {r.x / w, r.y / h, r.xMax() / w, r.yMax() / h};
}

void Image::set_sprite(std::shared_ptr<Sprite> s) {
  sprite_ = std::move(s);
  SetVerticesDirty();
}
void Image::set_override_sprite(std::shared_ptr<Sprite> s) {
  override_sprite_ = std::move(s);
  SetVerticesDirty();
}
void Image::set_type(ImageType t) {
  type_ = t;
  SetVerticesDirty();
}
void Image::set_fill_method(FillMethod m) {
  fill_method_ = m;
  SetVerticesDirty();
}
void Image::set_fill_origin(int origin) {
  fill_origin_ = origin;
  SetVerticesDirty();
}
void Image::set_fill_amount(float amount) {
  // NaN is turned into 0 first; it compares unequal even to itself, so the test below could not
  // catch a repeat.
  float a = std::isnan(amount) ? 0.0f : Clamp01(amount);
  if (a == fill_amount_) return;
  fill_amount_ = a;
  SetVerticesDirty();
}
void Image::set_fill_clockwise(bool cw) {
  fill_clockwise_ = cw;
  SetVerticesDirty();
}

std::shared_ptr<Texture2D> Image::main_texture() const {
  const auto& s = active_sprite();
  return s ? s->texture() : nullptr;
}

// Both anchors are brought to one point before the sprite's size is set as the size delta. Without
// a sprite nothing changes.
void Image::SetNativeSize() {
  const auto& s = active_sprite();
  if (!s) return;
  auto& rt = rect_transform();
  rt.set_anchor_max(rt.anchor_min());
  rt.set_size_delta({s->rect().width, s->rect().height});
}

void Image::PopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = rect_transform().rect();
  // No sprite means the full 0 to 1 range, whereas a sprite without a usable texture gives all
  // zeros.
  Vec4 o = active_sprite() ? OuterUV(active_sprite().get()) : Vec4(0.0f, 0.0f, 1.0f, 1.0f);
  Rect uv{o.x, o.y, o.z - o.x, o.w - o.y};
  if (type_ == ImageType::kFilled && fill_amount_ < 1.0f) {
    PopulateFilled(vh, r, uv);
    return;
  }
  AddRectQuad(vh, r, uv, color());
}

void Image::PopulateFilled(VertexHelper& vh, const Rect& r, const Rect& uv) const {
  if (fill_amount_ <= 0.0f) return;
  const float a = fill_amount_;
  // An origin outside 0 to 3 counts as 0. Straight fills test for 1 alone, so 2 and 3 act like 0
  // there.
  const int origin = fill_origin_ >= 0 && fill_origin_ <= 3 ? fill_origin_ : 0;
  if (fill_method_ == FillMethod::kHorizontal || fill_method_ == FillMethod::kVertical) {
    Rect pr = r, pu = uv;
    if (fill_method_ == FillMethod::kHorizontal) {
      pr.width *= a;
      pu.width *= a;
      // Moves the strip to the far edge: a width of 100 at 0.25 covers 75 to 100. Position and
      // texture are cropped by the same share, so the picture is cut, not squeezed.
      if (origin == 1) {
        pr.x = r.xMax() - pr.width;
        pu.x = uv.xMax() - pu.width;
      }
    } else {
      pr.height *= a;
      pu.height *= a;
      if (origin == 1) {
        pr.y = r.yMax() - pr.height;
        pu.y = uv.yMax() - pu.height;
      }
    }
    AddRectQuad(vh, pr, pu, color());
    return;
  }

  // Radial fills: a fan about a centre, from a start angle through the filled sweep, with the
  // rectangle's corners inside the sweep as extra fan points.
  Vec2 c;
  float lo = 0.0f, range = 360.0f, start = 0.0f;
  if (fill_method_ == FillMethod::kRadial360) {
    c = r.center();
    // Angles run counterclockwise from +x, so origins 0 to 3 start toward the low y, high x, high
    // y and low x edges.
    static constexpr float kStarts[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
    start = kStarts[origin];
  } else if (fill_method_ == FillMethod::kRadial180) {
    range = 180.0f;
    // The pivot is the middle of an edge, and `lo` begins the half turn that faces into the
    // rectangle: from the low y edge that is 0 to 180.
    const Vec2 centres[4] = {{r.center().x, r.y}, {r.x, r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
    static constexpr float kLo[4] = {0.0f, -90.0f, 180.0f, 90.0f};
    c = centres[origin];
    lo = kLo[origin];
  } else {
    range = 90.0f;
    const Vec2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    static constexpr float kLo[4] = {0.0f, -90.0f, 180.0f, 90.0f};
    c = corners[origin];
    lo = kLo[origin];
  }
  const float sign = fill_clockwise_ ? -1.0f : 1.0f;
  // A clockwise fill starts at the top of the arc and runs down. For a quarter turn from 0 to 90
  // at half amount it goes from 90 to 45.
  if (fill_method_ != FillMethod::kRadial360) start = fill_clockwise_ ? lo + range : lo;
  const float sweep = range * a;

  // Each point is stored with the angle travelled from the start, not its absolute angle, so that
  // sorting gives the fan order in both directions.
  std::vector<std::pair<float, Vec2>> points{{0.0f, Boundary(r, c, start)}};
  const Vec2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
  for (const Vec2& k : corners) {
    Vec2 d = k - c;
    // In a 90 degree fill one corner is the pivot itself and has no direction.
    if (glm::length(d) < 1e-5f) continue;
    float ang = std::atan2(d.y, d.x) * kRad2Deg;
    // Multiplying by `sign` measures along the fill: clockwise from 90, a corner at 45 lies 45
    // along.
    float along = Wrap360((ang - start) * sign);
    // The margins leave out corners that coincide with the first or last point, which would add
    // slivers.
    if (along > 1e-4f && along < sweep - 1e-4f) points.push_back({along, k});
  }
  points.push_back({sweep, Boundary(r, c, start + sign * sweep)});
  std::sort(points.begin(), points.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

  auto vert = [&](Vec2 p) {
    Vec2 f{r.width > 0 ? (p.x - r.x) / r.width : 0.0f, r.height > 0 ? (p.y - r.y) / r.height : 0.0f};
    return UIVertex{{p.x, p.y, 0.0f}, color(), {uv.x + f.x * uv.width, uv.y + f.y * uv.height}, {0.0f, 0.0f}};
  };
  // The pivot takes index `base` and the n points follow it, giving n - 1 triangles; the last uses
  // base + n. `base` keeps this right if the helper already holds vertices.
  int base = vh.vertex_count();
  vh.AddVert(vert(c));
  for (const auto& p : points) vh.AddVert(vert(p.second));
  const int n = static_cast<int>(points.size());
  for (int i = 1; i < n; ++i) vh.AddTriangle(base, base + i, base + i + 1);
}

}  // namespace torvo
