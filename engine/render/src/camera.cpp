// Cameras: projection, the conversions between world, viewport and screen, command buffers.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace torvo {
namespace {
// Turns a camera's settings into matrices and uses them to carry points between world, viewport (0
// to 1) and screen pixels. Sizes come from the target texture, else from the world's application,
// else from the graphics device when the camera has no object; pixel_rect scales the normalized
// rect by that size, and the aspect and screen conversions build on it. The point conversions go
// through world_to_camera_matrix and projection_matrix, so a custom matrix replaces the computed
// one for all of them. The rest files command buffers by event and gathers enabled cameras from
// the scenes in depth order.
void TargetSize(const Camera& c, int* w, int* h) {
  if (!IsNull(c.target_texture)) {
    *w = c.target_texture->width();
    *h = c.target_texture->height();
    return;
  }
  if (c.object()) {
    *w = c.world().application().screen_width();
    *h = c.world().application().screen_height();
  } else {
    *w = Graphics::device().screen_width();
    *h = Graphics::device().screen_height();
  }
}

// Depth-first walk that takes an object's own components before its children's. An inactive object
// ends the walk for its whole subtree.
template <class T>
void Collect(const SceneObject& o, std::vector<std::shared_ptr<T>>& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components())
    if (auto t = std::dynamic_pointer_cast<T>(c); t && t->is_active_and_enabled()) out.push_back(std::move(t));
  for (const auto& child : o.children()) Collect(*child, out);
}
}  // namespace

Rect Camera::pixel_rect() const {
  int w = 0, h = 0;
  TargetSize(*this, &w, &h);
  // The edges are clamped, not the size, so a rect hanging over the border is cut off: x = -0.25
  // with width 0.5 gives edges 0 and 0.25, a quarter of the target. A negative width or height
  // ends up as zero.
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

int Camera::pixel_width() const { return static_cast<int>(std::lround(pixel_rect().width)); }
int Camera::pixel_height() const { return static_cast<int>(std::lround(pixel_rect().height)); }

// A positive aspect_ wins over the pixel rect. A rect without height gives 1 instead of a division
// by zero.
float Camera::aspect() const {
  if (aspect_ > 0.0f) return aspect_;
  const Rect r = pixel_rect();
  return r.height > 0.0f ? r.width / r.height : 1.0f;
}

Mat4 Camera::world_to_camera_matrix() const {
  if (custom_view_) return view_;
  if (!object()) return Mat4(1.0f);
  const Transform& t = object()->transform();
  // Camera space is right-handed with the camera looking down -z, so the world's +z flips.
  const Mat4 camera_to_world = TRS(t.position(), t.rotation(), Vec3(1.0f));
  // The object's scale is left out of the matrix, so scaling the object does not distort the view.
  // With the flip applied last, a point 5 units ahead gets z = -5.
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(camera_to_world);
}

void Camera::set_world_to_camera_matrix(const Mat4& m) {
  view_ = m;
  custom_view_ = true;
}

Mat4 Camera::CalculateObliqueMatrix(const Vec4& plane) const {
  // Moves the near plane onto `plane` while keeping the far plane's corner (Lengyel's method).
  Mat4 p = projection_matrix();
  auto sign = [](float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; };
  // The far corner of the frustum on the plane's side, taken from clip space back to view space.
  const Vec4 q = glm::inverse(p) * Vec4(sign(plane.x), sign(plane.y), 1.0f, 1.0f);
  const float d = glm::dot(plane, q);
  // The corner lies on the plane, so no finite scale exists; the ordinary projection is returned.
  if (std::abs(d) < 1e-12f) return p;
  const Vec4 c = plane * (2.0f / d);
  // glm indexes columns first, so this rewrites the third row as c minus the fourth. Clip z + w
  // then equals c · point, which is zero exactly on the plane: the near limit z = -w.
  for (int col = 0; col < 4; ++col) p[col][2] = c[col] - p[col][3];
  return p;
}

Mat4 Camera::NonCustomProjection() const {
  // Both projections divide by far minus near, and perspective needs a near distance above zero,
  // hence the two lower bounds.
  const float n = std::max(near_clip_plane, 1e-5f);
  const float f = std::max(far_clip_plane, n + 1e-4f);
  const float a = aspect();
  if (orthographic) {
    // The size is half the height: size 5 with aspect 2 shows 20 by 10 units.
    const float h = orthographic_size;
    return glm::ortho(-h * a, h * a, -h, h, n, f);
  }
  return glm::perspective(std::clamp(field_of_view, 1e-3f, 179.0f) * kDeg2Rad, a, n, f);
}

Mat4 Camera::projection_matrix() const { return custom_projection_ ? projection_ : NonCustomProjection(); }

void Camera::set_projection_matrix(const Mat4& m) {
  projection_ = m;
  custom_projection_ = true;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Vec4 view = world_to_camera_matrix() * Vec4(world, 1.0f);
  const Vec4 clip = projection_matrix() * view;
  // Only a w near zero is replaced. The returned z is the distance along the view direction, so it
  // is negative for points behind the camera.
  const float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -view.z};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& v) const {
  // Unproject the near and far points of this pixel, then walk the line to depth v.z; works for
  // perspective, orthographic and custom projections alike.
  const Mat4 inv = glm::inverse(projection_matrix());
  const Vec2 ndc(v.x * 2.0f - 1.0f, v.y * 2.0f - 1.0f);
  Vec4 a = inv * Vec4(ndc, -1.0f, 1.0f);
  Vec4 b = inv * Vec4(ndc, 1.0f, 1.0f);
  const Vec3 pa = Vec3(a) / a.w, pb = Vec3(b) / b.w;
  const float dz = pb.z - pa.z;
  // Depth is positive in front while view z is negative, hence the sign. With near 1, far 101 and
  // v.z = 51: (-51 + 1) / -100 = 0.5, halfway along the line.
  const float t = std::abs(dz) < 1e-12f ? 0.0f : (-v.z - pa.z) / dz;
  const Vec3 view = pa + (pb - pa) * t;
  return Vec3(glm::inverse(world_to_camera_matrix()) * Vec4(view, 1.0f));
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const Vec3 v = WorldToViewportPoint(world);
  const Rect r = pixel_rect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
  const Rect r = pixel_rect();
  const float vx = r.width > 0 ? (screen.x - r.x) / r.width : 0.0f;
  const float vy = r.height > 0 ? (screen.y - r.y) / r.height : 0.0f;
  return ViewportToWorldPoint({vx, vy, screen.z});
}

Ray Camera::ViewportPointToRay(const Vec2& viewport) const {
  // Two points one unit of depth apart give the direction, which also works for orthographic
  // cameras, whose rays are parallel. The ray starts at the near distance, not at the camera.
  const Vec3 a = ViewportToWorldPoint({viewport, near_clip_plane});
  const Vec3 b = ViewportToWorldPoint({viewport, near_clip_plane + 1.0f});
  return {a, Normalized(b - a)};
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
  const Rect r = pixel_rect();
  const float vx = r.width > 0 ? (screen.x - r.x) / r.width : 0.0f;
  const float vy = r.height > 0 ? (screen.y - r.y) / r.height : 0.0f;
  return ViewportPointToRay({vx, vy});
}

void Camera::SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag) {
  replacement_ = std::move(shader);
  replacement_tag_ = std::move(tag);
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
  if (!buffer) return;
  command_buffers_.emplace(event, std::move(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
  auto [lo, hi] = command_buffers_.equal_range(event);
  // Erasing returns the next valid iterator, so the loop can go on and drops each entry of this
  // event that holds the buffer.
  for (auto it = lo; it != hi;) it = it->second == buffer ? command_buffers_.erase(it) : std::next(it);
}

void Camera::RemoveCommandBuffers(CameraEvent event) { command_buffers_.erase(event); }
void Camera::RemoveAllCommandBuffers() { command_buffers_.clear(); }

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent event) const {
  std::vector<std::shared_ptr<CommandBuffer>> out;
  auto [lo, hi] = command_buffers_.equal_range(event);
  for (auto it = lo; it != hi; ++it) out.push_back(it->second);
  return out;
}

void Camera::Render() {
  if (IsNull(this) || !object()) return;
  SceneRenderer::RenderCamera(*this, Graphics::device());
}

std::vector<std::shared_ptr<Camera>> Camera::AllCameras(World& world) {
  std::vector<std::shared_ptr<Camera>> out;
  for (Scene* scene : {&world.active_scene(), &world.kept_scene()})
    for (const auto& root : scene->roots()) Collect(*root, out);
  // The stable sort keeps the walk order for equal depths: active scene before kept scene, parents
  // before children.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->depth < b->depth; });
  return out;
}

// The first match in depth order, so of several tagged cameras the one with the lowest depth is
// returned. Inactive or disabled cameras are not considered, and the result may be null.
std::shared_ptr<Camera> Camera::main(World& world) {
  for (auto& c : AllCameras(world))
    if (c->object()->tag() == "MainCamera") return c;
  return nullptr;
}

}  // namespace torvo
