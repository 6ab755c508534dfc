#pragma once
// The physics components' descriptions (scene documents, copies, scripts) and their Lua face.
//
// Document fields (names as scripts see them):
//   SphereCollider  isTrigger, center, radius          BoxCollider      isTrigger, center, size
//   CapsuleCollider isTrigger, center, radius, height, direction (0 x, 1 y, 2 z)
//   MeshCollider    isTrigger, center, sharedMesh      Rigidbody        mass, useGravity,
//                   isKinematic, drag, angularDrag, velocity, angularVelocity
//   HingeJoint      connectedBody, anchor, axis, useLimits, minLimit, maxLimit
//   ConeTwistJoint  connectedBody, anchor, axis, swingSpan1, swingSpan2, twistSpan
// Sizes that are not finite and positive are refused with an error line (the default stays).

#include <cstdint>

#include "torvo/lua/lua.h"

namespace torvo {

/// Registers the components above; idempotent. Main thread, before loading documents.
void RegisterPhysicsComponents();

/// A layer mask from Lua: any integer from -2^31 to 2^32 - 1, read as its low 32 bits, so that
/// both 1 << 31 and -1 (every layer) work. Pushed back as the non-negative value.
struct LuaLayerMask {
  std::uint32_t bits = 0xFFFFFFFFu;
};

/// Binds under Native.Torvo: Physics (Raycast, RaycastAll, Linecast, SphereCast, OverlapSphere
/// and OverlapBox answering tables nearest first, at most 256 for a box; gravity,
/// SyncTransforms), RaycastHit, Ray, Bounds, LayerMask (GetMask,
/// NameToLayer, LayerToName), ForceMode, the collider and body operations (bounds,
/// attachedRigidbody, AddForce, AddExplosionForce, IsSleeping, WakeUp) on top of the described
/// fields. Registers the components too. Main thread; once per VM.
void BindPhysics(lua::State& state);

}  // namespace torvo

namespace torvo::lua {
template <>
struct Convert<torvo::LuaLayerMask> {
  static void Push(lua_State* L, const torvo::LuaLayerMask& m) { lua_pushinteger(L, static_cast<lua_Integer>(m.bits)); }
  static torvo::LuaLayerMask Get(lua_State* L, int index) {
    int isnum = 0;
    const lua_Integer v = lua_tointegerx(L, index, &isnum);
    if (!isnum) throw TypeError{index, "number", lua_type(L, index) == LUA_TNUMBER ? "layer mask must be an integer" : ""};
    if (v < -(lua_Integer{1} << 31) || v > (lua_Integer{1} << 32) - 1)
      throw TypeError{index, "number", "layer mask out of 32 bits"};
    return {static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu)};
  }
  static bool Is(lua_State* L, int index) { return lua_isinteger(L, index) != 0; }
};
}  // namespace torvo::lua
