/*
 * Draws a two-point trail ribbon that fades out when it ends. While recording, late updates sample
 * new sections; once EndTrail has set a deadline they spread the existing ones and lower alpha and
 * brightness instead, and clear the ribbon when the deadline has passed. A _fadeoutTime of 0 means
 * no fade is running. StartTrail cancels a fade and restores the material values read in OnCreate.
 */
#include "graphics/effects/procedural_simple_new.h"

#include <algorithm>

#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace Vantrel::WeaponTrail {
namespace {
int BrightnessId() {
  static const int id = torvo::PropertyToID("_Brightness");
  return id;
}
int ColorId() {
  static const int id = torvo::PropertyToID("_Color");
  return id;
}
}  // namespace

void ProceduralSimpleNew::OnCreate() {
  if (torvo::IsNull(_outerPoint.lock()) || torvo::IsNull(_innerPoint.lock())) {
    torvo::Log::Error("must specify all shape points!");
    set_enabled(false);
    return;
  }
  if (!CreateRibbon(2, nullptr)) return;
  if (auto r = _renderer.Get()) {
    _materal = r->material();
    if (_materal) {
      _originalBrightness = _materal->GetFloat(BrightnessId());
      _originalColor = _materal->GetColor(ColorId());
    }
  }
}

void ProceduralSimpleNew::SetHostInfo(std::shared_ptr<torvo::Transform> rootTr, std::shared_ptr<torvo::Animation> rootAnim) {
  TakeHost(rootTr, rootAnim);
}

void ProceduralSimpleNew::ClearTrail() {
  if (!_mesh) return;
  ZeroRibbon();
  _sections.clear();
}

void ProceduralSimpleNew::StartTrail() {
  BeginRecording();
  _fadeoutTime = 0.0f;
  // Sections left from an earlier trail must go, or the new ribbon would be joined to them.
  _sections.clear();
  if (_materal) {
    _materal->SetFloat(BrightnessId(), _originalBrightness);
    _materal->SetColor(ColorId(), _originalColor);
  }
  _fadeAlpha = _originalColor.a;
  _fadeBrightness = _originalBrightness;
}

void ProceduralSimpleNew::EndTrail() {
  if (!object()) return;
  // The deadline is in world time: ending at 10 with a duration of 0.5 fades until 10.5. A second
  // call during the fade moves the deadline but does not give back the alpha already lost.
  _fadeoutTime = static_cast<float>(world().time().time()) + _fadeoutDuration;
}

void ProceduralSimpleNew::AddSection() {
  Section s;
  s.points[0] = _outerPoint.lock()->position();
  s.points[1] = _innerPoint.lock()->position();
  const torvo::Vec3 blade = s.points[0] - s.points[1];
  // The unit direction from inner to outer point, along which the fade moves the section. Points
  // that nearly coincide keep the default, which avoids dividing by a length near 0.
  if (glm::length(blade) > 1e-5f) s.moveDir = blade / glm::length(blade);
  _sections.insert(_sections.begin(), s);
}

void ProceduralSimpleNew::Rebuild() {
  RebuildVertices(static_cast<int>(_sections.size()),
                  [this](int k, int j) { return _sections[static_cast<std::size_t>(k)].points[j]; });
}

void ProceduralSimpleNew::OnLateUpdate() {
  if (!IsUpdating() || !_mesh) return;
  const float now = static_cast<float>(world().time().time());
  const float dt = world().time().delta_time();
  if (_fadeoutTime != 0.0f) {
    if (_fadeoutTime < now) {
      // The buffers stay: a restart of the same trail draws again.
      SetUpdating(false);
      ClearTrail();
      return;
    }
    for (Section& s : _sections) {
      const torvo::Vec3 move = s.moveDir * (_spreadSpeed * dt);
      s.points[0] += move;
      s.points[1] += move;
    }
    // The floor keeps a duration of 0 from dividing by zero. With an original alpha of 1, a
    // duration of 0.5 and a dt of 0.1, each frame takes 0.2 off.
    const float duration = std::max(_fadeoutDuration, 1e-6f);
    _fadeAlpha = std::max(0.0f, _fadeAlpha - _originalColor.a / duration * dt);
    _fadeBrightness = std::max(0.0f, _fadeBrightness - _originalBrightness / duration * dt);
    if (_materal) {
      torvo::Color c = _originalColor;
      c.a = _fadeAlpha;
      _materal->SetColor(ColorId(), c);
      _materal->SetFloat(BrightnessId(), _fadeBrightness);
    }
    Rebuild();
    return;
  }
  // AddSection dereferences both locks unchecked, so this test has to come before sampling.
  if (_outerPoint.expired() || _innerPoint.expired()) return;
  if (!SampleSteps([this] { AddSection(); })) return;
  if (static_cast<int>(_sections.size()) > _maxSections) _sections.resize(static_cast<std::size_t>(_maxSections));
  Rebuild();
}

}  // namespace Vantrel::WeaponTrail
