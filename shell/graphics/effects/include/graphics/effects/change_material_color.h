#pragma once
// ChangeMaterialColor: pushes one colour (which an animation may change) into every material of
// the renderer. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/material.h"

namespace Vantrel {

class ChangeMaterialColor final : public torvo::Component {
 public:
  const char* type_name() const override { return "ChangeMaterialColor"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  torvo::Color _color = torvo::Color::White();
  /// The renderer's own material instances; empty without a renderer or materials.
  std::vector<std::shared_ptr<torvo::Material>> _materials;

  /// Takes the materials and starts from the first one's main colour ("_Color"); with no
  /// material `_color` keeps its value.
  void OnCreate() override;
  /// Sets every material's main colour to `_color` (taking the materials first if missing).
  void OnUpdate() override;

 private:
  void TakeMaterials();
};

}  // namespace Vantrel
