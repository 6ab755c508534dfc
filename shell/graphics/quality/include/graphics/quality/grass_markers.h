#pragma once
// The two markers of painted grass that the grass combine reads: DetailInfo on each painted grass
// object, CombinedGrassMesh on each combined mesh it makes. They live beside the combine, their
// first user; the vegetation set-up that shows and hides the combined meshes builds on them.
// Main thread only.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/render/material.h"

namespace Vantrel {

/// One painted grass quad (or crossed pair of quads): its material and its cell of the painting
/// grid, as the painting tool left them. The object's MeshFilter and MeshRenderer are the grass.
class DetailInfo final : public torvo::Component {
 public:
  const char* type_name() const override { return "DetailInfo"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  std::shared_ptr<torvo::Material> _material;
  int _x = 0;
  int _z = 0;
};

/// One combined grass mesh; `lightmapIndex` is the baked lightmap its second UV set addresses
/// (-1: none).
class CombinedGrassMesh final : public torvo::Component {
 public:
  const char* type_name() const override { return "CombinedGrassMesh"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  int lightmapIndex = -1;
};

}  // namespace Vantrel
