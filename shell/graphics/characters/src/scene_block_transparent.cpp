/*
 * Fades out scenery that stands between the role and the main camera, and restores it once the
 * view is free. OnStart prepares the layer mask and shader table that the sweeps need.
 * OnLateUpdate runs Cast when something moved, which marks the renderers hit through Track;
 * StepAlpha then moves each alpha in the direction its fadeOut mark gives and lists finished
 * entries, which are erased last.
 */
#include "graphics/characters/scene_block_transparent.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/shader_cache.h"
#include "graphics/quality/shader_id.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/physics/collider.h"
#include "torvo/render/camera.h"

namespace Vantrel {
namespace {

constexpr float kMoveEpsilon = 1e-10f;
constexpr float kSweepRadius = 0.1f;

// Scenery shader -> its transparent variant.
constexpr std::pair<const char*, const char*> kSceneryVariants[] = {
    {"Vantrel/Diffuse", "Hidden/Vantrel/Transparent/Diffuse"},
    {"Vantrel/Transparent/Cutout/Diffuse", "Hidden/Vantrel/Transparent/Transparent Cutout"},
    {"Vantrel/Self-Illumin/Diffuse", "Hidden/Vantrel/Transparent/Illumin-Diffuse"},
    {"Vantrel/Self-Illumin/Transparent Cutout", "Hidden/Vantrel/Transparent/Illumin-AlphaTest"},
};

float SquaredDistance(const torvo::Vec3& a, const torvo::Vec3& b) {
  const torvo::Vec3 d = a - b;
  return glm::dot(d, d);
}

void SetAlpha(const std::vector<std::shared_ptr<torvo::Material>>& materials, float alpha) {
  const int color = ShaderID::Get().Color;
  for (const auto& m : materials) {
    if (!m) continue;
    torvo::Color c = m->GetColor(color);
    c.a = alpha;
    m->SetColor(color, c);
  }
}

}  // namespace

void SceneBlockTransparent::OnStart() {
  constexpr std::string_view kLayers[] = {"Default", "Scene", "Reflect", "ReflectScene"};
  layerMask = torvo::LayerMaskOf(kLayers);
  for (const auto& [from, to] : kSceneryVariants) replaceShaders[from] = ShaderCache::Find(to);
}

// The address alone could match a new renderer placed where a destroyed one was, so the handle
// must agree as well. The returned pointer goes into the vector and may not survive adding or
// erasing entries.
const SceneBlockTransparent::TransparentData* SceneBlockTransparent::Find(const torvo::Renderer* renderer) const {
  for (const Tracked& t : transparentRenderers)
    if (t.key == renderer && t.renderer.Is(renderer) && t.renderer) return &t.data;
  return nullptr;
}

void SceneBlockTransparent::Track(const std::shared_ptr<torvo::Renderer>& renderer) {
  for (Tracked& t : transparentRenderers)
    if (t.key == renderer.get() && t.renderer.Is(renderer.get())) {
      // A renderer already tracked keeps its saved materials and current alpha; only the mark is
      // renewed.
      t.data.fadeOut = true;
      return;
    }
  Tracked t;
  t.renderer = renderer;
  t.key = renderer.get();
  // Saved before the fade's own list is taken and changed, as StepAlpha and OnDisable hand this
  // one back.
  t.data.defaultMaterials = renderer->shared_materials;
  t.data.materials = renderer->materials();
  for (const auto& m : t.data.materials) {
    if (!m || !m->shader()) continue;
    // A shader outside the table, or one whose variant was not found, leaves the material's shader
    // alone.
    if (auto it = replaceShaders.find(m->shader()->name()); it != replaceShaders.end() && it->second)
      m->set_shader(it->second);
  }
  transparentRenderers.push_back(std::move(t));
}

void SceneBlockTransparent::Cast(const torvo::Vec3& camera) {
  ++casts_;
  // Marks are cleared first and set again by Track, so a renderer no longer hit turns to fading
  // back in.
  for (Tracked& t : transparentRenderers) t.data.fadeOut = false;
  const torvo::Vec3 toward = camera - origin;
  const float distance = glm::length(toward);
  const int hits = torvo::Physics::SphereCastAll(origin, kSweepRadius, toward, hitResults, distance, layerMask);
  for (int i = 0; i < hits; ++i) {
    torvo::RaycastHit& hit = hitResults[static_cast<std::size_t>(i)];
    if (hit.collider && hit.collider->object())
      for (const auto& r : hit.collider->object()->GetComponentsInChildren<torvo::MeshRenderer>())
        if (r->is_active_and_enabled()) Track(r);
    hit = {};  // the buffer must not keep a blocker alive until the next sweep
  }
}

void SceneBlockTransparent::StepAlpha(float dt) {
  const float target = std::isnan(targetAlpha) ? 0.0f : std::clamp(targetAlpha, 0.0f, 1.0f);
  // Without a fade time the ends are reached at once (a step of x / 0 would be infinite or NaN).
  const float step = fadeTime > 0.0f ? (1.0f - target) / fadeTime * dt : 1.0f;
  for (std::size_t i = 0; i < transparentRenderers.size(); ++i) {
    Tracked& t = transparentRenderers[i];
    auto renderer = t.renderer.Get();
    if (!renderer) {
      removedRenderers.push_back(i);  // destroyed while faded: nothing to give back
      continue;
    }
    TransparentData& d = t.data;
    if (d.fadeOut) {
      if (d.alpha > target) {
        d.alpha = std::max(d.alpha - step, target);
        SetAlpha(d.materials, d.alpha);
      }
      continue;
    }
    d.alpha += step;
    if (d.alpha < 1.0f) {
      SetAlpha(d.materials, d.alpha);
    } else {
      renderer->shared_materials = d.defaultMaterials;
      removedRenderers.push_back(i);
    }
  }
}

void SceneBlockTransparent::OnLateUpdate() {
  if (auto camera = torvo::Camera::main(world())) {
    origin = GraphicsManager::RolePosition() + torvo::Vec3(0.0f, 1.0f, 0.0f);
    const torvo::Vec3 position = camera->transform().position();
    // While neither camera nor role moves, the last marks stay in force and the sweep is saved.
    if (sweepDue_ || SquaredDistance(position, lastCamerPos) >= kMoveEpsilon ||
        SquaredDistance(origin, lastOrgin) >= kMoveEpsilon) {
      sweepDue_ = false;
      lastCamerPos = position;
      lastOrgin = origin;
      Cast(position);
    }
  }
  // Runs without a sweep or a camera too, so fades under way keep moving.
  StepAlpha(world().time().delta_time());
  // The indices are ascending, so erasing starts from the back: for 1 and 3, removing 1 first
  // would move entry 3 to 2.
  for (auto it = removedRenderers.rbegin(); it != removedRenderers.rend(); ++it)
    transparentRenderers.erase(transparentRenderers.begin() + static_cast<std::ptrdiff_t>(*it));
  removedRenderers.clear();
}

// No further step will run, so the saved materials go back at once instead of fading in.
void SceneBlockTransparent::OnDisable() {
  for (Tracked& t : transparentRenderers)
    if (auto renderer = t.renderer.Get()) renderer->shared_materials = t.data.defaultMaterials;
  transparentRenderers.clear();
  removedRenderers.clear();
  // Whatever moved while the component was off is swept again when it is back on.
  sweepDue_ = true;
}

}  // namespace Vantrel
