#pragma once
// Physics queries and settings of the live World (World::Current). Every query first brings the
// simulation up to date with the transforms as they stand (a script may have moved objects since
// the last step), so it sees the scene the caller sees. Results refer to colliders by shared
// ownership for the caller's convenience; test them with IsNull once a frame has passed.
//
// Layer masks are unsigned 32-bit: bit n selects layer n, so 1u << 31 is layer 31 and
// kAllLayers every layer. Distances are in metres; directions need not be unit length (a zero
// or non-finite one finds nothing). A max_distance of infinity (or any length past the far side
// of everything in the world) is cut at that far side, so the library never sees an infinite ray.
// Main thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "torvo/core/math.h"

namespace torvo {

class Collider;
class Rigidbody;
class Transform;

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
/// Every layer but 2, which holds what ray casts should pass through.
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << 2);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Whether a query reports trigger colliders.
enum class QueryTriggers : int { kCollide = 0, kIgnore = 1 };

/// One hit of a ray or a sweep. An empty record (no collider) means nothing was hit.
struct RaycastHit {
  std::shared_ptr<Collider> collider;
  /// World-space point of contact and the surface normal there.
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  /// From the query's origin along its direction, metres.
  float distance = 0.0f;

  explicit operator bool() const { return collider != nullptr; }
  /// The collider's attached body, or null.
  std::shared_ptr<Rigidbody> rigidbody() const;
  /// The collider's transform, or null for an empty record.
  std::shared_ptr<Transform> transform() const;
};

namespace Physics {

/// World gravity in m/s², (0, -9.81, 0) at start.
Vec3 gravity();
/// Non-finite components are refused with an error line.
void set_gravity(const Vec3& gravity);

/// The nearest hit along the ray within max_distance, or an empty record.
RaycastHit Raycast(const Vec3& origin, const Vec3& direction, float max_distance = kInfinity,
                   std::uint32_t layer_mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::kCollide);
RaycastHit Raycast(const Ray& ray, float max_distance = kInfinity, std::uint32_t layer_mask = kDefaultRaycastLayers,
                   QueryTriggers triggers = QueryTriggers::kCollide);
/// Every collider the ray passes within max_distance, one hit each, nearest first.
std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float max_distance = kInfinity,
                                   std::uint32_t layer_mask = kDefaultRaycastLayers,
                                   QueryTriggers triggers = QueryTriggers::kCollide);
/// The nearest hit of a line from start to end (a ray limited to their distance).
RaycastHit Linecast(const Vec3& start, const Vec3& end, std::uint32_t layer_mask = kDefaultRaycastLayers,
                    QueryTriggers triggers = QueryTriggers::kCollide);
/// The first collider a sphere of `radius` meets when swept from `origin` along `direction`,
/// with the distance the sphere's centre travelled; colliders the sphere already touches at the
/// origin are hit at distance 0. A radius that is not finite and positive finds nothing.
RaycastHit SphereCast(const Vec3& origin, float radius, const Vec3& direction, float max_distance = kInfinity,
                      std::uint32_t layer_mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::kCollide);
/// Every collider the same sweep meets, one hit each (its nearest), nearest first, written into
/// `results` (the caller's buffer, which a per-frame sweep keeps from frame to frame); when more
/// are met than fit, the nearest are kept. Returns how many were written.
int SphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> results,
                  float max_distance = kInfinity, std::uint32_t layer_mask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::kCollide);

/// The colliders touching or inside the sphere, written into `results` nearest first (by the
/// distance from the centre to each collider's bounds); when there are more than fit, the
/// nearest are kept. Returns how many were written. A negative or non-finite radius finds
/// nothing.
int OverlapSphere(const Vec3& center, float radius, std::span<std::shared_ptr<Collider>> results,
                  std::uint32_t layer_mask = kAllLayers, QueryTriggers triggers = QueryTriggers::kCollide);
/// The same for the box of `half_extents` about `center`, turned by `rotation`; a negative or
/// non-finite half extent finds nothing.
int OverlapBox(const Vec3& center, const Vec3& half_extents, const Quat& rotation,
               std::span<std::shared_ptr<Collider>> results, std::uint32_t layer_mask = kAllLayers,
               QueryTriggers triggers = QueryTriggers::kCollide);
/// Every collider touching the sphere, nearest first.
std::vector<std::shared_ptr<Collider>> OverlapSphere(const Vec3& center, float radius,
                                                     std::uint32_t layer_mask = kAllLayers,
                                                     QueryTriggers triggers = QueryTriggers::kCollide);

/// Brings the simulation up to date with the transforms now (the queries above do it
/// themselves).
void SyncTransforms();

}  // namespace Physics

/// The mask of the named layers of the live World (names it does not know add nothing).
std::uint32_t LayerMaskOf(std::span<const std::string_view> names);

}  // namespace torvo
