#pragma once
// Destruction: area damage in a sphere, a box or a sector. Each form finds the colliders on
// physics layer 15 in its area (triggers included), at most 16 of them, the nearest; then, once
// per scene object: an object with a Destructable breaks (explosion radius 10, whatever the
// area's size), any other collider with a body is pushed away from the centre with `force`
// newtons for one step (not at all when it sits at the centre). Main thread, live World.

#include <cstdint>

#include "torvo/core/math.h"

class Destruction {
 public:
  /// Only layer 15 is hit.
  static constexpr std::uint32_t destructableMask = 0x8000;
  /// A query keeps at most this many colliders.
  static constexpr int kMaxHits = 16;

  /// Sphere of `radius` about `positon`.
  static void ApplyDamage(const torvo::Vec3& positon, float radius, float force);
  /// Box about `positon` turned by `rotation`, half extents (x / 2, y, z / 2): the height y
  /// reaches y above and below the centre.
  static void ApplyDamage(const torvo::Vec3& positon, const torvo::Quat& rotation, float x, float y, float z,
                          float force);
  /// The sphere's colliders within `angle` degrees about the forward direction of `rotation`
  /// (judged by each collider's bounds): up to 180 degrees the wedge between two vertical
  /// planes, above that their union, 360 or more the whole sphere.
  static void ApplyDamage(const torvo::Vec3& positon, const torvo::Quat& rotation, float radius, float angle,
                          float force);
};
