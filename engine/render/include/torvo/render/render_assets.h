#pragma once
// The render layer's asset decoders and built-in assets.

#include <memory>
#include <optional>
#include <string_view>

#include "torvo/assets/asset.h"

namespace torvo {

/// Registers the render layer's asset decoders (shaders, materials, meshes). Safe to call more
/// than once; the SceneRenderer calls it.
void RegisterRenderAssetDecoders();

/// The render layer's own assets by name, for asset references in documents: the meshes "Cube"
/// and "Quad" (a new mesh per call) and the built-in shaders by their names ("Torvo/Lit/Diffuse").
/// `type`, when set, must match. Null for any other name.
std::shared_ptr<Asset> FindBuiltinRenderAsset(std::string_view name, std::optional<AssetType> type);

}  // namespace torvo
