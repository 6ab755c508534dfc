// LuaUtils' navigation queries and layer masks.
#include "luahost/lua_utils.h"
#include "torvo/core/world.h"
#include "torvo/nav/navigation.h"

namespace {

constexpr float kShortSample = 50.0f;
constexpr float kLongSample = 300.0f;

// Falls back to the given position both without a world and when sampling finds nothing, so the
// result alone does not tell a miss from a hit.
torvo::Vec3 Sample(const torvo::Vec3& position, float distance, std::uint32_t mask) {
  if (!torvo::World::HasCurrent()) return position;
  return torvo::SampleNavigation(torvo::World::Current(), position, distance, mask).value_or(position);
}

}  // namespace

torvo::Vec3 LuaUtils::NavMeshSamplePosition(const torvo::Vec3& position, std::uint32_t layerMask) {
  return Sample(position, kShortSample, layerMask);
}

torvo::Vec3 LuaUtils::NavMeshSampleLongPosition(const torvo::Vec3& position, std::uint32_t layerMask) {
  return Sample(position, kLongSample, layerMask);
}

// Without a world the answer is the start point, as if the way were blocked at once.
torvo::Vec3 LuaUtils::NavMeshRaycast(const torvo::Vec3& position1, const torvo::Vec3& position2, std::uint32_t layerMask) {
  if (!torvo::World::HasCurrent()) return position1;
  return torvo::RaycastNavigation(torvo::World::Current(), position1, position2, layerMask).position;
}

// Layers 0 and 3 give 1 | 8 = 9; 33 sets bit 1 and -1 sets bit 31. Duplicates change nothing, and
// an empty list gives 0.
std::uint32_t LuaUtils::LeftOperation(const std::vector<std::int64_t>& layers) {
  std::uint32_t mask = 0;
  // The low five bits are n mod 32 for negative n too; the shift stays within 0..31.
  for (const std::int64_t n : layers) mask |= 1u << (static_cast<std::uint64_t>(n) & 31u);
  return mask;
}
