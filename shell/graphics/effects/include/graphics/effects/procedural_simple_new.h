#pragma once
// ProceduralSimpleNew: the trail the game uses. Two blade points (outer and inner) make a
// ribbon two vertices wide; EndTrail fades it out over _fadeoutDuration seconds, in which the
// ribbon spreads along each section's blade direction and its material's "_Color" alpha and
// "_Brightness" fall linearly to 0. Needs a MeshRenderer on its object (the ribbon replaces the
// MeshFilter's mesh with its own). Main thread.

#include <memory>
#include <vector>

#include "graphics/effects/weapon_trail_base.h"
#include "torvo/render/material.h"

namespace Vantrel::WeaponTrail {

class ProceduralSimpleNew final : public WeaponTrailBase {
 public:
  /// One recorded step: the blade's world points (0 outer, 1 inner) and the unit direction from
  /// inner to outer (zero when they are 1e-5 or closer).
  struct Section {
    torvo::Vec3 points[2];
    torvo::Vec3 moveDir{0.0f};
  };

  const char* type_name() const override { return "ProceduralSimpleNew"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Blade points; both are required (creation fails with an error line without them).
  std::weak_ptr<torvo::Transform> _innerPoint;
  std::weak_ptr<torvo::Transform> _outerPoint;
  float _fadeoutDuration = 0.25f;  // seconds
  float _spreadSpeed = 2.0f;       // units per second

  void SetHostInfo(std::shared_ptr<torvo::Transform> rootTr, std::shared_ptr<torvo::Animation> rootAnim) override;
  /// Zeroes the ribbon (buffers kept), hides the renderer, forgets the sections.
  void ClearTrail() override;
  /// Records afresh: the renderer on, the material at its original colour and brightness.
  void StartTrail() override;
  /// Stops recording now; the ribbon fades until the current time + _fadeoutDuration, then is
  /// cleared (and a later StartTrail draws again).
  void EndTrail() override;

  /// Newest first.
  const std::vector<Section>& sections() const { return _sections; }
  /// Seconds of game time at which the fade ends; 0 when not fading.
  float fadeout_time() const { return _fadeoutTime; }
  const std::shared_ptr<torvo::Mesh>& mesh() const { return _mesh; }

  void OnCreate() override;
  void OnLateUpdate() override;

 private:
  void AddSection();
  void Rebuild();

  std::vector<Section> _sections;
  float _fadeoutTime = 0.0f;
  std::shared_ptr<torvo::Material> _materal;
  float _originalBrightness = 0.0f;
  torvo::Color _originalColor = torvo::Color::White();
  float _fadeAlpha = 1.0f;
  float _fadeBrightness = 4.0f;
};

}  // namespace Vantrel::WeaponTrail
