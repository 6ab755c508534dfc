#pragma once
// The test ground: a 20 x 20 m floor whose west half (x < 0) is area 0 and east half area 31,
// with a 1.5 m square pillar, 3 m tall, standing on the west half at (-5, 0, 0). Its top is too
// small to keep once the agent radius is taken off, so the floor is the only surface.

#include <vector>

#include "torvo/nav/nav_mesh.h"
#include "torvo/render/mesh.h"

namespace torvo::testing {

inline NavMeshSource Box(const Vec3& center, const Vec3& size, int area) {
  const auto cube = Mesh::Cube();
  NavMeshSource src;
  src.area = area;
  for (const Vec3& p : cube->positions) src.vertices.push_back(center + p * size);
  src.triangles = cube->triangles(0);
  return src;
}

inline const Vec3 kPillar{-5.0f, 0.0f, 0.0f};
inline constexpr float kPillarHalf = 0.75f;

inline std::vector<NavMeshSource> PillarGround() {
  return {Box({-5.0f, -0.1f, 0.0f}, {10.0f, 0.2f, 20.0f}, 0), Box({5.0f, -0.1f, 0.0f}, {10.0f, 0.2f, 20.0f}, 31),
          Box({kPillar.x, 1.5f, kPillar.z}, {2 * kPillarHalf, 3.0f, 2 * kPillarHalf}, 0)};
}

}  // namespace torvo::testing
