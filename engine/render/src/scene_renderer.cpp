// Rendering a camera (hooks, culling, forward drawing, image effects) and the per-World system.
#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <unordered_set>

#include "render_context.h"
#include "ui_pass.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"

namespace torvo {
namespace detail {
struct RenderAccess {
  static void MarkSeen(const Renderer& r) { const_cast<Renderer&>(r).seen_this_frame_ = true; }
};
}  // namespace detail
namespace {

using RendererList = std::vector<std::shared_ptr<Renderer>>;

struct SceneLists {
  RendererList renderers;
  std::vector<std::shared_ptr<Light>> lights;
  std::vector<std::shared_ptr<Projector>> projectors;
};

void CollectRenderers(const SceneObject& o, SceneLists& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components()) {
    if (!c->is_active_and_enabled()) continue;
    if (auto r = std::dynamic_pointer_cast<Renderer>(c))
      out.renderers.push_back(std::move(r));
    else if (auto l = std::dynamic_pointer_cast<Light>(c))
      out.lights.push_back(std::move(l));
    else if (auto p = std::dynamic_pointer_cast<Projector>(c))
      out.projectors.push_back(std::move(p));
  }
  for (const auto& child : o.children()) CollectRenderers(*child, out);
}

void CollectWorld(World& world, SceneLists& out) {
  for (Scene* scene : {&world.active_scene(), &world.kept_scene()})
    for (const auto& root : scene->roots()) CollectRenderers(*root, out);
}

/// The six planes of a view-projection, pointing inwards.
struct Frustum {
  std::array<Vec4, 6> planes;
  explicit Frustum(const Mat4& vp) {
    auto row = [&](int r) { return Vec4(vp[0][r], vp[1][r], vp[2][r], vp[3][r]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  }
  bool Intersects(const Bounds& b) const {
    for (const Vec4& p : planes) {
      const Vec3 n(p);
      const float r = glm::dot(b.extents, glm::abs(n));
      if (glm::dot(n, b.center) + p.w + r < 0.0f) return false;
    }
    return true;
  }
};

struct DrawItem {
  const Mesh* mesh;
  int submesh;
  const Material* material;
  Mat4 model;
  int queue;
  int sorting_order;
  float distance;
  const Renderer* renderer;  // null for queued meshes
  int pass = -1;
  const std::vector<Mat4>* bones = nullptr;  // skin matrices of a skinned renderer
  // A static batch's range of the combined mesh (index_count 0: the whole sub-mesh).
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  bool batched = false;
  bool lightmap_baked = false;
  // A batched renderer out of this camera's view: drawn only inside a run of visible neighbours,
  // where it costs nothing to see (it is clipped) and keeps the run in one draw.
  bool bridge = false;
};

/// Whether `next` goes on a batched run that starts with `first` and ends before index `end`:
/// the same combined mesh, material, pass and lightmap (and lightmap area, unless it is baked
/// into the vertices), and the range right after.
bool JoinsRun(const DrawItem& first, std::uint32_t end, const DrawItem& next) {
  return next.batched && first.batched && next.mesh == first.mesh && next.submesh == first.submesh &&
         next.material == first.material && next.pass == first.pass && next.first_index == end &&
         next.lightmap_baked == first.lightmap_baked && next.renderer->lightmap_index == first.renderer->lightmap_index &&
         (first.lightmap_baked || first.renderer->lightmap_index < 0 ||
          next.renderer->lightmap_scale_offset == first.renderer->lightmap_scale_offset);
}

/// Calls `draw(item, first_index, index_count)` once per run of joinable items, in order. Runs
/// begin and end with a visible item: bridges alone, or at either end, are not drawn.
template <class DrawFn>
void ForEachRun(std::span<const DrawItem> items, DrawFn&& draw) {
  for (std::size_t i = 0; i < items.size();) {
    const DrawItem& item = items[i];
    if (item.bridge) {
      ++i;
      continue;
    }
    std::uint32_t count = item.index_count, drawn = count;
    std::size_t j = i + 1;
    if (item.batched)
      for (; j < items.size() && JoinsRun(item, item.first_index + count, items[j]); ++j) {
        count += items[j].index_count;
        if (!items[j].bridge) drawn = count;
      }
    draw(item, item.first_index, drawn);
    i = j;
  }
}

/// Opaque batched draws of one combined mesh and material take the distance of their nearest
/// member and sort by range after the unbatched draws at that distance, so that the sort leaves
/// neighbouring ranges together.
/// Bridges of a combined mesh and material with nothing visible are dropped.
void GatherBatchedRuns(std::vector<DrawItem>& opaque) {
  std::map<std::pair<const Mesh*, const Material*>, float> nearest;
  for (const DrawItem& item : opaque) {
    if (!item.batched || item.bridge) continue;
    auto [it, fresh] = nearest.try_emplace({item.mesh, item.material}, item.distance);
    if (!fresh) it->second = std::min(it->second, item.distance);
  }
  std::erase_if(opaque, [&](const DrawItem& item) { return item.bridge && !nearest.count({item.mesh, item.material}); });
  for (DrawItem& item : opaque)
    if (item.batched) item.distance = nearest[{item.mesh, item.material}];
}

/// Skin matrices of a skinned renderer, empty for every other one.
std::vector<Mat4> SkinOf(const Renderer& r) {
  if (const auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(&r)) return skinned->SkinMatrices();
  return {};
}

std::vector<std::shared_ptr<Component>> ActiveComponents(const Camera& camera) {
  std::vector<std::shared_ptr<Component>> out;
  if (!camera.object()) return out;
  for (const auto& c : camera.object()->components())
    if (c->is_active_and_enabled()) out.push_back(c);
  return out;
}

std::shared_ptr<Light> MainLight(const std::vector<std::shared_ptr<Light>>& lights) {
  if (auto sun = RenderSettings::Get().sun.lock(); !IsNull(sun) && sun->is_active_and_enabled()) return sun;
  std::shared_ptr<Light> best;
  for (const auto& l : lights)
    if (l->type == LightType::kDirectional && (!best || l->intensity > best->intensity)) best = l;
  return best;
}

void PublishSceneGlobals(const Camera& camera, const std::vector<std::shared_ptr<Light>>& lights) {
  static const int dir = PropertyToID("torvo_MainLightDir"), col = PropertyToID("torvo_MainLightColor"),
                   amb = PropertyToID("torvo_AmbientColor"), fog_col = PropertyToID("torvo_FogColor"),
                   fog_par = PropertyToID("torvo_FogParams"), cam_pos = PropertyToID("torvo_CameraPos"),
                   screen = PropertyToID("torvo_ScreenParams"), time = PropertyToID("torvo_Time");
  const RenderSettings& rs = RenderSettings::Get();
  if (auto light = MainLight(lights)) {
    const Vec3 toward = -light->transform().forward();
    ShaderGlobals::SetVector(dir, Vec4(toward, 0.0f));
    ShaderGlobals::SetColor(col, light->color * light->intensity);
  } else {
    ShaderGlobals::SetVector(dir, Vec4(0.577f, 0.577f, 0.577f, 0.0f));
    ShaderGlobals::SetColor(col, Color::Black());
  }
  ShaderGlobals::SetColor(amb, rs.ambient_light);
  ShaderGlobals::SetColor(fog_col, rs.fog_color);
  ShaderGlobals::SetVector(fog_par, Vec4(rs.fog_density, rs.fog_start_distance, rs.fog_end_distance, 0.0f));
  ShaderGlobals::SetVector(cam_pos, glm::inverse(camera.world_to_camera_matrix())[3]);
  ShaderGlobals::SetVector(screen, Vec4(static_cast<float>(camera.pixel_width()), static_cast<float>(camera.pixel_height()),
                                        0.0f, 0.0f));
  const Time& clock = camera.world().time();
  ShaderGlobals::SetVector(time, Vec4(static_cast<float>(clock.time_since_level_load()), clock.delta_time(), 0.0f, 0.0f));
}

void RunCommandBuffers(Camera& camera, CameraEvent event, Device& device) {
  const auto buffers = camera.GetCommandBuffers(event);
  for (const auto& cb : buffers) cb->Execute(device, &camera);
  // A buffer may leave another target current (a copy into a temporary); the camera's own
  // drawing after it goes on in the scene target.
  if (!buffers.empty() && event < CameraEvent::kBeforeImageEffects) {
    const auto& ctx = detail::CurrentCamera();
    device.SetRenderTarget(ctx.scene_target, ctx.viewport);
  }
}

void DrawItems(std::span<const DrawItem> items, const Camera& camera, Device& device, const KeywordSet& fog_keywords) {
  static const int lightmap_tex = PropertyToID("torvo_Lightmap"), lightmap_st = PropertyToID("torvo_LightmapST");
  const Mat4 view = camera.world_to_camera_matrix();
  const Mat4 proj = camera.projection_matrix();
  const auto& lightmaps = LightmapSettings::Get().lightmaps;
  ForEachRun(items, [&](const DrawItem& item, std::uint32_t first_index, std::uint32_t index_count) {
    DrawState state;
    state.first_index = first_index;
    state.index_count = index_count;
    state.model = item.model;
    state.view = view;
    state.projection = proj;
    state.extra_keywords = fog_keywords;
    state.invert_culling = detail::InvertCulling();
    if (item.bones) state.bones = *item.bones;
    if (item.renderer && item.renderer->lightmap_index >= 0 &&
        item.renderer->lightmap_index < static_cast<int>(lightmaps.size()) &&
        !IsNull(lightmaps[static_cast<std::size_t>(item.renderer->lightmap_index)].color)) {
      state.extra_keywords.Enable("LIGHTMAP_ON");
      state.extra_values.Set(lightmap_tex,
                             ShaderValue::Texture(lightmaps[static_cast<std::size_t>(item.renderer->lightmap_index)].color));
      state.extra_values.Set(lightmap_st, ShaderValue::Vector(item.lightmap_baked ? Vec4(1.0f, 1.0f, 0.0f, 0.0f)
                                                                                  : item.renderer->lightmap_scale_offset));
    }
    device.Draw(*item.mesh, item.submesh, *item.material, item.pass, state);
  });
}

/// The opaque draws again into a pooled depth texture, published as "_CameraDepthTexture" and
/// kept with the camera's temporaries (released when the camera has finished).
void DrawDepthTexture(const std::vector<DrawItem>& opaque, const Camera& camera, Device& device,
                      std::map<int, std::shared_ptr<RenderTexture>>& temporaries) {
  static const int depth_id = PropertyToID("_CameraDepthTexture"), zbuffer = PropertyToID("torvo_ZBufferParams");
  static const auto material = std::make_shared<Material>(Shader::Find("Hidden/Torvo/DepthOnly"), "DepthOnly");
  RenderTextureDesc d;
  d.width = std::max(1, camera.pixel_width());
  d.height = std::max(1, camera.pixel_height());
  d.depth_bits = 24;
  d.format = RenderTextureFormat::kDepth;
  if (auto it = temporaries.find(depth_id); it != temporaries.end()) RenderTexture::ReleaseTemporary(it->second);
  auto depth = RenderTexture::GetTemporary(d);
  temporaries[depth_id] = depth;
  device.SetRenderTarget(depth.get(), {0.0f, 0.0f, static_cast<float>(d.width), static_cast<float>(d.height)});
  device.Clear(true, false, Color::Black());
  const Mat4 view = camera.world_to_camera_matrix();
  const Mat4 proj = camera.projection_matrix();
  ForEachRun(opaque, [&](const DrawItem& item, std::uint32_t first_index, std::uint32_t index_count) {
    DrawState state;
    state.model = item.model;
    state.view = view;
    state.projection = proj;
    state.invert_culling = detail::InvertCulling();
    state.first_index = first_index;
    state.index_count = index_count;
    if (item.bones) state.bones = *item.bones;
    device.Draw(*item.mesh, item.submesh, *material, 0, state);
  });
  ShaderGlobals::SetTexture(depth_id, depth);
  ShaderGlobals::SetVector(zbuffer, Vec4(camera.near_clip_plane, camera.far_clip_plane, 0.0f, 0.0f));
}

void DrawProjections(const std::vector<const Renderer*>& visible, const Camera& camera,
                     const std::vector<std::shared_ptr<Projector>>& projectors, Device& device) {
  static const int projector_id = PropertyToID("torvo_Projector");
  for (const auto& p : projectors) {
    if (IsNull(p->material) || !p->material->shader() || !p->material->shader()->is_supported()) continue;
    const Mat4 clip = p->projection_matrix() * p->world_to_projector_matrix();
    const Frustum frustum(clip);
    DrawState state;
    state.view = camera.world_to_camera_matrix();
    state.projection = camera.projection_matrix();
    state.extra_values.Set(projector_id, ShaderValue::Matrix(clip));
    state.invert_culling = detail::InvertCulling();
    for (const Renderer* r : visible) {
      if (p->ignore_layers & (1u << static_cast<unsigned>(r->object()->layer() & 31))) continue;
      if (!frustum.Intersects(r->bounds())) continue;
      auto mesh = r->mesh();
      state.model = r->object()->transform().local_to_world();
      const std::vector<Mat4> bones = SkinOf(*r);
      state.bones = bones;
      for (int s = 0; s < mesh->submesh_count(); ++s) device.Draw(*mesh, s, *p->material, -1, state);
    }
  }
}

void RenderCameraWith(Camera& camera, Device& device, const SceneLists& scene, UiPass* ui) {
  const RendererList& renderers = scene.renderers;
  const auto& lights = scene.lights;
  if (!camera.object()) return;
  auto keep_alive = SharedFrom(static_cast<Component*>(&camera));
  const auto components = ActiveComponents(camera);
  // Hooks draw with this camera's matrices; where the scene goes is settled after culling.
  Mat4 view = camera.world_to_camera_matrix();
  Mat4 proj = camera.projection_matrix();
  // Command-buffer temporaries of this camera, released when it has finished (also when a hook
  // ends the rendering early).
  std::map<int, std::shared_ptr<RenderTexture>> buffer_temporaries;
  struct ReleaseAll {
    std::map<int, std::shared_ptr<RenderTexture>>& temps;
    ~ReleaseAll() {
      for (auto& [id, rt] : temps) RenderTexture::ReleaseTemporary(rt);
    }
  } release_temporaries{buffer_temporaries};
  detail::CameraContext context{&camera, IsNull(camera.target_texture) ? nullptr : camera.target_texture.get(),
                                camera.pixel_rect(), view, proj, camera.invert_culling, &buffer_temporaries};
  detail::CameraScope scope(context);

  for (const auto& c : components) c->OnPreCull(camera);
  if (!camera.object()) return;  // a hook destroyed the camera at once
  // OnPreCull may move the camera or change its projection.
  view = camera.world_to_camera_matrix();
  proj = camera.projection_matrix();
  detail::CurrentCamera().view = view;
  detail::CurrentCamera().projection = proj;

  // --- culling ---
  const Frustum frustum(proj * view);
  // From the view, which a reflection camera sets apart from its transform.
  const Mat4 camera_to_world = glm::inverse(view);
  const Vec3 eye(camera_to_world[3]);
  const Vec3 forward = Normalized(Vec3(camera_to_world * Vec4(0.0f, 0.0f, -1.0f, 0.0f)));
  std::vector<const Renderer*> visible;
  std::vector<std::shared_ptr<Material>> replaced;  // materials made for a replacement shader
  std::deque<std::vector<Mat4>> skins;              // stable addresses for the draw items
  std::vector<DrawItem> opaque, transparent;
  auto place = [&](const Mesh* mesh, int submesh, const Material* mat, const Mat4& model, int order, const Bounds& b,
                   const Renderer* r, const std::vector<Mat4>* bones, const StaticBatchPart* batch = nullptr,
                   IndexRange range = {}, bool bridge = false) {
    if (!mat || !mat->shader() || !mat->shader()->is_supported()) return;
    // Under a replacement shader every renderer draws with a material of its own: no run to join.
    if (bridge && camera.replacement_shader()) return;
    std::vector<int> passes{-1};
    if (const auto& rep = camera.replacement_shader()) {
      if (!camera.replacement_tag().empty()) {
        // The renderer's value of the tag picks the replacement's passes with the same value
        // (their own tag, else the shader's): one shader can stand in for every render type.
        const std::string value = mat->shader()->tag(camera.replacement_tag());
        passes.clear();
        for (int p = 0; p < rep->pass_count(); ++p)
          if (rep->pass_tag(p, camera.replacement_tag()) == value) passes.push_back(p);
        if (passes.empty()) return;
        if (static_cast<int>(passes.size()) == rep->pass_count()) passes = {-1};
      }
      auto m = std::make_shared<Material>(*mat);
      m->set_shader(rep);
      m->set_render_queue(-1);
      replaced.push_back(m);
      mat = m.get();
    }
    const float d = glm::dot(b.center - eye, forward);
    for (int pass : passes) {
      DrawItem item{mesh, submesh, mat, model, mat->render_queue(), order, d, r, pass, bones};
      if (batch) {
        item.first_index = range.first;
        item.index_count = range.count;
        item.batched = true;
        item.lightmap_baked = batch->lightmap_baked;
        item.bridge = bridge;
        if (bridge && item.queue >= kTransparentQueue) continue;
      }
      (item.queue < kTransparentQueue ? opaque : transparent).push_back(item);
    }
  };
  for (const auto& r : renderers) {
    if (r->object() == nullptr || !r->is_active_and_enabled()) continue;
    const int layer = r->object()->layer();
    if (!(camera.culling_mask & (1u << static_cast<unsigned>(layer & 31)))) continue;
    auto mesh = r->mesh();
    if (!mesh || r->shared_materials.empty()) continue;
    const Bounds b = r->bounds();
    const float limit = camera.layer_cull_distances[static_cast<std::size_t>(layer & 31)];
    const bool in_view = frustum.Intersects(b) && !(limit > 0.0f && glm::length(b.center - eye) > limit);
    const StaticBatchPart* batch = ActiveStaticBatch(*r);
    if (batch) {
      const auto root = batch->root.lock();
      const Mat4& model = root->transform().local_to_world();
      const auto& mats = r->shared_materials;
      for (std::size_t s = 0; s < batch->ranges.size(); ++s) {
        if (batch->ranges[s].count == 0) continue;
        const auto& mat = mats[std::min(s, mats.size() - 1)];
        place(batch->mesh.get(), 0, IsNull(mat) ? nullptr : mat.get(), model, r->sorting_order, b, r.get(), nullptr,
              batch, batch->ranges[s], !in_view);
      }
    }
    if (!in_view) continue;
    visible.push_back(r.get());
    if (batch) continue;
    const Mat4& model = r->object()->transform().local_to_world();
    const std::vector<Mat4>* bones = nullptr;
    if (std::vector<Mat4> skin = SkinOf(*r); !skin.empty()) bones = &skins.emplace_back(std::move(skin));
    for (int s = 0; s < mesh->submesh_count(); ++s) {
      const auto& mats = r->shared_materials;
      const auto& mat = mats[std::min<std::size_t>(static_cast<std::size_t>(s), mats.size() - 1)];
      place(mesh.get(), s, IsNull(mat) ? nullptr : mat.get(), model, r->sorting_order, b, r.get(), bones);
    }
  }
  for (const auto& q : detail::QueuedMeshes()) {
    if (!(camera.culling_mask & (1u << static_cast<unsigned>(q.layer & 31)))) continue;
    const Mesh& m = *q.mesh;
    Bounds b{Vec3(q.matrix * Vec4(m.bounds().center, 1.0f)), m.bounds().extents};
    place(q.mesh.get(), q.submesh, q.material.get(), q.matrix, 0, b, nullptr, nullptr);
  }
  for (const Renderer* r : visible) {
    detail::RenderAccess::MarkSeen(*r);
    for (const auto& c : r->object()->components())
      if (c->is_active_and_enabled()) c->OnWillRenderObject(camera);
  }

  for (const auto& c : components) c->OnPreRender(camera);
  if (!camera.object()) return;

  GatherBatchedRuns(opaque);
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.sorting_order != b.sorting_order) return a.sorting_order < b.sorting_order;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.batched != b.batched) return !a.batched;
    if (!a.batched) return false;
    if (a.mesh != b.mesh) return std::less<const Mesh*>()(a.mesh, b.mesh);
    if (a.material != b.material) return std::less<const Material*>()(a.material, b.material);
    return a.first_index < b.first_index;
  });
  // Sorting order first: camera canvases join this pass by their own order (below).
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.sorting_order != b.sorting_order) return a.sorting_order < b.sorting_order;
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.distance > b.distance;
  });

  // --- target ---
  std::vector<std::shared_ptr<Component>> effects;
  if (SystemInfo::Get().supports_image_effects)
    for (const auto& c : components)
      if (c->HasImageEffect()) effects.push_back(c);
  std::shared_ptr<RenderTexture> final_target = IsNull(camera.target_texture) ? nullptr : camera.target_texture;
  std::shared_ptr<RenderTexture> scene_target = final_target;
  Rect viewport = camera.pixel_rect();
  const bool forced = effects.empty() && camera.force_into_render_texture && !final_target;
  if (!effects.empty() || forced) {
    RenderTextureDesc d;
    d.width = std::max(1, camera.pixel_width());
    d.height = std::max(1, camera.pixel_height());
    d.depth_bits = 24;
    const SystemInfo& info = SystemInfo::Get();
    d.format = camera.allow_hdr && info.SupportsRenderTextureFormat(RenderTextureFormat::kARGBHalf)
                   ? RenderTextureFormat::kDefaultHDR
                   : RenderTextureFormat::kDefault;
    scene_target = RenderTexture::GetTemporary(d);
    viewport = {0.0f, 0.0f, static_cast<float>(d.width), static_cast<float>(d.height)};
  }

  detail::CurrentCamera().scene_target = scene_target.get();
  detail::CurrentCamera().viewport = viewport;
  PublishSceneGlobals(camera, lights);
  if (camera.depth_texture) DrawDepthTexture(opaque, camera, device, buffer_temporaries);

  device.SetRenderTarget(scene_target.get(), viewport);
  switch (camera.clear_flags) {
    case CameraClearFlags::kSkybox: Graphics::ClearWithSkybox(true, camera); break;
    case CameraClearFlags::kSolidColor: device.Clear(true, true, camera.background_color); break;
    case CameraClearFlags::kDepth: device.Clear(true, false, camera.background_color); break;
    case CameraClearFlags::kNothing: break;
  }

  KeywordSet fog;
  const RenderSettings& rs = RenderSettings::Get();
  if (rs.fog)
    fog.Enable(rs.fog_mode == FogMode::kLinear ? "FOG_LINEAR" : rs.fog_mode == FogMode::kExponential ? "FOG_EXP" : "FOG_EXP2");

  RunCommandBuffers(camera, CameraEvent::kBeforeForwardOpaque, device);
  DrawItems(opaque, camera, device, fog);
  if (!scene.projectors.empty()) {
    std::vector<const Renderer*> receivers;
    for (const DrawItem& item : opaque)
      if (item.renderer && !item.bridge && (receivers.empty() || receivers.back() != item.renderer))
        receivers.push_back(item.renderer);
    std::sort(receivers.begin(), receivers.end());
    receivers.erase(std::unique(receivers.begin(), receivers.end()), receivers.end());
    DrawProjections(receivers, camera, scene.projectors, device);
  }
  RunCommandBuffers(camera, CameraEvent::kAfterForwardOpaque, device);
  RunCommandBuffers(camera, CameraEvent::kBeforeForwardAlpha, device);
  // The camera's canvases draw among the transparent objects: each after the objects of its
  // sorting order and below, so an effect ordered above its panel shows in front of it.
  std::size_t drawn = 0;
  const auto draw_through = [&](int order) {
    std::size_t end = drawn;
    while (end < transparent.size() && transparent[end].sorting_order <= order) ++end;
    DrawItems(std::span<const DrawItem>(transparent).subspan(drawn, end - drawn), camera, device, fog);
    drawn = end;
  };
  if (ui)
    for (Canvas* canvas : ui->CanvasesFor(camera)) {
      draw_through(canvas->sorting_order);
      ui->DrawCameraCanvas(*canvas, device);
    }
  draw_through(std::numeric_limits<int>::max());
  RunCommandBuffers(camera, CameraEvent::kAfterForwardAlpha, device);

  if (!effects.empty()) {
    RunCommandBuffers(camera, CameraEvent::kBeforeImageEffects, device);
    std::shared_ptr<RenderTexture> source = scene_target;
    for (std::size_t i = 0; i < effects.size(); ++i) {
      const bool last = i + 1 == effects.size();
      std::shared_ptr<RenderTexture> dest = last ? final_target : RenderTexture::GetTemporary(scene_target->desc());
      effects[i]->OnRenderImage(camera, *source, dest.get());
      // Each intermediate is read by exactly one effect, so it can go back at once.
      RenderTexture::ReleaseTemporary(source);
      source = dest;
    }
    RunCommandBuffers(camera, CameraEvent::kAfterImageEffects, device);
  } else if (forced) {
    Graphics::Blit(scene_target.get(), nullptr);  // into the camera's rectangle of the screen
    RenderTexture::ReleaseTemporary(scene_target);
  }
  if (scene_target != final_target) {
    // The intermediate went back to the pool: from here on the camera target is the final one.
    detail::CurrentCamera().scene_target = final_target.get();
    detail::CurrentCamera().viewport = camera.pixel_rect();
  }

  for (const auto& c : components) c->OnPostRender(camera);
  RunCommandBuffers(camera, CameraEvent::kAfterEverything, device);
  // The depth texture goes back with the camera's temporaries: no global may keep it.
  if (camera.depth_texture) ShaderGlobals::SetTexture(PropertyToID("_CameraDepthTexture"), TextureRef{});
}

}  // namespace

void SceneRenderer::RenderCamera(Camera& camera, Device& device) {
  if (!camera.object()) return;
  SceneLists scene;
  CollectWorld(camera.world(), scene);
  RenderCameraWith(camera, device, scene, nullptr);
}

SceneRenderer::SceneRenderer(World& world, std::shared_ptr<Device> device) : world_(world), device_(std::move(device)) {
  RegisterRenderAssetDecoders();
  ui_ = std::make_unique<UiPass>();
  Graphics::SetDevice(device_);
  system_id_ = world_.AddSystem(FramePhase::kRender, [this] { RenderFrame(); });
}

SceneRenderer::~SceneRenderer() {
  world_.RemoveSystem(system_id_);
  if (Graphics::shared_device() == device_) Graphics::SetDevice(nullptr);
}

void SceneRenderer::RenderFrame() {
  if (device_->screen_width() != world_.application().screen_width() ||
      device_->screen_height() != world_.application().screen_height())
    device_->ResizeScreen(world_.application().screen_width(), world_.application().screen_height());

  SceneLists scene;
  CollectWorld(world_, scene);
  RendererList& renderers = scene.renderers;
  for (auto& r : renderers) r->seen_this_frame_ = false;
  ui_->BeginFrame(world_);

  for (auto& camera : Camera::AllCameras(world_)) {
    if (!camera->is_active_and_enabled()) continue;  // an earlier camera's hook may switch it off
    RenderCameraWith(*camera, *device_, scene, ui_.get());
  }
  detail::QueuedMeshes().clear();
  ui_->DrawOverlay(*device_);
  ui_->EndFrame();

  // Visibility changes, after every camera has had its say. Renderers that left the list
  // (disabled, deactivated) lose their visibility too.
  auto notify = [](Renderer& r, bool visible) {
    r.visible_ = visible;
    if (!r.object()) return;
    for (const auto& c : r.object()->components()) {
      if (!c->is_active_and_enabled() && c.get() != &r) continue;
      if (visible)
        c->OnBecameVisible();
      else
        c->OnBecameInvisible();
    }
  };
  for (auto& r : renderers)
    if (r->seen_this_frame_ != r->visible_) notify(*r, r->seen_this_frame_);
  if (!visible_last_.empty()) {
    std::unordered_set<const Renderer*> present(renderers.size());
    for (auto& r : renderers) present.insert(r.get());
    for (auto& weak : visible_last_) {
      auto r = weak.lock();
      if (r && r->visible_ && !present.count(r.get())) notify(*r, false);
    }
  }
  visible_last_.clear();
  for (auto& r : renderers)
    if (r->visible_) visible_last_.push_back(r);

  RenderTexture::TickTemporaryPool();
  if (present_) device_->Present();
  ++frames_;
}

}  // namespace torvo
