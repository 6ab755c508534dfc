#pragma once
// ProceduralSimple: the older trail kind. Any number of shape points (at least 2) make a ribbon
// that many vertices wide, coloured per column from `_colors`; EndTrail clears it at once. Needs
// a MeshRenderer on its object. Main thread.

#include <memory>
#include <vector>

#include "graphics/effects/weapon_trail_base.h"

namespace Vantrel::WeaponTrail {

class ProceduralSimple final : public WeaponTrailBase {
 public:
  /// One recorded step: a world point per shape point, in order.
  struct Section {
    std::vector<torvo::Vec3> points;
  };

  const char* type_name() const override { return "ProceduralSimple"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  std::vector<std::weak_ptr<torvo::Transform>> _shapePoints;
  /// Column colours from the newest (white at column 0 always) to the oldest, blended between
  /// neighbours; empty: white.
  std::vector<torvo::Color> _colors;
  /// Starts whenever enabled.
  bool _autoStart = false;

  void SetHostInfo(std::shared_ptr<torvo::Transform> rootTr, std::shared_ptr<torvo::Animation> rootAnim) override;
  void ClearTrail() override;
  /// Records again (the sections so far are kept), the renderer on.
  void StartTrail() override;
  /// Stops recording and clears the ribbon at once.
  void EndTrail() override;

  const std::vector<Section>& sections() const { return _sections; }
  const std::shared_ptr<torvo::Mesh>& mesh() const { return _mesh; }

  void OnCreate() override;
  void OnLateUpdate() override;

 protected:
  void EnableStep() override;

 private:
  std::vector<Section> _sections;
  bool _inert = false;  // fewer than two shape points
};

/// The colour of column `column` of `columns` from a list (ProceduralSimple's rule): white for
/// column 0 and for an empty list, else the list read at column / (columns - 1) of its length,
/// blended between the two neighbouring entries.
torvo::Color TrailColumnColor(const std::vector<torvo::Color>& colors, int column, int columns);

}  // namespace Vantrel::WeaponTrail
