/*
 * Draws a trail ribbon through two or more shape points, with a colour for each column. OnCreate
 * builds the mesh; while recording, each late update puts newly sampled sections at the front of
 * _sections, trims the oldest and has the vertices rebuilt. Nothing is sampled until SetHostInfo
 * has supplied a root and an animation. EndTrail clears the ribbon at once, without a fade.
 */
#include "graphics/effects/procedural_simple.h"

#include <algorithm>
#include <cmath>

#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"

namespace Vantrel::WeaponTrail {

torvo::Color TrailColumnColor(const std::vector<torvo::Color>& colors, int column, int columns) {
  // Column 0 is the newest end of the ribbon and is white whatever the colours are.
  if (column == 0 || colors.empty() || columns < 2) return torvo::Color::White();
  const float t = static_cast<float>(column) / static_cast<float>(columns - 1);
  // With 3 colours and 5 columns, column 1 gives x = 0.5, halfway between the first two colours,
  // and column 4 gives x = 2, the last colour.
  const float x = t * static_cast<float>(colors.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(x));
  const std::size_t hi = std::min(static_cast<std::size_t>(std::ceil(x)), colors.size() - 1);
  return torvo::LerpColor(colors[std::min(lo, colors.size() - 1)], colors[hi], torvo::Clamp01(x - static_cast<float>(lo)));
}

void ProceduralSimple::OnCreate() {
  if (_shapePoints.size() < 2) {
    torvo::Log::Error("two shap points at least!");
    _inert = true;
    return;
  }
  const int n = ColumnsFor(_time);
  std::vector<torvo::Color> colors(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) colors[static_cast<std::size_t>(i)] = TrailColumnColor(_colors, i, n);
  CreateRibbon(static_cast<int>(_shapePoints.size()), &colors);
}

void ProceduralSimple::SetHostInfo(std::shared_ptr<torvo::Transform> rootTr, std::shared_ptr<torvo::Animation> rootAnim) {
  TakeHost(rootTr, rootAnim);
}

void ProceduralSimple::ClearTrail() {
  if (!_mesh) return;
  ZeroRibbon();
  _sections.clear();
}

void ProceduralSimple::StartTrail() {
  BeginRecording();
}

void ProceduralSimple::EndTrail() {
  SetUpdating(false);
  ClearTrail();
}

void ProceduralSimple::EnableStep() {
  if (_autoStart) StartTrail();
}

void ProceduralSimple::OnLateUpdate() {
  if (_inert || !IsUpdating() || !_mesh) return;
  // One lost point skips the whole frame, because the callback below dereferences each lock
  // without a check.
  for (const auto& p : _shapePoints)
    if (torvo::IsNull(p.lock())) return;
  const bool recorded = SampleSteps([this] {
    Section s;
    s.points.reserve(_shapePoints.size());
    for (const auto& p : _shapePoints) s.points.push_back(p.lock()->position());
    _sections.insert(_sections.begin(), std::move(s));
  });
  if (!recorded) return;
  if (static_cast<int>(_sections.size()) > _maxSections) _sections.resize(static_cast<std::size_t>(_maxSections));
  RebuildVertices(static_cast<int>(_sections.size()),
                  [this](int k, int j) { return _sections[static_cast<std::size_t>(k)].points[static_cast<std::size_t>(j)]; });
}

}  // namespace Vantrel::WeaponTrail
