/*
 * Renders the objects of the "ShadowObject" layer from a projector's viewpoint into a texture,
 * which shaders read back as a projected shadow. Creation checks the projector and shader and sets
 * up the masks; enabling builds the texture and a child camera and publishes both texture and
 * colour globally; disabling takes them back. Each late update copies the projector's lens to the
 * shadow camera, publishes the world-to-texture matrix and narrows the viewport to leave a border.
 * The texture size is process-wide, so changing it switches the live component off and on.
 */
#include "graphics/characters/pj_shadow.h"

#include <algorithm>

#include "character_state.h"
#include "graphics/quality/quality_links.h"
#include "graphics/quality/shader_id.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/render/graphics.h"
#include "torvo/render/shader_globals.h"
#include "torvo/render/system_info.h"

namespace {

using Vantrel::ShaderID;
using Vantrel::detail::CharacterState;

constexpr const char* kShadowKeyword = "SHADOW_ON";

/// The first format the device draws into, from the smallest up.
torvo::RenderTextureFormat ShadowFormat() {
  using F = torvo::RenderTextureFormat;
  // The order of the list is the preference: a device without kR8 but with kARGB4444 gets the
  // latter, and one with none of the four gets kDefault.
  for (F f : {F::kR8, F::kARGB4444, F::kRGB565, F::kARGB1555})
    if (torvo::SystemInfo::Get().SupportsRenderTextureFormat(f)) return f;
  return F::kDefault;
}

/// Clears all of `texture`: the camera's own clear stops at its viewport, which leaves the
/// border as the GPU handed it out.
void ClearWhole(torvo::RenderTexture& texture) {
  torvo::Device& device = torvo::Graphics::device();
  torvo::RenderTexture* previous = device.current_target();
  const torvo::Rect viewport = device.current_viewport();
  torvo::Graphics::SetRenderTarget(&texture);
  torvo::Graphics::ClearRenderTarget(false, true, torvo::Color(0.0f, 0.0f, 0.0f, 0.0f));
  device.SetRenderTarget(previous, viewport);
}

// Fills the link only while it is empty, so a function set earlier stays in place.
void InstallQualityLink() {
  auto& links = Vantrel::QualityLinks::Get();
  if (!links.set_shadow_size) links.set_shadow_size = &PJShadow::setShadowSize;
}

}  // namespace

int PJShadow::shadowSize() { return CharacterState::Get().shadow_size; }

// The size is stored before the world is looked at, so with no world or no PJShadow object it
// still applies to the next texture made.
void PJShadow::setShadowSize(int size) {
  auto& state = CharacterState::Get();
  if (size == state.shadow_size) return;
  state.shadow_size = size;
  if (!torvo::World::HasCurrent()) return;
  auto object = torvo::World::Current().FindObject("PJShadow");
  if (!object) return;
  auto shadow = object->GetComponent<PJShadow>();
  if (!shadow || !shadow->enabled()) return;
  // The texture is created only when there is none. Disabling releases it and enabling makes a new
  // one with the stored size.
  shadow->set_enabled(false);
  shadow->set_enabled(true);
}

// Limits the camera to the part r of its viewport (in 0..1) and crops its projection to match, so
// the picture keeps its place and scale instead of being squeezed into the smaller rectangle.
void PJShadow::SetScissorRect(torvo::Camera& cam, torvo::Rect r) {
  // A part beyond the left or bottom edge is cut off, not shifted: x -0.1 with width 0.5 becomes x
  // 0 with width 0.4.
  if (r.x < 0.0f) {
    r.width += r.x;
    r.x = 0.0f;
  }
  if (r.y < 0.0f) {
    r.height += r.y;
    r.y = 0.0f;
  }
  r.width = std::min(1.0f - r.x, r.width);
  r.height = std::min(1.0f - r.y, r.height);
  // The plain projection for the full viewport is fetched anew on each call. Starting from the
  // current matrix would apply the crop on top of the previous frame's crop.
  cam.rect = torvo::Rect{0.0f, 0.0f, 1.0f, 1.0f};
  cam.ResetProjectionMatrix();
  const torvo::Mat4 m = cam.projection_matrix();
  cam.rect = r;
  // An empty rectangle draws nothing; dividing by its size would only make the matrix infinite.
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
  // m2 enlarges and m3 shifts the wanted part to fill -1..1. For x 0.5 and width 0.5, m2 scales by
  // 2 and adds 1 and m3 subtracts 2, so the middle (0) lands on -1 and the right edge (1) stays on
  // 1.
  const torvo::Mat4 m2 = glm::scale(glm::translate(torvo::Mat4(1.0f), torvo::Vec3(1.0f / r.width - 1.0f, 1.0f / r.height - 1.0f, 0.0f)),
                                    torvo::Vec3(1.0f / r.width, 1.0f / r.height, 1.0f));
  const torvo::Mat4 m3 = glm::translate(torvo::Mat4(1.0f), torvo::Vec3(-2.0f * r.x / r.width, -2.0f * r.y / r.height, 0.0f));
  cam.set_projection_matrix(m3 * m2 * m);
}

// While the shadow is off the colour is only kept; OnEnable publishes it.
void PJShadow::SetShadowCol(const torvo::Color& color) {
  shadowCol_ = color;
  if (on_) torvo::ShaderGlobals::SetColor(ShaderID::Get().ShadowCol, shadowCol_);
}

void PJShadow::OnCreate() {
  InstallQualityLink();
  auto projector = object()->GetComponent<torvo::Projector>();
  // usable_ stays false on this path, so enabling the component later does nothing either.
  if (!projector || torvo::IsNull(render_shader)) {
    set_enabled(false);
    return;
  }
  usable_ = true;
  projector_ = projector;
  // Without a layer of that name the mask stays 0 and the shadow camera draws no object.
  layer_mask = 0;
  if (const int layer = world().layers().NameToLayer("ShadowObject"); layer >= 0) layer_mask = 1u << layer;
  // The casters take no shadow of their own, and the shadow camera must never draw the
  // projection that reads the texture it is drawing into.
  projector->ignore_layers |= layer_mask;
  // Maps clip x and y from -1..1 to texture coordinates 0..1: -1 gives 0, 0 gives 0.5 and 1 gives
  // 1. Depth passes unchanged.
  shadowBias_ = torvo::Mat4(1.0f);
  shadowBias_[0][0] = shadowBias_[1][1] = 0.5f;
  shadowBias_[3][0] = shadowBias_[3][1] = 0.5f;
  // Has to happen before OnEnable, which hands the projector's current material to InitShadow.
  if (!torvo::IsNull(android_mat)) projector->material = android_mat;
  mainCamera_ = torvo::Camera::main(world());
}

// Creates the texture and camera where they are missing and refreshes the camera's settings in any
// case, so it can run on every enabling. The material may be null; it receives the texture only if
// it has the property.
void PJShadow::InitShadow(torvo::Material* material) {
  const ShaderID& id = ShaderID::Get();
  if (!shadowTex_) {
    const int size = std::max(shadowSize(), 1);
    torvo::RenderTextureDesc desc;
    desc.width = desc.height = size;
    desc.depth_bits = 0;
    desc.format = ShadowFormat();
    desc.filter = torvo::FilterMode::kBilinear;
    // Clamping makes lookups outside the texture read its outermost texels. These lie outside the
    // scissored viewport and keep the zero from ClearWhole.
    desc.wrap = torvo::WrapMode::kClamp;
    shadowTex_ = torvo::RenderTexture::Create(desc, "Shadow");
    ClearWhole(*shadowTex_);
  }
  torvo::ShaderGlobals::SetTexture(id.ShadowTex, shadowTex_);
  if (material && material->HasProperty(id.ShadowTex)) material->SetTexture(id.ShadowTex, shadowTex_);

  auto camera = shadowCamera_.Get();
  if (!camera) {
    // A camera object of that name already in the world is taken over rather than doubled.
    auto holder = world().FindObject("PJShadowCamera");
    if (!holder) holder = world().CreateObject("PJShadowCamera");
    camera = holder->GetComponent<torvo::Camera>();
    if (!camera) camera = holder->AddComponent<torvo::Camera>();
    holder->transform().SetParent(&transform(), false);
    holder->transform().set_local_position(torvo::Vec3(0.0f));
    holder->transform().set_local_rotation(torvo::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    camera->clear_flags = torvo::CameraClearFlags::kSolidColor;
    camera->background_color = torvo::Color(0.0f, 0.0f, 0.0f, 0.0f);
    camera->depth = -1000.0f;
    camera->depth_texture = false;
    camera->allow_hdr = camera->allow_msaa = camera->use_occlusion_culling = false;
    shadowCamera_ = camera;
  }
  // A replacement shader the scripts wrote since the last enabling takes effect now.
  if (!torvo::IsNull(render_shader)) camera->SetReplacementShader(render_shader, "RenderType");
  camera->culling_mask = layer_mask;
  camera->target_texture = shadowTex_;
  camera->set_enabled(true);
}

void PJShadow::OnEnable() {
  // on_ stays false here, so OnDisable and OnLateUpdate leave the global shader state alone as
  // well.
  if (!usable_) return;
  auto projector = projector_.Get();
  InitShadow(projector && !torvo::IsNull(projector->material) ? projector->material.get() : nullptr);
  on_ = true;
  torvo::ShaderGlobals::EnableKeyword(kShadowKeyword);
  torvo::ShaderGlobals::SetTexture(ShaderID::Get().ShadowTex, shadowTex_);
  torvo::ShaderGlobals::SetColor(ShaderID::Get().ShadowCol, shadowCol_);
}

void PJShadow::OnDisable() {
  if (!on_) return;
  on_ = false;
  torvo::ShaderGlobals::DisableKeyword(kShadowKeyword);
  torvo::ShaderGlobals::SetTexture(ShaderID::Get().ShadowTex, torvo::TextureRef{});
  if (auto camera = shadowCamera_.Get()) {
    // The camera lets go of the texture before it is released below.
    camera->target_texture = nullptr;
    // Without its texture the camera would draw the casters onto the screen.
    camera->set_enabled(false);
  }
  if (shadowTex_) {
    shadowTex_->Release();
    shadowTex_.reset();
  }
}

void PJShadow::OnDestroy() {
  if (shadowTex_) {
    shadowTex_->Release();
    shadowTex_.reset();
  }
}

void PJShadow::OnLateUpdate() {
  if (!on_) return;
  auto main = mainCamera_.Get();
  // The main camera is held by handle and looked up again once it is gone, for example after a
  // scene change.
  if (!main) mainCamera_ = main = torvo::Camera::main(world());
  auto camera = shadowCamera_.Get();
  if (!main || !camera) return;
  // With the main camera off the shadow camera rests too; the line after this block wakes it
  // again.
  if (!main->is_active_and_enabled()) {
    camera->set_enabled(false);
    return;
  }
  camera->set_enabled(true);
  if (auto projector = projector_.Get()) {
    camera->far_clip_plane = projector->far_clip_plane;
    camera->near_clip_plane = projector->near_clip_plane;
    camera->field_of_view = projector->field_of_view;
    camera->set_aspect(projector->aspect_ratio);
    camera->orthographic = projector->orthographic;
    camera->orthographic_size = projector->orthographic_size;
  }
  // The projection the last frame's scissor step left (the plain one at first) is the one the
  // texture was drawn with.
  torvo::ShaderGlobals::SetMatrix(ShaderID::Get().ShadowMatrix,
                                  shadowBias_ * camera->projection_matrix() * camera->world_to_camera_matrix());
  // The texture's own size: the camera's viewport is already the scissored one.
  const float w = static_cast<float>(shadowTex_->width()), h = static_cast<float>(shadowTex_->height());
  // Leaves one texel free on each side: at 2048 the rectangle starts at 1/2048 and is 2046/2048
  // wide. At a size of 1 or 2 nothing remains and SetScissorRect leaves the plain projection.
  SetScissorRect(*camera, torvo::Rect{1.0f / w, 1.0f / h, 1.0f - 2.0f / w, 1.0f - 2.0f / h});
}
