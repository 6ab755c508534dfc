/*
 * Draws gathered meshes into a depth-only texture for one camera and publishes it to shaders as
 * _CustomDepthTex. When a camera is about to render an object, CustomDepthObject passes its mesh
 * and matrix to the CustomDepthRenderer on that camera, which keeps them in two parallel lists.
 * The pre-render hook redraws the texture if the view or the gathered set differs from the last
 * drawing, then empties the lists whether it drew or not. Gathering therefore has to come before
 * that hook in a frame.
 */
#include "graphics/characters/custom_depth.h"

#include <algorithm>

#include "graphics/quality/shader_cache.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/render/graphics.h"
#include "torvo/render/renderer.h"
#include "torvo/render/shader_globals.h"

namespace Vantrel {
namespace {

// Compared with squared lengths, so it stands for a distance of 1e-5: a shift of 0.001 gives 1e-6
// and counts as movement, one of 0.000001 gives 1e-12 and does not.
constexpr float kMoveEpsilon = 1e-10f;

float SquaredDistance(const torvo::Vec3& a, const torvo::Vec3& b) {
  const torvo::Vec3 d = a - b;
  return glm::dot(d, d);
}

int CustomDepthTexId() {
  static const int id = torvo::PropertyToID("_CustomDepthTex");
  return id;
}

}  // namespace

// --- CustomDepthObject ---------------------------------------------------------------------------

void CustomDepthObject::OnStart() {
  auto filter = object()->GetComponent<torvo::MeshFilter>();
  mesh = filter ? filter->mesh : nullptr;
  // Read once; later changes to the transform do not reach the depth texture.
  matrix = transform().local_to_world();
}

void CustomDepthObject::OnWillRenderObject(torvo::Camera& camera) {
  if (!mesh || !camera.object()) return;
  if (auto depth = camera.object()->GetComponent<CustomDepthRenderer>(); depth && depth->is_active_and_enabled())
    depth->AddMesh(mesh, matrix);
}

// --- CustomDepthRenderer -------------------------------------------------------------------------

void CustomDepthRenderer::AddMesh(std::shared_ptr<torvo::Mesh> mesh, const torvo::Mat4& matrix) {
  // Entry i of both lists belongs together, so a null mesh is turned away before either list
  // grows.
  if (!mesh) return;
  meshes_.push_back(std::move(mesh));
  matrices_.push_back(matrix);
}

void CustomDepthRenderer::OnCreate() {
  camera_ = object()->GetComponent<torvo::Camera>();
  // If the shader is not found, depthMaterial_ stays null and Render returns before it touches the
  // device.
  if (auto shader = ShaderCache::Find("Hidden/Vantrel/Render Depth"))
    depthMaterial_ = std::make_shared<torvo::Material>(shader, "CustomDepth");
  EnsureTexture();
}

bool CustomDepthRenderer::EnsureTexture() {
  const auto& app = world().application();
  // A scale of 0 or less counts as 1, which also avoids a division by zero. Each side is at least
  // 256: a 1920x1080 screen gives 960x540 at scale 2, but 256x256 at scale 8 (240 and 135 are
  // raised).
  const int scale = std::max(resolutionScale, 1);
  const int width = std::max(app.screen_width() / scale, 256), height = std::max(app.screen_height() / scale, 256);
  if (depthTexture_ && depthTexture_->width() == width && depthTexture_->height() == height) return false;
  if (depthTexture_) depthTexture_->Release();
  torvo::RenderTextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth_bits = 16;
  desc.format = torvo::RenderTextureFormat::kDepth;
  desc.filter = torvo::FilterMode::kPoint;
  depthTexture_ = torvo::RenderTexture::Create(desc, "CustomDepth");
  torvo::ShaderGlobals::SetTexture(CustomDepthTexId(), depthTexture_);
  // The new texture has no depth drawn yet, so the next check must redraw even if camera and
  // meshes stand still.
  stale_ = true;
  return true;
}

// Compares pairwise in gathering order, so the same meshes in another order count as a change. A
// drawn mesh that has since been destroyed locks to null and differs too.
bool CustomDepthRenderer::CollectionChanged() const {
  if (drawn_.size() != meshes_.size()) return true;
  for (std::size_t i = 0; i < meshes_.size(); ++i)
    if (drawn_[i].mesh.lock() != meshes_[i] || drawn_[i].matrix != matrices_[i]) return true;
  return false;
}

void CustomDepthRenderer::OnPreRender(torvo::Camera& camera) {
  // Only the camera this renderer sits on; other cameras' hooks never reach it, but a renderer
  // added to a camera-less object must stay inert.
  if (!camera_.Is(&camera)) {
    meshes_.clear();
    matrices_.clear();
    return;
  }
  // Either flag only allows the check below; an unchanged view and set still skip the drawing.
  // isNeedRender lasts for one check, forceRender until it is switched off.
  if (forceRender || isNeedRender) {
    EnsureTexture();
    const torvo::Vec3 pos = camera.transform().position(), dir = camera.transform().forward();
    const bool moved = SquaredDistance(pos, lastCameraPos) >= kMoveEpsilon || SquaredDistance(dir, lastCameraDir) >= kMoveEpsilon;
    if (moved || stale_ || CollectionChanged()) {
      Render(camera);
      lastCameraPos = pos;
      lastCameraDir = dir;
    }
    isNeedRender = false;
  }
  meshes_.clear();
  matrices_.clear();
}

void CustomDepthRenderer::Render(torvo::Camera& camera) {
  if (!depthMaterial_ || !depthTexture_) return;
  torvo::Device& device = torvo::Graphics::device();
  // The hook runs while the camera is being rendered, so its target and viewport are saved here
  // and put back after the meshes.
  torvo::RenderTexture* previous = device.current_target();
  const torvo::Rect previous_viewport = device.current_viewport();
  torvo::Graphics::SetRenderTarget(depthTexture_.get());
  torvo::Graphics::ClearRenderTarget(true, true, torvo::Color(0.0f, 0.0f, 0.0f, 1.0f));
  torvo::Graphics::PushMatrix();
  torvo::Graphics::LoadProjectionMatrix(camera.projection_matrix());
  for (std::size_t i = 0; i < meshes_.size(); ++i)
    for (int s = 0; s < meshes_[i]->submesh_count(); ++s)
      torvo::Graphics::DrawMeshNow(*meshes_[i], matrices_[i], *depthMaterial_, 0, s);
  torvo::Graphics::PopMatrix();
  device.SetRenderTarget(previous, previous_viewport);
  // Remembers what the texture now shows, for CollectionChanged to compare with the next frame's
  // gathering.
  drawn_.clear();
  for (std::size_t i = 0; i < meshes_.size(); ++i) drawn_.push_back({meshes_[i], matrices_[i]});
  stale_ = false;
  ++renders_;
}

void CustomDepthRenderer::OnDestroy() {
  if (depthTexture_) {
    // Only this renderer's texture leaves the global; another renderer's stays published.
    if (torvo::ShaderGlobals::GetTexture(CustomDepthTexId()).render_texture == depthTexture_)
      torvo::ShaderGlobals::SetTexture(CustomDepthTexId(), nullptr);
    depthTexture_->Release();
    depthTexture_.reset();
  }
}

}  // namespace Vantrel
