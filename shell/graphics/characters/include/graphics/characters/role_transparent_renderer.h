#pragma once
// RoleTransparentRenderer: the see-through state of one character renderer. RoleVision adds it
// next to each character renderer and switches it on and off; enabled, the renderer's own
// materials draw with the transparent variants of their character shaders, disabled they have
// their shaders and main colours back as they were when the component was made. Main thread.

#include <memory>
#include <string_view>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/material.h"
#include "torvo/render/shader.h"

namespace Vantrel {

class RoleTransparentRenderer final : public torvo::Component {
 public:
  /// What a material had before it was first made transparent.
  struct MaterialParam {
    std::shared_ptr<torvo::Shader> _shader;
    torvo::Color _color;
  };

  const char* type_name() const override { return "RoleTransparentRenderer"; }

  /// Every material's main colour ("_Color") becomes `color`.
  void SetColor(const torvo::Color& color);
  /// Every material keeps its main colour and takes `alpha` as its alpha.
  void SetAlpha(float alpha);
  /// The transparent shader that stands in for the character shader of that name; null when the
  /// name has none or its replacement was not found. The table is built (through the shader
  /// cache) when the process makes its first RoleTransparentRenderer, and a replacement missing
  /// then is logged once.
  static std::shared_ptr<torvo::Shader> GetReplacementShader(std::string_view shaderName);

  /// The renderer's own material instances this component drives (taken at creation).
  const std::vector<std::shared_ptr<torvo::Material>>& materials() const { return _materials; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<std::shared_ptr<torvo::Material>> _materials;
  std::vector<MaterialParam> _oldShaders;  // by the index of _materials
};

}  // namespace Vantrel
