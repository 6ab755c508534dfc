/*
 * Hides renderers, and pauses particle systems, that lie farther from a camera than their own
 * distance. StartStep must run before Cull, since it caches the squared distance, the position and
 * the component handles that Switch reads. DistanceCuller drives the rest: OnPreCull passes the
 * position of its own object's camera to Evaluate, which calls Cull on the filed components once
 * the camera has moved far enough. Switch reports whether the state flipped, so the effect classes
 * touch their particles only then.
 */
#include "graphics/quality/distance_lod.h"

#include <algorithm>

#include "torvo/anim/particle_system.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/camera.h"
#include "torvo/render/renderer.h"

namespace {

float SquaredDistance(const torvo::Vec3& a, const torvo::Vec3& b) {
  const torvo::Vec3 d = a - b;
  return glm::dot(d, d);
}

// Within the distance (equal included) is visible; true when the state has to change.
bool NeedsSwitch(const torvo::Vec3& cameraPos, const torvo::Vec3& position, float sqrDistance, bool visible) {
  // Both sides are squared, which spares the root: a distance of 10 is stored as 100, and a camera
  // exactly 10 away still counts as within.
  const bool within = SquaredDistance(cameraPos, position) <= sqrDistance;
  return within != visible;
}

template <class T>
std::vector<torvo::Handle<T>> ActiveBelow(torvo::SceneObject& root) {
  std::vector<torvo::Handle<T>> out;
  for (const auto& c : root.GetComponentsInChildren<T>(false)) out.emplace_back(c);
  return out;
}

// The system alone, not its children: a hidden effect keeps its particles where they were.
void SetPlaying(const torvo::Handle<torvo::ParticleSystem>& handle, bool playing) {
  auto ps = handle.Get();
  if (!ps) return;
  if (playing) ps->Play();
  else ps->Pause();
}

template <class T>
void Append(std::vector<torvo::Handle<T>>& list, const std::shared_ptr<T>& item) {
  if (item) list.emplace_back(item);
}

// Destroyed components are dropped as the list is walked.
template <class T, class F>
void ForLive(std::vector<torvo::Handle<T>>& list, F f) {
  std::erase_if(list, [](const torvo::Handle<T>& h) { return !h; });
  // Indexing with a fresh size each turn lets f add to the list, which could move its storage;
  // live keeps the component alive during the call.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (auto live = list[i].Get()) f(*live);
}

}  // namespace

void DistanceLOD::StartStep() {
  // Taken once: a later change of distance, or a move of the object, counts only after StartStep
  // runs again.
  sqrDistance = distance * distance;
  position = transform().position();
  renderer = object()->GetComponent<torvo::Renderer>();
}

bool DistanceLOD::Switch(const torvo::Vec3& cameraPos) {
  // The comparison is with the remembered isVisible, not with the renderer, so a switch made
  // elsewhere on the renderer stays until the next crossing.
  if (!NeedsSwitch(cameraPos, position, sqrDistance, isVisible)) return false;
  isVisible = !isVisible;
  if (auto r = renderer.Get()) r->set_enabled(isVisible);
  return true;
}

void DistanceLOD::Cull(const torvo::Vec3& cameraPos) { Switch(cameraPos); }

void DistanceLODGroup::StartStep() {
  sqrDistance = distance * distance;
  position = transform().position();
  // Collected once, from the active objects; a renderer destroyed later gives a null handle and is
  // passed over in Switch.
  renderers = ActiveBelow<torvo::Renderer>(*object());
}

bool DistanceLODGroup::Switch(const torvo::Vec3& cameraPos) {
  if (!NeedsSwitch(cameraPos, position, sqrDistance, isVisible)) return false;
  isVisible = !isVisible;
  for (const auto& handle : renderers)
    if (auto r = handle.Get()) r->set_enabled(isVisible);
  return true;
}

void DistanceLODGroup::Cull(const torvo::Vec3& cameraPos) { Switch(cameraPos); }

void EffectLOD::StartStep() {
  DistanceLOD::StartStep();
  ps = object()->GetComponent<torvo::ParticleSystem>();
}

void EffectLOD::Cull(const torvo::Vec3& cameraPos) {
  if (Switch(cameraPos)) SetPlaying(ps, isVisible);
}

void EffectLODGroup::StartStep() {
  DistanceLODGroup::StartStep();
  particleSystems = ActiveBelow<torvo::ParticleSystem>(*object());
}

void EffectLODGroup::Cull(const torvo::Vec3& cameraPos) {
  if (!Switch(cameraPos)) return;
  for (const auto& ps : particleSystems) SetPlaying(ps, isVisible);
}

void DistanceCuller::AddLOD(const std::shared_ptr<DistanceLOD>& lod) { Append(LODs, lod); }
void DistanceCuller::AddLOD(const std::vector<std::shared_ptr<DistanceLOD>>& lods) {
  for (const auto& lod : lods) Append(LODs, lod);
}
void DistanceCuller::AddLODGroups(const std::shared_ptr<DistanceLODGroup>& group) { Append(LODGroups, group); }
void DistanceCuller::AddLODGroups(const std::vector<std::shared_ptr<DistanceLODGroup>>& groups) {
  for (const auto& group : groups) Append(LODGroups, group);
}

void DistanceCuller::OnPreCull(torvo::Camera& camera) {
  // Only the camera on this same object counts; with a second viewpoint the two could take turns
  // flipping the components.
  if (camera.object() == object()) Evaluate(camera.transform().position());
}

// A move of less than one unit since the last evaluation is skipped. The reference point advances
// only with an evaluation, so slow moves add up: steps of 0.6 along a line give 0.36, skipped,
// then 1.44, evaluated.
void DistanceCuller::Evaluate(const torvo::Vec3& cameraPos) {
  // The first frame is evaluated wherever the camera starts: measured from a remembered origin, a
  // camera starting near it would otherwise never cull.
  if (evaluated_ && SquaredDistance(cameraPos, lastCameraPos) < 1.0f) return;
  evaluated_ = true;
  ++evaluations_;
  ForLive(LODs, [&](DistanceLOD& lod) { lod.Cull(cameraPos); });
  ForLive(LODGroups, [&](DistanceLODGroup& group) { group.Cull(cameraPos); });
  lastCameraPos = cameraPos;
}

void RegisterDistanceCullingComponents() {
  // The static's initialiser runs on the first call only, so repeated calls register nothing
  // twice.
  static const bool registered = [] {
    using torvo::ComponentRegistry;
    ComponentRegistry::Register<DistanceLOD>("DistanceLOD")
        .ScriptPath("DistanceLOD")
        .Field("distance", &DistanceLOD::distance)
        .Field("isVisible", &DistanceLOD::isVisible);
    ComponentRegistry::Register<DistanceLODGroup>("DistanceLODGroup")
        .ScriptPath("DistanceLODGroup")
        .Field("distance", &DistanceLODGroup::distance)
        .Field("isVisible", &DistanceLODGroup::isVisible);
    ComponentRegistry::Register<EffectLOD>("EffectLOD")
        .ScriptPath("EffectLOD")
        .Field("distance", &EffectLOD::distance)
        .Field("isVisible", &EffectLOD::isVisible);
    ComponentRegistry::Register<EffectLODGroup>("EffectLODGroup")
        .ScriptPath("EffectLODGroup")
        .Field("distance", &EffectLODGroup::distance)
        .Field("isVisible", &EffectLODGroup::isVisible);
    ComponentRegistry::Register<DistanceCuller>("DistanceCuller").ScriptPath("DistanceCuller");
    return true;
  }();
  (void)registered;
}
