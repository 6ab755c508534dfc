#pragma once
// The painting tool's settings: VegetationEdit on the area being painted and the grass kinds it
// paints (Vegetation::Prototype). The tool itself belongs to the editor; at run time the
// component only marks its object "EditorOnly", so that builds leave it out. Main thread.

#include <memory>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/material.h"

namespace Vantrel {

namespace Vegetation {

/// How one painted clump is built: one quad, or two crossed at right angles.
enum class ShapeMode { Single = 0, Cross = 1 };

/// One grass kind: its shape and material, its size range (world units) and how its colour
/// spreads between healthy and dry over the noise texture.
struct Prototype {
  ShapeMode _shapeMode = ShapeMode::Single;
  std::shared_ptr<torvo::Material> _material;
  float _minWidth = 1.0f;
  float _maxWidth = 2.0f;
  float _minHeight = 1.0f;
  float _maxHeight = 2.0f;
  float _noiseSpread = 0.1f;
  torvo::Color _healthyColor{0.263f, 0.976f, 0.165f, 1.0f};
  torvo::Color _dryColor{0.804f, 0.737f, 0.102f, 1.0f};
};

}  // namespace Vegetation

class VegetationEdit final : public torvo::Component {
 public:
  const char* type_name() const override { return "VegetationEdit"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  bool _editMode = true;
  /// Layers the brush paints on (-1: all).
  int _layerMask = -1;
  float _brushSize = 5.0f;
  float _density = 5.0f;
  bool _isKeepInDeep = false;
  float _scaleInLightmap = 1.0f;
  bool _castShadows = true;
  std::shared_ptr<torvo::Texture2D> _noiseTexture;
  std::vector<Vegetation::Prototype> _prototypes;

  /// Tags the object "EditorOnly".
  void OnStart() override;
};

}  // namespace Vantrel
