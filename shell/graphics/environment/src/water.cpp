/*
 * Renders what a water surface needs just before a camera draws it: a planar reflection and, for
 * refractive water in high mode, a depth map. OnWillRenderObject runs both steps for each viewing
 * camera, with private cameras kept per viewer, and binds the results to the water's material. The
 * insideWater flag in WaterState is shared by all water and stops these renders from nesting.
 * OnDisable frees the textures and cameras; the steps make them again when they are missing.
 */
#include "graphics/environment/water.h"

#include <string>

#include "graphics/characters/custom_depth.h"
#include "graphics/environment/water_quality.h"
#include "graphics/posteffects/scene2texture_handler.h"
#include "graphics/quality/shader_cache.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/render/graphics.h"
#include "torvo/render/render_settings.h"
#include "water_state.h"

namespace Vantrel::Water {
namespace {

constexpr int kWaterLayer = 4;
constexpr int kDepthCameraLayer = 30;

int ReflectionTexId() {
  static const int id = torvo::PropertyToID("_ReflectionTex");
  return id;
}

// The viewing camera's settings a private camera must share to see what it sees.
void UpdateCameraModes(const torvo::Camera& src, torvo::Camera& dest) {
  dest.clear_flags = src.clear_flags;
  dest.background_color = src.background_color;
  dest.far_clip_plane = src.far_clip_plane;
  dest.near_clip_plane = src.near_clip_plane;
  dest.orthographic = src.orthographic;
  dest.field_of_view = src.field_of_view;
  dest.set_aspect(src.aspect());
  dest.orthographic_size = src.orthographic_size;
}

// Clears the flag also when a render hook throws.
struct InsideWater {
  bool& flag;
  explicit InsideWater(bool& f) : flag(f) { flag = true; }
  // Writes false instead of an earlier value, which is enough because OnWillRenderObject enters
  // only when the flag was false.
  ~InsideWater() { flag = false; }
};

}  // namespace

// Mirrors a point p across the plane (n, d) as p - 2(n.p + d)n, which holds only for a unit
// normal. For water at height 2 the plane is (0, 1, 0, -2): y is negated and 4 is added, so a
// camera at height 5 lands at -1, as far below the surface as it was above.
torvo::Mat4 ReflectionMatrix(const torvo::Vec4& p) {
  torvo::Mat4 m(1.0f);  // m[column][row]
  // Only the upper three rows are written; the last keeps 0, 0, 0, 1 from the identity, so w stays
  // 1.
  m[0][0] = 1.0f - 2.0f * p.x * p.x;
  m[1][0] = -2.0f * p.x * p.y;
  m[2][0] = -2.0f * p.x * p.z;
  m[3][0] = -2.0f * p.w * p.x;
  m[0][1] = -2.0f * p.y * p.x;
  m[1][1] = 1.0f - 2.0f * p.y * p.y;
  m[2][1] = -2.0f * p.y * p.z;
  m[3][1] = -2.0f * p.w * p.y;
  m[0][2] = -2.0f * p.z * p.x;
  m[1][2] = -2.0f * p.z * p.y;
  m[2][2] = 1.0f - 2.0f * p.z * p.z;
  m[3][2] = -2.0f * p.w * p.z;
  return m;
}

torvo::Vec4 CameraSpacePlane(const torvo::Mat4& world_to_camera, const torvo::Vec3& point, const torvo::Vec3& normal,
                             float side_sign) {
  const torvo::Vec3 cpos(world_to_camera * torvo::Vec4(point, 1.0f));
  // The 0 in w keeps the camera's translation out of the direction; the point above uses 1 because
  // it has to move.
  torvo::Vec3 cnormal(world_to_camera * torvo::Vec4(normal, 0.0f));
  const float length = glm::length(cnormal);
  // A normal too short to divide by becomes zero and gives a zero plane instead of infinities.
  cnormal = length <= 1e-5f ? torvo::Vec3(0.0f) : cnormal / length;
  cnormal *= side_sign;
  return {cnormal, -glm::dot(cpos, cnormal)};
}

torvo::Vec4 Water::ReflectionPlane() const {
  // One plane for the mirror and the clip, so that the reflection meets the surface exactly
  // where the clip begins.
  const torvo::Vec3 n(0.0f, 1.0f, 0.0f);
  const torvo::Vec3 point = transform().position() + n * m_ClipPlaneOffset;
  return {n, -glm::dot(n, point)};
}

void Water::SetCurrentMode(WaterMode mode) {
  m_WaterMode = mode;
  UpdateKeywords();
}

// USE_DEPTH is on only when the water is refractive, wants depth and runs in high mode. Every path
// sets or clears both keywords, so nothing is left over from an earlier mode.
void Water::UpdateKeywords() {
  auto renderer = _renderer.Get();
  if (!renderer || torvo::IsNull(renderer->shared_material())) return;
  torvo::Material& m = *renderer->shared_material();
  if (IsRefractive) {
    m.EnableKeyword("REFRACTIVE");
    if (useDepth && m_WaterMode == WaterMode::High)
      m.EnableKeyword("USE_DEPTH");
    else
      m.DisableKeyword("USE_DEPTH");
  } else {
    m.DisableKeyword("REFRACTIVE");
    m.DisableKeyword("USE_DEPTH");
  }
}

void Water::OnCreate() {
  // Has to come before the registration, which applies the current quality level and through it
  // calls UpdateKeywords; without the renderer that call would return early.
  _renderer = object()->GetComponent<torvo::Renderer>();
  WaterQuality::RegisterWaterObject(torvo::SharedFrom(this));
}

void Water::OnEnable() {
  CreateReflectionTexture();
  // Outside play the water renders its own depth map. While playing, the depth comes from the
  // CustomDepthRenderer that OnStart puts on the main camera.
  if (!world().application().is_playing() && IsRefractive && useDepth && m_WaterMode == WaterMode::High)
    CreateDepthTexture();
  UpdateKeywords();
}

void Water::OnStart() {
  object()->set_layer(kWaterLayer);
  m_DepthShader = ShaderCache::Find("Hidden/Vantrel/Render Depth");
  // Leaves before the shader is replaced, so outside play the renderer keeps the material it has.
  if (!world().application().is_playing()) return;
  if (auto renderer = _renderer.Get()) {
    if (auto shader = ShaderCache::Find("Hiden/Vantrel/Nature/Water"); shader && renderer->shared_material())
      renderer->material()->set_shader(shader);
  }
  if (IsRefractive && useDepth) {
    auto main = torvo::Camera::main(world());
    // Added only when missing, so several water objects share the one on the main camera.
    if (main && !main->object()->GetComponent<CustomDepthRenderer>()) main->object()->AddComponent<CustomDepthRenderer>();
  }
  UpdateKeywords();  // on the renderer's own material now
}

void Water::OnWillRenderObject(torvo::Camera& camera) {
  if (!is_active_and_enabled()) return;
  auto renderer = _renderer.Get();
  if (!renderer || !renderer->is_active_and_enabled() || torvo::IsNull(renderer->shared_material())) return;
  if (IsNull(&camera) || !camera.object()) return;
  // Seen from below there is no reflection (and no depth need).
  if (camera.transform().position().y < transform().position().y) return;
  auto& state = detail::WaterState::Get();
  if (state.insideWater) return;
  // Spans both steps, so the depth camera's render is guarded as well as the reflection's.
  InsideWater inside(state.insideWater);
  if (IsRefractive && useDepth && m_WaterMode == WaterMode::High) DepthStep(camera);
  ReflectionStep(camera);
}

// Finds the camera for this viewer in the map, keyed by the viewer's instance id, or makes one. If
// the camera was destroyed meanwhile, its handle gives null and the entry is overwritten with a
// new camera.
torvo::Camera& Water::PrivateCamera(CameraMap& map, const torvo::Camera& viewer, const char* kind) {
  if (auto it = map.find(viewer.instance_id()); it != map.end())
    if (auto cam = it->second.Get()) return *cam;
  auto o = world().CreateObject(std::string(kind) + std::to_string(instance_id()) + " for " +
                                std::to_string(viewer.instance_id()));
  o->transform().set_position(transform().position());
  o->transform().set_rotation(transform().rotation());
  o->set_tag("Untagged");
  auto cam = o->AddComponent<torvo::Camera>();
  cam->set_enabled(false);  // rendered by hand only
  cam->field_of_view = viewer.field_of_view;
  cam->allow_hdr = false;
  cam->allow_msaa = false;
  map[viewer.instance_id()] = cam;
  return *cam;
}

// Only looks: a viewer that has no camera yet, or whose camera is gone, gives null.
std::shared_ptr<torvo::Camera> Water::ReflectionCameraFor(const torvo::Camera& viewer) const {
  auto it = m_ReflectionCameras.find(viewer.instance_id());
  return it == m_ReflectionCameras.end() ? nullptr : it->second.Get();
}

void Water::DepthStep(torvo::Camera& camera) {
  if (world().application().is_playing()) {
    // Only a request; a viewer without the component gets no depth from this water.
    if (auto depth = camera.object()->GetComponent<CustomDepthRenderer>()) depth->SetIsNeedRender(true);
    return;
  }
  // OnEnable may have skipped the texture, for example when the mode became high only later.
  if (!m_DepthTexture) CreateDepthTexture();
  torvo::Camera& cam = PrivateCamera(m_DepthCameras, camera, "Water Depth Camera id");
  cam.use_occlusion_culling = false;
  cam.culling_mask = 1u << kDepthCameraLayer;
  UpdateCameraModes(camera, cam);
  // Must follow UpdateCameraModes, which copies the viewer's clear flags over this one.
  cam.clear_flags = torvo::CameraClearFlags::kDepth;
  cam.transform().set_position(camera.transform().position());
  cam.transform().set_rotation(camera.transform().rotation());
  cam.target_texture = m_DepthTexture;
  if (m_DepthShader) cam.SetReplacementShader(m_DepthShader, "RenderType");
  cam.Render();
  if (auto renderer = _renderer.Get()) renderer->shared_material()->SetTexture("_CustomDepthTex", m_DepthTexture);
}

// Draws the scene mirrored at the water plane into the reflection texture. All viewers share that
// one texture, so each pass replaces the picture of the one before.
void Water::ReflectionStep(torvo::Camera& camera) {
  if (!m_ReflectionTexture) CreateReflectionTexture();
  torvo::Camera& refl = PrivateCamera(m_ReflectionCameras, camera, "Water Refl Camera id");
  UpdateCameraModes(camera, refl);
  refl.culling_mask = static_cast<std::uint32_t>(m_ReflectLayers);

  const torvo::Vec4 plane = ReflectionPlane();
  const torvo::Vec3 normal(plane);
  const torvo::Mat4 reflection = ReflectionMatrix(plane);
  const torvo::Vec3 reflected_pos(reflection * torvo::Vec4(camera.transform().position(), 1.0f));
  // The right-hand matrix acts first: the world is mirrored, then seen through the viewer's own
  // camera.
  refl.set_world_to_camera_matrix(camera.world_to_camera_matrix() * reflection);
  // The plane's w is minus its distance along the normal, so -normal * w is a point on it: (0, 1,
  // 0, -2) gives (0, 2, 0).
  const torvo::Vec4 clip = CameraSpacePlane(refl.world_to_camera_matrix(), -normal * plane.w, normal, 1.0f);
  // The water plane takes the place of the near plane, so that things below the surface do not
  // show up in the reflection.
  refl.set_projection_matrix(camera.CalculateObliqueMatrix(clip));

  // The mirror turns every triangle's winding around.
  const bool invert_before = torvo::Graphics::invert_culling();
  torvo::Graphics::SetInvertCulling(true);
  refl.transform().set_position(reflected_pos);
  const torvo::Vec3 euler = camera.transform().euler_angles();
  // Pitch changes sign in the mirror: a viewer looking 30 degrees down becomes one looking 30
  // degrees up.
  refl.transform().set_euler_angles({-euler.x, euler.y, euler.z});
  auto& settings = torvo::RenderSettings::Get();
  const bool fog = settings.fog;
  // Fog is a global setting, so it is switched off just for this render and put back afterwards;
  // for viewers other than the main camera it stays as it is.
  if (torvo::Camera::main(world()).get() == &camera) settings.fog = false;
  refl.target_texture = m_ReflectionTexture;
  refl.Render();
  torvo::Graphics::SetInvertCulling(invert_before);
  settings.fog = fog;
  if (auto renderer = _renderer.Get()) renderer->shared_material()->SetTexture(ReflectionTexId(), m_ReflectionTexture);
}

void Water::CreateReflectionTexture() {
  if (m_ReflectionTexture) m_ReflectionTexture->Release();
  // The enum's number counts steps of 256 pixels, so a value of 2 gives a 512 x 512 map.
  const int side = static_cast<int>(reflectResolution) * 256;
  torvo::RenderTextureDesc desc;
  desc.width = side;
  desc.height = side;
  desc.depth_bits = 16;
  desc.format = torvo::RenderTextureFormat::kARGB32;
  m_ReflectionTexture = torvo::RenderTexture::Create(desc, "__WaterReflection" + std::to_string(instance_id()));
}

void Water::CreateDepthTexture() {
  if (m_DepthTexture) m_DepthTexture->Release();
  const auto& app = world().application();
  torvo::RenderTextureDesc desc;
  // A third of the screen, but at least 256 a side: 1920 x 1080 gives 640 x 360, while a width of
  // 600 would give 200 and is raised to 256.
  desc.width = std::max(256, app.screen_width() / 3);
  desc.height = std::max(256, app.screen_height() / 3);
  desc.depth_bits = 16;
  desc.format = torvo::RenderTextureFormat::kDepth;
  desc.filter = torvo::FilterMode::kPoint;
  m_DepthTexture = torvo::RenderTexture::Create(desc, "__WaterDepth" + std::to_string(instance_id()));
}

void Water::DestroyCameras(CameraMap& map) {
  // Destroys the whole object, not just the camera on it, because PrivateCamera made that object
  // for the camera alone.
  for (auto& [id, handle] : map)
    if (auto cam = handle.Get(); cam && cam->object()) world().Destroy(torvo::SharedFrom(cam->object()));
  map.clear();
}

void Water::OnDisable() {
  if (m_ReflectionTexture) m_ReflectionTexture->Release();
  m_ReflectionTexture.reset();
  DestroyCameras(m_ReflectionCameras);
  if (m_DepthTexture) m_DepthTexture->Release();
  m_DepthTexture.reset();
  DestroyCameras(m_DepthCameras);
  // Switched off while visible, it would never hear that it became invisible.
  if (auto* handler = Scene2TextureHandler::Existing()) handler->Unuse(*this);
}

void Water::OnDestroy() { WaterQuality::UnregisterWaterObject(this); }

void Water::OnBecameVisible() {
  // Only refractive water in play registers as a user of the scene copy.
  if (world().application().is_playing() && IsRefractive) Scene2TextureHandler::Instance().Use(*this);
}

void Water::OnBecameInvisible() {
  // Existing is asked instead of Instance, so that leaving does not need a handler to be there.
  if (auto* handler = Scene2TextureHandler::Existing()) handler->Unuse(*this);
}

}  // namespace Vantrel::Water
