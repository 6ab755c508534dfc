/*
 * Holds what the trail kinds share: a mesh grid of fixed size, with columns along the trail and
 * rows across it, whose vertices are rewritten as sections arrive. A trail calls CreateRibbon
 * once, TakeHost to bind the animated root and BeginRecording to start. Each frame SampleSteps
 * then replays the animation since the last frame in steps of STEP, calling back for a section at
 * each, and RebuildVertices stretches the sections over all columns.
 */
#include "graphics/effects/weapon_trail_base.h"

#include <algorithm>
#include <cmath>

#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"

namespace Vantrel::WeaponTrail {
namespace {

// Per axis: the difference wrapped into 0..360, the long way round taken as the short one.
torvo::Vec3 LerpAngles(const torvo::Vec3& from, const torvo::Vec3& to, float d) {
  torvo::Vec3 out;
  for (int a = 0; a < 3; ++a) {
    // From 350 to 10 the remainder is -340, which becomes 20, so halfway is 360 and not 180.
    float diff = std::fmod(to[a] - from[a], 360.0f);
    if (diff < 0.0f) diff += 360.0f;
    if (diff > 180.0f) diff -= 360.0f;
    out[a] = from[a] + diff * d;
  }
  return out;
}

}  // namespace

int WeaponTrailBase::ColumnsFor(float time) {
  // Two columns at least: a ribbon of one column has no length (and its UVs would divide by 0).
  const double columns = std::floor(static_cast<double>(time) / static_cast<double>(STEP));
  // The clamp comes before the cast because converting a double outside int's range is undefined.
  // A result that is not finite counts as 2.
  return static_cast<int>(std::clamp(std::isfinite(columns) ? columns : 2.0, 2.0, static_cast<double>(kMaxColumns)));
}

void WeaponTrailBase::SetHostInfo(std::shared_ptr<torvo::Transform>, std::shared_ptr<torvo::Animation>) {}

void WeaponTrailBase::TakeHost(const std::shared_ptr<torvo::Transform>& rootTr,
                               const std::shared_ptr<torvo::Animation>& rootAnim) {
  _rootTr = rootTr;
  _rootAnimation = rootAnim;
  // The states of an earlier host are dropped, so binding again replaces them.
  _allAnimationStates.clear();
  if (!torvo::IsNull(rootAnim))
    for (const auto& state : rootAnim->states()) _allAnimationStates.emplace_back(state);
}

bool WeaponTrailBase::CreateRibbon(int rows, const std::vector<torvo::Color>* column_colors) {
  _tr = &transform();
  _renderer = object()->GetComponent<torvo::Renderer>();
  _vertexCountPerSection = rows;
  // Written as a negation so that a NaN time is refused too.
  if (!(_time > 0.0f)) {
    torvo::Log::Error("[ProceduralSimple.Awake] time MUST be bigger than 0!");
    set_enabled(false);
    return false;
  }
  _maxSections = ColumnsFor(_time);
  const int n = _maxSections, m = rows;
  _meshVertices.assign(static_cast<std::size_t>(n * m), torvo::Vec3(0.0f));
  auto mesh = std::make_shared<torvo::Mesh>(object()->name() + " Trail");
  mesh->positions = _meshVertices;
  mesh->uv0.resize(_meshVertices.size());
  // u runs from 0 at the newest column to 1 at the oldest, v across the rows. Both divisors need
  // at least 2 columns and 2 rows.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      mesh->uv0[static_cast<std::size_t>(i * m + j)] = {static_cast<float>(i) / static_cast<float>(n - 1),
                                                        static_cast<float>(j) / static_cast<float>(m - 1)};
  if (column_colors) {
    mesh->colors.resize(_meshVertices.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) mesh->colors[static_cast<std::size_t>(i * m + j)] = (*column_colors)[static_cast<std::size_t>(i)];
  }
  std::vector<std::uint32_t> triangles(static_cast<std::size_t>(6 * (n - 1) * (m - 1)));
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < m; ++j) {
      // Each gap between columns holds m - 1 quads of 6 indices. With m = 2, the quad at i = 1, j
      // = 0 starts at index 6 and uses vertices 2, 3, 4 and 4, 3, 5.
      const auto at = static_cast<std::size_t>((j + i * (m - 1)) * 6);
      const auto a = static_cast<std::uint32_t>(i * m + j), b = static_cast<std::uint32_t>((i + 1) * m + j);
      const std::uint32_t quad[6] = {a, a + 1, b, b, a + 1, b + 1};
      std::copy(quad, quad + 6, triangles.begin() + static_cast<std::ptrdiff_t>(at));
    }
  mesh->SetTriangles(std::move(triangles));
  mesh->RecalculateBounds();
  _mesh = mesh;
  if (auto filter = object()->GetComponent<torvo::MeshFilter>()) filter->mesh = _mesh;
  else object()->AddComponent<torvo::MeshFilter>()->mesh = _mesh;
  return true;
}

// Returns false when no host is bound or no known state is playing, and the callers then leave the
// ribbon as it is. True does not promise a new section.
bool WeaponTrailBase::SampleSteps(const std::function<void()>& add_section) {
  auto root = _rootTr.Get();
  auto animation = _rootAnimation.Get();
  if (!root || !animation) return false;
  std::shared_ptr<torvo::AnimationState> state;
  for (const auto& h : _allAnimationStates) {
    auto s = h.Get();
    if (s && animation->IsPlaying(s->name())) {
      state = s;
      break;
    }
  }
  if (!state) return false;
  if (!_lastAnimState.Is(state.get())) {
    // A new state: this frame is its reference, with no samples.
    _lastAnimStateTime = state->time();
    _lastRootPosition = root->position();
    _lastRootEulerAngles = root->euler_angles();
    _lastAnimState = state;
  }
  const float t = state->time(), t0 = _lastAnimStateTime;
  const torvo::Vec3 p = root->position(), e = root->euler_angles();
  // Time that stood still or went back adds no section, but still becomes the next reference.
  if (t > t0) {
    // A long jump (a hitch, a paused game) samples only what the ribbon can hold.
    float a = std::max(t0, t - _time);
    // If t is 2.5 steps past t0, samples fall at 1, 2 and 3 steps. The last one overshoots t, and
    // the clamp on d holds the root at its present pose for it.
    do {
      a += STEP;
      state->set_time(a);
      const float d = torvo::Clamp01((a - t0) / (t - t0));
      root->set_euler_angles(LerpAngles(_lastRootEulerAngles, e, d));
      root->set_position(_lastRootPosition + (p - _lastRootPosition) * d);
      // Sampling must follow the changes to time and root and precede the callback, which reads
      // the points' world positions.
      animation->Sample();
      add_section();
    } while (t > a);
  }
  // The loop moved the real state and root, so both are put back or the trail would disturb the
  // character's motion.
  state->set_time(t);
  root->set_position(p);
  root->set_euler_angles(e);
  _lastAnimStateTime = t;
  _lastRootPosition = p;
  _lastRootEulerAngles = e;
  return true;
}

void WeaponTrailBase::RebuildVertices(int s, const std::function<torvo::Vec3(int, int)>& point) {
  if (!_mesh || s < 2) return;
  const int n = _maxSections, m = _vertexCountPerSection;
  // Whole columns per gap between sections, with the last gap taking the remainder: 10 columns and
  // 4 sections give a step of 3 and a last gap of 4. The callers trim to _maxSections, which keeps
  // step at 1 or more.
  const int step = n / (s - 1);
  const int last = n - step * (s - 2);
  // Sections are kept in world space, while the mesh is drawn through the trail's own transform.
  const torvo::Mat4 to_local = _tr->world_to_local();
  for (int i = 0; i < n; ++i) {
    const int k = std::min(i / step, s - 2);
    float blend = k == s - 2 ? static_cast<float>(i - step * (s - 2)) / static_cast<float>(last)
                             : static_cast<float>(i % step) / static_cast<float>(step);
    blend = torvo::Clamp01(blend);
    for (int j = 0; j < m; ++j) {
      const torvo::Vec3 from = point(k, j), to = point(k + 1, j);
      const torvo::Vec3 world = from + (to - from) * blend;
      _meshVertices[static_cast<std::size_t>(i * m + j)] = torvo::Vec3(to_local * torvo::Vec4(world, 1.0f));
    }
  }
  UploadVertices();
}

void WeaponTrailBase::ZeroRibbon() {
  if (!_mesh) return;
  // With every vertex at one point the ribbon has no area, so a restart shows nothing until the
  // first rebuild.
  std::fill(_meshVertices.begin(), _meshVertices.end(), torvo::Vec3(0.0f));
  UploadVertices();
  if (auto r = _renderer.Get()) r->set_enabled(false);
}

void WeaponTrailBase::BeginRecording() {
  SetUpdating(true);
  if (auto r = _renderer.Get(); r && !r->enabled()) r->set_enabled(true);
  // Forgetting the state makes the next sample take a fresh reference, so the trail does not
  // bridge the time it was off.
  _lastAnimState.Reset();
}

void WeaponTrailBase::UploadVertices() {
  _mesh->positions = _meshVertices;
  _mesh->RecalculateBounds();
  _mesh->MarkChanged();
}

}  // namespace Vantrel::WeaponTrail
