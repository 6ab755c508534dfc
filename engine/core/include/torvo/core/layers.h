#pragma once
// Layers: the 32 layers a scene object can be on (SceneObject::layer), their names, and which
// pairs of layers collide in physics. The names and the matrix are settings of the game package
// (torvo-pack writes them from the project); each World holds one table. Main thread.
//
// In package-settings.json, section "layers":
//   "Names":     32 strings, "" for an unnamed layer
//   "Collision": 32 integers; bit b of entry a is set when layers a and b collide

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "torvo/core/status.h"

namespace torvo {

class PackageSettings;

class Layers {
 public:
  static constexpr int kCount = 32;

  /// Layer 0 is named "Default", the others unnamed; every pair collides.
  Layers();

  /// The name of `layer`; empty for an unnamed layer or one outside 0..31.
  const std::string& LayerToName(int layer) const;
  /// The first layer with this name; -1 when no layer has it (or the name is empty).
  int NameToLayer(std::string_view name) const;
  /// False (nothing changed) for a layer outside 0..31.
  bool SetName(int layer, std::string name);

  /// True when objects on layers a and b collide; false for a layer outside 0..31.
  bool Collide(int a, int b) const;
  /// Sets the pair both ways; false (nothing changed) for a layer outside 0..31.
  bool SetCollide(int a, int b, bool collide);
  /// Bit b set when `layer` collides with layer b; 0 outside 0..31.
  std::uint32_t CollisionMask(int layer) const;

  /// Reads the section "layers"; what it lacks keeps its value here. Damaged ("layers: ...") for
  /// a section of the wrong form, and then nothing changes.
  Status Load(const PackageSettings& settings);
  /// Writes the section "layers" (both keys).
  void Store(PackageSettings& settings) const;

 private:
  std::array<std::string, kCount> names_;
  std::array<std::uint32_t, kCount> collision_;
};

}  // namespace torvo
