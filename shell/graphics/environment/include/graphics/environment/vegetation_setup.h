#pragma once
// VegetationSetup: on the root of a vegetation area. It keeps static batching off the painted
// grass, lights the combined grass meshes with their baked lightmaps (or, inside the editor,
// combines the painted grass itself) and shows or hides the combined grass by the vegetation
// level: the quality tiers' VegetationQuality writes reach the current set-up. Main thread.

#include <memory>

#include "graphics/quality/feature_quality.h"
#include "torvo/core/component.h"

namespace Vantrel {

class VegetationSetup final : public torvo::Component {
 public:
  const char* type_name() const override { return "VegetationSetup"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// The most recently created set-up; null once it is destroyed (its scene unloaded), so a
  /// later level change reaches nothing rather than a dead area.
  static std::shared_ptr<VegetationSetup> Instance();

  /// High activates and Low deactivates the object of every CombinedGrassMesh below (inactive
  /// ones included); other values do nothing.
  void ApplyQualityLevel(VegetationQuality::Quality level);

  /// Becomes Instance (and links VegetationQuality to it); marks every painted grass object
  /// below as not static.
  void OnCreate() override;
  /// Inside the editor: combines the painted grass below (GraphicsOptimizer::OptimizeGrass) and,
  /// when that made the combined grass, destroys the painted objects (a failed combine keeps
  /// them, the only grass there is). Elsewhere: sets "_LightMap" of every combined grass mesh
  /// whose lightmapIndex names a scene lightmap. Then applies the current vegetation level.
  void OnStart() override;
};

}  // namespace Vantrel
