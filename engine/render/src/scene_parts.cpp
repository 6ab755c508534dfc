// Renderers, render and lightmap settings, and the capability table.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "torvo/core/scene_object.h"
#include "torvo/render/render.h"

namespace torvo {

const std::shared_ptr<Material>& Renderer::shared_material() const {
  static const std::shared_ptr<Material> none;
  return shared_materials.empty() ? none : shared_materials.front();
}

void Renderer::set_shared_material(std::shared_ptr<Material> m) {
  if (shared_materials.empty())
    shared_materials.push_back(std::move(m));
  else
    shared_materials.front() = std::move(m);
  own_material_ = false;
}

std::shared_ptr<Material> Renderer::material() {
  if (shared_materials.empty() || IsNull(shared_materials.front())) return nullptr;
  if (!own_material_) {
    auto copy = std::make_shared<Material>(*shared_materials.front());
    copy->set_name(copy->name() + " (Instance)");
    shared_materials.front() = std::move(copy);
    own_material_ = true;
  }
  return shared_materials.front();
}

Bounds Renderer::bounds() const {
  auto m = mesh();
  if (!m || !object()) return {};
  const Bounds local = m->bounds();
  const Mat4& world = object()->transform().local_to_world();
  const Vec3 c = Vec3(world * Vec4(local.center, 1.0f));
  // The extents of a transformed box: the absolute rotation-scale matrix applied to them.
  Vec3 e(0.0f);
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) e[row] += std::abs(world[col][row]) * local.extents[col];
  return {c, e};
}

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
  if (!object()) return nullptr;
  auto filter = object()->GetComponent<MeshFilter>();
  return filter ? filter->mesh : nullptr;
}

Mat4 Projector::projection_matrix() const {
  const float n = std::max(near_clip_plane, 1e-5f);
  const float f = std::max(far_clip_plane, n + 1e-4f);
  const float a = aspect_ratio > 0.0f ? aspect_ratio : 1.0f;
  if (orthographic) return glm::ortho(-orthographic_size * a, orthographic_size * a, -orthographic_size, orthographic_size, n, f);
  return glm::perspective(std::clamp(field_of_view, 1e-3f, 179.0f) * kDeg2Rad, a, n, f);
}

Mat4 Projector::world_to_projector_matrix() const {
  if (!object()) return Mat4(1.0f);
  const Transform& t = object()->transform();
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(TRS(t.position(), t.rotation(), Vec3(1.0f)));
}

RenderSettings& RenderSettings::Get() {
  static RenderSettings s;
  return s;
}
void RenderSettings::Reset() { Get() = RenderSettings{}; }

LightmapSettings& LightmapSettings::Get() {
  static LightmapSettings s;
  return s;
}
void LightmapSettings::Reset() { Get() = LightmapSettings{}; }

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat f) const {
  return std::find(render_texture_formats.begin(), render_texture_formats.end(), f) != render_texture_formats.end();
}
SystemInfo& SystemInfo::Get() {
  static SystemInfo s;
  return s;
}
void SystemInfo::Reset() { Get() = SystemInfo{}; }

}  // namespace torvo
