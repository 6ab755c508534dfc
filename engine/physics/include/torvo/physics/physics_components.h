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

/// Binds under Native.Torvo: Physics (Raycast, RaycastAll, Linecast, SphereCast, OverlapSphere
/// and OverlapBox answering tables nearest first, at most 256 for a box; gravity,
/// SyncTransforms), RaycastHit, Ray, Bounds, LayerMask (GetMask,
/// NameToLayer, LayerToName), ForceMode, the collider and body operations (bounds,
/// attachedRigidbody, AddForce, AddExplosionForce, IsSleeping, WakeUp) on top of the described
/// fields. Registers the components too. Main thread; once per VM.
void BindPhysics(lua::State& state);

}  // namespace torvo

