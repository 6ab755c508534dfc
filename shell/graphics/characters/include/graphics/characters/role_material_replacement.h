#pragma once
// RoleMaterialReplacement: one character renderer shown with copies of an effect material in
// place of its character materials, and given its own materials back. RoleVision adds it next
// to each character renderer; it owns the copies it makes. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/material.h"
#include "torvo/render/renderer.h"

namespace Vantrel {

class RoleMaterialReplacement final : public torvo::Component {
 public:
  const char* type_name() const override { return "RoleMaterialReplacement"; }

  /// Every slot that held a character material shows a new copy of `replacementMaterial`, which
  /// takes the old material's "_AlphaTex" (when it has one) and its "_Cutoff" (else 0); the other
  /// slots keep theirs. Null changes nothing.
  void SetReplacementMaterial(const std::shared_ptr<torvo::Material>& replacementMaterial);
  /// The renderer shows its materials from creation again; the copies are released.
  void RevertMaterials();

  /// The replacement set currently shown (empty when none is).
  const std::vector<std::shared_ptr<torvo::Material>>& tempMaterials() const { return _tempMaterials; }

  void OnCreate() override;

 private:
  torvo::Handle<torvo::Renderer> _renderer;
  std::vector<std::shared_ptr<torvo::Material>> _oldMaterials;
  std::vector<std::shared_ptr<torvo::Material>> _tempMaterials;
};

}  // namespace Vantrel
