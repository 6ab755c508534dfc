// Renderers, render and lightmap settings, and the capability table.
#include <algorithm>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "torvo/core/scene_object.h"
#include "torvo/render/light.h"
#include "torvo/render/projector.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/renderer.h"
#include "torvo/render/system_info.h"

namespace torvo {

// Supplies what drawing needs from the scene's parts: a renderer's materials, its world bounds and
// skin matrices, a projector's matrices, and the process-wide settings. The shared_materials
// vector is the one list of materials; material() and materials() replace its entries with private
// copies through InstanceSlot. Bounds start from the mesh's box, which a skinned renderer first
// widens by its bones' current poses. The settings are function-local statics whose Reset assigns
// defaults in place, so references to them stay valid. SceneLightmaps publishes its list into
// those settings and withdraws it again when destroyed.
const std::shared_ptr<Material>& Renderer::shared_material() const {
  static const std::shared_ptr<Material> none;
  return shared_materials.empty() ? none : shared_materials.front();
}

// Changes the first slot only. instances_ is not touched, so the next material() call sees a
// different pointer and copies the new material.
void Renderer::set_shared_material(std::shared_ptr<Material> m) {
  if (shared_materials.empty())
    shared_materials.push_back(std::move(m));
  else
    shared_materials.front() = std::move(m);
}

// The slot must be below shared_materials.size(); both callers see to that. The first call on a
// material named "Wood" puts a copy named "Wood (Instance)" in the slot, and later calls return
// that same copy.
std::shared_ptr<Material> Renderer::InstanceSlot(std::size_t slot) {
  auto& current = shared_materials[slot];
  if (IsNull(current)) return nullptr;
  if (instances_.size() < shared_materials.size()) instances_.resize(shared_materials.size(), nullptr);
  // Compared by identity, so a slot assigned anew (also through the public vector) is copied
  // again instead of the shared material being changed for every renderer that uses it.
  if (instances_[slot] != current.get()) {
    auto copy = std::make_shared<Material>(*current);
    copy->set_name(copy->name() + " (Instance)");
    current = std::move(copy);
    instances_[slot] = current.get();
  }
  return current;
}

std::shared_ptr<Material> Renderer::material() {
  if (shared_materials.empty()) return nullptr;
  return InstanceSlot(0);
}

// An empty slot yields a null entry, so positions in the result match those in shared_materials.
std::vector<std::shared_ptr<Material>> Renderer::materials() {
  std::vector<std::shared_ptr<Material>> out;
  out.reserve(shared_materials.size());
  for (std::size_t s = 0; s < shared_materials.size(); ++s) out.push_back(InstanceSlot(s));
  return out;
}

namespace {
/// The box around a transformed box: the absolute rotation-scale matrix applied to its extents.
Bounds Transformed(const Bounds& local, const Mat4& m) {
  const Vec3 c = Vec3(m * Vec4(local.center, 1.0f));
  Vec3 e(0.0f);
  // The absolute value keeps negative matrix entries from shrinking the box. A quarter turn about
  // z has columns (0,1,0) and (-1,0,0), so extents (2,1,0) become (1,2,0).
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) e[row] += std::abs(m[col][row]) * local.extents[col];
  return {c, e};
}
}  // namespace

Bounds Renderer::bounds() const {
  auto m = mesh();
  if (!m || !object()) return {};
  return Transformed(m->bounds(), object()->transform().local_to_world());
}

// Moves the mesh's whole box by each skin matrix and joins the results, which is generous but
// needs no pass over the vertices. A non-empty skin also proves that shared_mesh and object() are
// set, as the lines below rely on.
Bounds SkinnedMeshRenderer::bounds() const {
  const std::vector<Mat4> skin = SkinMatrices();
  if (skin.empty()) return Renderer::bounds();
  // lowest() is the most negative float; min() would be the smallest positive one and spoil boxes
  // that lie below zero.
  Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (const Mat4& s : skin) {
    const Bounds b = Transformed(shared_mesh->bounds(), s);
    lo = glm::min(lo, b.center - b.extents);
    hi = glm::max(hi, b.center + b.extents);
  }
  return Transformed(Bounds::FromMinMax(lo, hi), object()->transform().local_to_world());
}

std::vector<Mat4> SkinnedMeshRenderer::SkinMatrices() const {
  std::vector<Mat4> out;
  SkinMatrices(out);
  return out;
}

// An empty result means "draw unskinned": no mesh, object, weights or bind poses, or more bind
// poses than kMaxSkinBones.
void SkinnedMeshRenderer::SkinMatrices(std::vector<Mat4>& out) const {
  out.clear();
  if (!shared_mesh || !object() || shared_mesh->bone_weights.empty() || shared_mesh->bind_poses.empty() ||
      shared_mesh->bind_poses.size() > static_cast<std::size_t>(kMaxSkinBones))
    return;
  // The matrices end in the renderer's own space because the model matrix is applied on top of
  // them when drawing.
  const Mat4 world_to_local = object()->transform().world_to_local();
  const std::vector<Mat4>& bind_poses = shared_mesh->bind_poses;
  // One matrix per bind pose. With three bind poses and two bones the third stays identity, as
  // does that of a bone that has gone.
  out.resize(bind_poses.size(), Mat4(1.0f));
  for (std::size_t i = 0; i < bind_poses.size() && i < bones.size(); ++i) {
    const std::shared_ptr<Transform> bone = bones[i].lock();
    if (!IsNull(bone)) out[i] = world_to_local * bone->local_to_world() * bind_poses[i];
  }
}

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
  if (!object()) return nullptr;
  auto filter = object()->GetComponent<MeshFilter>();
  return filter ? filter->mesh : nullptr;
}

Mat4 Projector::projection_matrix() const {
  // The planes are kept apart so the depth range never becomes zero: near 5 with far 2 gives a far
  // plane of 5.0001.
  const float n = std::max(near_clip_plane, 1e-5f);
  const float f = std::max(far_clip_plane, n + 1e-4f);
  const float a = aspect_ratio > 0.0f ? aspect_ratio : 1.0f;
  // orthographic_size is half the height: size 2 with aspect 1.5 spans -3 to 3 across and -2 to 2
  // up.
  if (orthographic) return glm::ortho(-orthographic_size * a, orthographic_size * a, -orthographic_size, orthographic_size, n, f);
  return glm::perspective(std::clamp(field_of_view, 1e-3f, 179.0f) * kDeg2Rad, a, n, f);
}

Mat4 Projector::world_to_projector_matrix() const {
  if (!object()) return Mat4(1.0f);
  const Transform& t = object()->transform();
  // The object's scale is ignored. The z flip takes a point at local z = 5 to -5, the side that
  // glm's default right-handed projections look at.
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

void SceneLightmaps::OnCreate() {
  // Replaces the whole published list; applied_ keeps a copy so that OnDestroy can recognise it.
  applied_.clear();
  for (const auto& colour : lightmaps) applied_.push_back({colour, nullptr});
  LightmapSettings::Get().lightmaps = applied_;
}

void SceneLightmaps::OnDestroy() {
  auto& current = LightmapSettings::Get().lightmaps;
  // Clears the list only if it is still the one published here, so lightmaps that another scene
  // has set meanwhile survive. The size test comes first because std::equal reads applied_ as far
  // as current reaches.
  const bool same = current.size() == applied_.size() &&
                    std::equal(current.begin(), current.end(), applied_.begin(), [](const LightmapData& a, const LightmapData& b) {
                      return a.color == b.color && a.direction == b.direction;
                    });
  if (same && !applied_.empty()) current.clear();
  applied_.clear();
}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat f) const {
  // Looks for the exact value: kDefaultHDR is not resolved to kARGBHalf here.
  return std::find(render_texture_formats.begin(), render_texture_formats.end(), f) != render_texture_formats.end();
}
SystemInfo& SystemInfo::Get() {
  static SystemInfo s;
  return s;
}
void SystemInfo::Reset() { Get() = SystemInfo{}; }

}  // namespace torvo
