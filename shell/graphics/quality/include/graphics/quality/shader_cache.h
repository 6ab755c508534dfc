#pragma once
// ShaderCache: the one place the rendering code finds shaders (and template objects) by name.
// The scripts fill it from the shader bundle after loading it. Process-wide (an entry of
// ShellServices); main thread only.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "torvo/assets/asset.h"
#include "torvo/assets/bundle.h"
#include "torvo/render/shader.h"

namespace Vantrel {

class ShaderCache {
 public:
  /// Adds every shader of the bundle (loading them) and remembers the bundle for Find<T>.
  static void Add(const std::shared_ptr<torvo::AssetBundle>& assetbundle);
  static void Add(std::span<const std::shared_ptr<torvo::Shader>> shaders);
  /// Stores it under its own name, replacing an earlier entry of that name. Null is ignored.
  static void Add(const std::shared_ptr<torvo::Shader>& shader);
  /// The added shader of that name, else the engine's (returned, not stored); null when neither
  /// knows it. A miss writes "Can't find shader: <name>" to the error log once per name: effects
  /// ask every frame, and one line says all there is to say. Add and Clear forget the misses.
  static std::shared_ptr<torvo::Shader> Find(std::string_view name);
  /// Empties the map; the remembered bundle stays.
  static void Clear();
  /// Any other asset kind (template objects): with a remembered bundle, the bundle's asset named
  /// by the part of `name` after its last "/"; if that gives nothing, `name` from the built-in
  /// resources. Null when neither has it.
  static std::shared_ptr<torvo::Asset> FindAsset(std::string_view name, torvo::AssetType type);
  template <class T>
  static std::shared_ptr<T> Find(std::string_view name) {
    return std::dynamic_pointer_cast<T>(FindAsset(name, T::kAssetType));
  }
};

}  // namespace Vantrel
