// The physics types under Native.Torvo. Components get their fields from their descriptions;
// what follows adds the operations, the queries and the value types of their results.
#include <string>
#include <vector>

#include "torvo/core/world.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/physics.h"
#include "torvo/physics/physics_components.h"
#include "torvo/physics/rigidbody.h"

namespace torvo {
namespace {

// Exposes ray and overlap queries, layer masks, forces and their value types to Lua scripts.
// BindPhysics runs the steps in order: component descriptions first, then value types, masks,
// queries and finally the operations on bodies and colliders. Most bindings are thin lambdas that
// forward to the Physics functions or the component, with one overload per argument list a script
// may pass. The empty structs only give the binder a type to hang static functions on.
struct PhysicsTable {};
struct LayerMaskTable {};

using lua::ClassBinder;
using Mask = lua::Mask;

// Instantiated for each concrete collider type, because each has its own script path; both
// properties are read-only and computed on access.
template <class C>
void ColliderOperations(lua::State& s, const char* path) {
  ClassBinder<C>(s, path)
      .Property("bounds", [](C& c) { return c.bounds(); })
      .Property("attachedRigidbody", [](C& c) { return c.attached_rigidbody(); });
}

void BindValues(lua::State& s) {
  // The constructor and the direction setter both normalise, so a script passing (0, 0, 5) reads
  // back (0, 0, 1). A new way to set the direction must do the same.
  ClassBinder<Ray>(s, "Torvo.Ray")
      .Constructor([](const Vec3& origin, const Vec3& direction) { return Ray{origin, Normalized(direction)}; })
      .Field("origin", &Ray::origin)
      .Property("direction", [](const Ray& r) { return r.direction; },
                [](Ray& r, const Vec3& d) { r.direction = Normalized(d); })
      .Function("GetPoint", [](const Ray& r, float distance) { return r.GetPoint(distance); });
  // Scripts construct from the full size, while the struct stores half of it: size (2, 4, 6)
  // becomes extents (1, 2, 3). Writing extents directly therefore takes half sizes, and size, min
  // and max are derived and read-only.
  ClassBinder<Bounds>(s, "Torvo.Bounds")
      .Constructor([](const Vec3& center, const Vec3& size) { return Bounds{center, size * 0.5f}; })
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Property("size", [](const Bounds& b) { return b.size(); })
      .Property("min", [](const Bounds& b) { return b.min(); })
      .Property("max", [](const Bounds& b) { return b.max(); })
      .Function("Contains", [](const Bounds& b, const Vec3& p) { return b.Contains(p); })
      .Function("Intersects", [](const Bounds& b, const Bounds& o) { return b.Intersects(o); });
  // An empty record (collider nil) means nothing was hit.
  ClassBinder<RaycastHit>(s, "Torvo.RaycastHit")
      .Constructor([] { return RaycastHit{}; })
      .Property("collider", [](const RaycastHit& h) { return h.collider; })
      .Property("point", [](const RaycastHit& h) { return h.point; })
      .Property("normal", [](const RaycastHit& h) { return h.normal; })
      .Property("distance", [](const RaycastHit& h) { return h.distance; })
      .Property("rigidbody", [](const RaycastHit& h) { return h.rigidbody(); })
      .Property("transform", [](const RaycastHit& h) { return h.transform(); });
  // These numbers must match the ForceMode enumerators, gap between 2 and 5 included, since the
  // mode overloads below cast the script's integer straight to the enum.
  lua::BindEnum(s, "Torvo.ForceMode", {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 5}});
}

void BindLayerMask(lua::State& s) {
  ClassBinder<LayerMaskTable>(s, "Torvo.LayerMask")
      // GetMask("Default", "Trigger", ...): names the World does not know add nothing.
      .StaticFunction("GetMask",
                      [](lua_State* L) {
                        std::vector<std::string> names;
                        for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
                          // The type is tested first because lua_tostring would also accept a
                          // number and turn it into text. The error carries the 1-based position
                          // of the offending argument.
                          if (lua_type(L, i) != LUA_TSTRING) throw lua::TypeError{i, "string", {}};
                          names.emplace_back(lua_tostring(L, i));
                        }
                        // The views borrow the strings' storage, so they are made only once names
                        // has stopped growing; a reallocation would leave them dangling.
                        std::vector<std::string_view> views(names.begin(), names.end());
                        // Names on layers 0 and 3 give bits 1 + 8 = 9. A call without arguments
                        // selects no layer.
                        return Mask{LayerMaskOf(views)};
                      })
      .StaticFunction("NameToLayer", [](const std::string& name) { return World::Current().layers().NameToLayer(name); })
      .StaticFunction("LayerToName", [](int layer) { return World::Current().layers().LayerToName(layer); });
}

void BindQueries(lua::State& s) {
  // No overload lets a script choose the trigger mode: those taking a mask pass this value, and
  // the shorter ones get the same from the C++ defaults. Without a mask, rays and sweeps skip
  // layer 2, whereas overlaps search every layer.
  const auto triggers = QueryTriggers::kCollide;
  ClassBinder<PhysicsTable>(s, "Torvo.Physics")
      .StaticProperty("gravity", [] { return Physics::gravity(); }, [](const Vec3& g) { Physics::set_gravity(g); })
      .StaticFunction("Raycast", [](const Vec3& o, const Vec3& d) { return Physics::Raycast(o, d); })
      .StaticFunction("Raycast", [](const Vec3& o, const Vec3& d, float max) { return Physics::Raycast(o, d, max); })
      .StaticFunction("Raycast", [=](const Vec3& o, const Vec3& d, float max, Mask m) {
        return Physics::Raycast(o, d, max, m.bits, triggers);
      })
      .StaticFunction("Raycast", [](const Ray& r) { return Physics::Raycast(r); })
      .StaticFunction("Raycast", [](const Ray& r, float max) { return Physics::Raycast(r, max); })
      .StaticFunction("Raycast", [=](const Ray& r, float max, Mask m) { return Physics::Raycast(r, max, m.bits, triggers); })
      .StaticFunction("RaycastAll", [](const Vec3& o, const Vec3& d) { return Physics::RaycastAll(o, d); })
      .StaticFunction("RaycastAll", [](const Vec3& o, const Vec3& d, float max) { return Physics::RaycastAll(o, d, max); })
      .StaticFunction("RaycastAll", [=](const Vec3& o, const Vec3& d, float max, Mask m) {
        return Physics::RaycastAll(o, d, max, m.bits, triggers);
      })
      .StaticFunction("Linecast", [](const Vec3& a, const Vec3& b) { return Physics::Linecast(a, b); })
      .StaticFunction("Linecast", [=](const Vec3& a, const Vec3& b, Mask m) { return Physics::Linecast(a, b, m.bits, triggers); })
      .StaticFunction("SphereCast", [](const Vec3& o, float r, const Vec3& d) { return Physics::SphereCast(o, r, d); })
      .StaticFunction("SphereCast",
                      [](const Vec3& o, float r, const Vec3& d, float max) { return Physics::SphereCast(o, r, d, max); })
      .StaticFunction("SphereCast", [=](const Vec3& o, float r, const Vec3& d, float max, Mask m) {
        return Physics::SphereCast(o, r, d, max, m.bits, triggers);
      })
      // Overlaps answer a table of colliders, nearest first.
      .StaticFunction("OverlapSphere", [](const Vec3& c, float r) { return Physics::OverlapSphere(c, r); })
      .StaticFunction("OverlapSphere", [=](const Vec3& c, float r, Mask m) { return Physics::OverlapSphere(c, r, m.bits, triggers); })
      .StaticFunction("OverlapBox", [](const Vec3& c, const Vec3& half) {
        // The vector needs its full size up front because it is passed as a span, and the query
        // can write only as many entries as the span holds. With more than 256 colliders in the
        // box, the nearest 256 are returned.
        std::vector<std::shared_ptr<Collider>> out(256);
        // Cuts the buffer to the count written: for 3 colliders the other 253 null entries are
        // dropped, so the script's table holds only results.
        out.resize(static_cast<std::size_t>(Physics::OverlapBox(c, half, kIdentityQuat, out)));
        return out;
      })
      .StaticFunction("OverlapBox", [=](const Vec3& c, const Vec3& half, const Quat& q, Mask m) {
        // Same buffer scheme as the overload above, with the rotation and mask supplied by the
        // script.
        std::vector<std::shared_ptr<Collider>> out(256);
        out.resize(static_cast<std::size_t>(Physics::OverlapBox(c, half, q, out, m.bits, triggers)));
        return out;
      })
      .StaticFunction("SyncTransforms", [] { Physics::SyncTransforms(); });
}

// Overloads that omit the mode apply a plain force, and the shortest explosion form also leaves
// the upward modifier at 0.
void BindBodies(lua::State& s) {
  ClassBinder<Rigidbody>(s, "Torvo.Rigidbody")
      .Function("AddForce", [](Rigidbody& b, const Vec3& f) { b.AddForce(f); })
      .Function("AddForce", [](Rigidbody& b, const Vec3& f, int mode) { b.AddForce(f, static_cast<ForceMode>(mode)); })
      .Function("AddExplosionForce",
                [](Rigidbody& b, float force, const Vec3& at, float radius) { b.AddExplosionForce(force, at, radius); })
      .Function("AddExplosionForce", [](Rigidbody& b, float force, const Vec3& at, float radius, float up) {
        b.AddExplosionForce(force, at, radius, up);
      })
      .Function("AddExplosionForce", [](Rigidbody& b, float force, const Vec3& at, float radius, float up, int mode) {
        b.AddExplosionForce(force, at, radius, up, static_cast<ForceMode>(mode));
      })
      .Function("IsSleeping", &Rigidbody::IsSleeping)
      .Function("WakeUp", &Rigidbody::WakeUp);
  ColliderOperations<SphereCollider>(s, "Torvo.SphereCollider");
  ColliderOperations<BoxCollider>(s, "Torvo.BoxCollider");
  ColliderOperations<CapsuleCollider>(s, "Torvo.CapsuleCollider");
  ColliderOperations<MeshCollider>(s, "Torvo.MeshCollider");
}

}  // namespace

void BindPhysics(lua::State& state) {
  // Registration has to precede BindComponents, which works from the registered descriptions;
  // BindBodies then adds methods to those same component types.
  RegisterPhysicsComponents();
  lua::BindComponents(state);
  BindValues(state);
  BindLayerMask(state);
  BindQueries(state);
  BindBodies(state);
}

}  // namespace torvo
