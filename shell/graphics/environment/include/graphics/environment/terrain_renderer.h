#pragma once
// TerrainRenderer: the terrain's part in the custom depth pass (it is a CustomDepthObject) and
// its switch to the library's own four-layer terrain shader "Vantrel/Terrain/Terrain4Layer"
// (four splat textures blended by a control map, baked lightmap, scene and height fog) when the
// scene has baked lightmaps. Drawn at render queue 2497, after the opaque scenery and before the
// transparent. Main thread.

#include <memory>
#include <string>

#include "graphics/characters/custom_depth.h"
#include "torvo/render/material.h"

namespace Vantrel {

class TerrainRenderer final : public CustomDepthObject {
 public:
  const char* type_name() const override { return "TerrainRenderer"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  static constexpr int kRenderQueue = 2497;
  static constexpr const char* kTerrainShader = "Vantrel/Terrain/Terrain4Layer";

  /// The published terrain package's four-texture diffuse shader, which is replaced when the
  /// scene has lightmaps (a setting of the scene; matched by its exact name).
  std::string packageShaderName = "Terrain/Diffuse 4 Layers";

  /// The terrain material it adjusts: the renderer's shared material, or in play mode the
  /// renderer's own instance. Null before the start and without a renderer.
  std::shared_ptr<torvo::Material> material;

  /// The custom depth start step, then the shader switch and the render queue.
  void OnStart() override;
};

}  // namespace Vantrel
