#pragma once
// LuaUtils: engine features in a form the scripts call easily: a simulated tap, notifications,
// images from bytes, the states of an animation component, navigation-mesh queries and physics
// ray casts. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/math.h"

#include "torvo/physics/physics.h"

namespace torvo {
class Animation;
class AnimationState;
class SceneObject;
class Sprite;
class Texture2D;
}  // namespace torvo

class LuaUtils {
 public:
  /// A tap on `go`: a submit event, then a pointer click, each with new event data of the
  /// current event system, delivered to `go` itself. With no current event system, or a null or
  /// destroyed `go`, nothing is sent and an error line says why.
  static void ClickButton(const std::shared_ptr<torvo::SceneObject>& go);
  /// Forwards to the running Lua host (TotalManager); an error line when none runs.
  static void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                     const std::string& content);
  /// The decoded image (PNG, JPEG or BMP) at its own size; iW and iH are the size asked for
  /// before decoding and do not limit it. Null with the error line "LuaUtils.LoadImage: ..." for
  /// bytes that do not decode: nothing is allocated for them.
  static std::shared_ptr<torvo::Texture2D> LoadImage(std::string_view bytes, int iW, int iH);
  /// LoadImage(bytes, 70, 70) as a sprite over the whole texture, pivot at the lower-left
  /// corner; null when the bytes do not decode.
  static std::shared_ptr<torvo::Sprite> LoadWWWImage(std::string_view bytes);
  /// The PNG file bytes of the texture; empty for a null or empty texture.
  static std::string GetPngByte(const std::shared_ptr<torvo::Texture2D>& img);

  /// The state named `name` of the animation component `anim`; null when `anim` is null or
  /// destroyed or has no such state (the scripts test the result with IsNull).
  static std::shared_ptr<torvo::AnimationState> GetAnimatorState(const std::shared_ptr<torvo::Animation>& anim,
                                                                 const std::string& name);

  // --- navigation: over every enabled NavigationMesh of the current world (torvo/nav) --------
  // Masks are unsigned 32-bit: bit n admits area n, so area 31 is 0x80000000.
  /// The nearest navigation-mesh point within 50 units on the areas of `layerMask`; `position`
  /// itself when there is none (or no world runs).
  static torvo::Vec3 NavMeshSamplePosition(const torvo::Vec3& position, std::uint32_t layerMask);
  /// NavMeshSamplePosition within 300 units.
  static torvo::Vec3 NavMeshSampleLongPosition(const torvo::Vec3& position, std::uint32_t layerMask);
  /// Walks the mesh from `position1` towards `position2` and answers where the walk stopped: at
  /// an edge it cannot cross, or `position2` as given when it got there. A start off the mesh
  /// (of those areas) stops at once: the answer is `position1`, never a clear way. A far or
  /// infinite `position2` answers a finite point.
  static torvo::Vec3 NavMeshRaycast(const torvo::Vec3& position1, const torvo::Vec3& position2, std::uint32_t layerMask);
  /// The mask with bit (n mod 32) set for every layer n, counted the way of two's complement
  /// (so -1 is layer 31, 37 is layer 5): never a shift outside 0..31.
  static std::uint32_t LeftOperation(const std::vector<std::int64_t>& layers);

  // --- physics ---
  /// The nearest hit of the ray within `distance` on the layers of `layerMask` (bit n: layer n,
  /// all 32 usable), triggers included; an empty record when nothing was hit. An endless
  /// distance (math.huge) reaches past everything in the world and no further.
  static torvo::RaycastHit RaycastHitRay(const torvo::Ray& ray, float distance, std::uint32_t layerMask);
  /// The same from `start` along `direction` (any length but zero).
  static torvo::RaycastHit RaycastHitRay(const torvo::Vec3& start, const torvo::Vec3& direction,
                                         std::uint32_t layerMask, float distance);
};
