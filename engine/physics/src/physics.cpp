/*
 * Answers rays, sphere sweeps and overlap tests against the current World's Bullet world. A query
 * checks its input, then creates a Query object, which finds the PhysicsWorld and syncs it so that
 * Bullet sees current poses. The callback classes filter what Bullet reports by layer and trigger
 * setting and map it back to colliders. Hits are put in order, nearest first, before they are
 * returned or copied into the caller's span. Unusable query input gives an empty result without a
 * log message.
 */
#include "torvo/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "physics_world.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

// Bullet's btScalar is double when it is built with double precision; this stops such a mismatch
// at compile time.
static_assert(sizeof(btScalar) == sizeof(float), "the physics layer is built for Bullet in single precision");

// PhysicsWorld::Of hands out a shared_ptr owned by the World's system; keep the world alive
// for the query's duration through that ownership.
struct Query {
  // holder must stay declared before physics: members are initialised in declaration order, and
  // physics refers to the object that holder owns.
  std::shared_ptr<PhysicsWorld> holder = PhysicsWorld::Of(World::Current());
  PhysicsWorld& physics = *holder;
  Query() { physics.Sync(); }
};

// Layer and trigger test shared by the queries. Bit n of mask admits layer n, so a mask of 5
// (binary 101) accepts layers 0 and 2.
struct Filter {
  std::uint32_t mask;
  QueryTriggers triggers;
  bool Accept(const Collider* c) const {
    if (!c || !c->object()) return false;
    const int layer = c->object()->layer();
    // The range test comes before the shift, because shifting a 32-bit value by a negative count
    // or by 32 or more is undefined.
    if (layer < 0 || layer > 31 || !(mask & (1u << layer))) return false;
    return triggers == QueryTriggers::kCollide || !c->is_trigger();
  }
  // A quick look at the object before Bullet tests its shape: standalone colliders are decided
  // here, bodies per child when hit.
  bool AcceptObject(const btCollisionObject* o) const {
    // A body can carry colliders on different layers, so it is let through here and Accept decides
    // once the child that was hit is known.
    if (o->getUserIndex() == static_cast<int>(BulletOwner::kCollider)) return Accept(PhysicsWorld::ColliderOf(o, 0));
    return o->getUserIndex() == static_cast<int>(BulletOwner::kBody);
  }
};

RaycastHit MakeHit(Collider* c, const btVector3& point, const btVector3& normal, float distance) {
  RaycastHit hit;
  hit.collider = SharedFrom(c);
  hit.point = FromBt(point);
  // A near-zero normal is passed on unchanged, since normalising it would divide by almost
  // nothing.
  hit.normal = FromBt(normal.fuzzyZero() ? normal : normal.normalized());
  hit.distance = distance;
  return hit;
}

// Collects ray hits. In single mode each accepted hit lowers the closest fraction and replaces the
// one before; in all mode the fraction stays put and hits keeps one entry per collider.
class RayHits final : public btCollisionWorld::RayResultCallback {
 public:
  RayHits(Filter filter, const btVector3& from, const btVector3& to, float length, bool all)
      : filter_(filter), from_(from), to_(to), length_(length), all_(all) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    // Bullet gives no shape info for a plain shape, so child 0 stands in. For a mesh the index is
    // a triangle number, which does no harm because ColliderOf reads the child only for bodies.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    Collider* c = PhysicsWorld::ColliderOf(r.m_collisionObject, child);
    // Returning the unchanged fraction lets the ray pass through a rejected collider and still
    // find what lies behind it.
    if (!filter_.Accept(c)) return m_closestHitFraction;
    const btVector3 normal =
        normal_in_world ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    const btVector3 point = from_.lerp(to_, r.m_hitFraction);
    // The fraction runs from 0 to 1 along the ray: 0.25 on a ray of length 20 gives a distance of
    // 5.
    RaycastHit hit = MakeHit(c, point, normal, r.m_hitFraction * length_);
    m_collisionObject = r.m_collisionObject;
    if (all_) {
      // One collider can be reported several times, for example once per crossed triangle of a
      // mesh, so a repeat only replaces the stored hit when it is nearer.
      auto same = std::find_if(hits.begin(), hits.end(), [c](const RaycastHit& h) { return h.collider.get() == c; });
      if (same == hits.end())
        hits.push_back(std::move(hit));
      else if (hit.distance < same->distance)
        *same = std::move(hit);
      return m_closestHitFraction;  // keep looking along the whole ray
    }
    // Lowering the fraction makes Bullet skip whatever lies further along the ray.
    m_closestHitFraction = r.m_hitFraction;
    hits.assign(1, std::move(hit));
    return r.m_hitFraction;
  }
  std::vector<RaycastHit> hits;

 private:
  Filter filter_;
  btVector3 from_, to_;
  float length_;
  bool all_;
};

// The nearest collider the sweep meets, or (all) every one, each at its nearest fraction.
class SweepHits final : public btCollisionWorld::ConvexResultCallback {
 public:
  SweepHits(Filter filter, float length, bool all) : filter_(filter), length_(length), all_(all) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    Collider* c = PhysicsWorld::ColliderOf(r.m_hitCollisionObject, child);
    // Results beyond the current closest fraction are dropped here as well; in all mode that limit
    // stays at its starting value.
    if (!filter_.Accept(c) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    const btVector3 normal = normal_in_world ? r.m_hitNormalLocal
                                             : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // For a sweep Bullet already delivers the hit point in world space, despite the field's name,
    // so it needs no conversion.
    RaycastHit hit = MakeHit(c, r.m_hitPointLocal, normal, r.m_hitFraction * length_);
    if (all_) {
      auto same = std::find_if(hits.begin(), hits.end(), [c](const RaycastHit& h) { return h.collider.get() == c; });
      if (same == hits.end())
        hits.push_back(std::move(hit));
      else if (hit.distance < same->distance)
        *same = std::move(hit);
      return m_closestHitFraction;  // keep the whole sweep
    }
    m_closestHitFraction = r.m_hitFraction;
    hits.assign(1, std::move(hit));
    return r.m_hitFraction;
  }
  std::vector<RaycastHit> hits;

 private:
  Filter filter_;
  float length_;
  bool all_;
};

// Gathers each accepted collider that touches the probe once, however many contact points Bullet
// reports for it.
class OverlapHits final : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapHits(Filter filter, const btCollisionObject* probe) : filter_(filter), probe_(probe) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // A positive distance is a gap between the shapes; zero or less is touching or penetration.
    if (cp.getDistance() > 0.0f) return 0;
    // Bullet may pass the pair in either order, so the other side is found by comparing with the
    // probe.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe_ ? w1 : w0;
    Collider* c = PhysicsWorld::ColliderOf(other);
    if (filter_.Accept(c) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
  std::vector<Collider*> found;

 private:
  Filter filter_;
  const btCollisionObject* probe_;
};

// Where an unlimited (or longer than useful) query may stop: past everything in the world.
float UsableLength(PhysicsWorld& p, const Vec3& origin, float max_distance) {
  // NaN and negative limits become 0, which the casts treat as nothing to sweep. With a world
  // reach of 120, a limit of 50 stays 50 and infinity becomes 120.
  if (std::isnan(max_distance) || max_distance < 0.0f) return 0.0f;
  return std::min(max_distance, p.ReachFrom(origin));
}

std::vector<Collider*> Overlap(PhysicsWorld& p, btCollisionShape& shape, const btTransform& pose, Filter filter) {
  // The probe is never added to the world; it and the shape only have to live through the
  // contactTest call.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapHits hits(filter, &probe);
  p.dynamics().contactTest(&probe, hits);
  // found is a member of a local object, so it would be copied on return without the explicit
  // move.
  return std::move(hits.found);
}

// Nearest first by the distance from `center` to each collider's box, then to the box's centre,
// so a full buffer keeps the nearest.
int Fill(std::vector<Collider*> found, const Vec3& center, std::span<std::shared_ptr<Collider>> results) {
  struct Ranked {
    Collider* c;
    float edge, middle;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(found.size());
  for (Collider* c : found) {
    Bounds b;
    // A collider without a shape is ranked as a point at its object's position.
    if (!PhysicsWorld::WorldBounds(*c, &b)) b = {c->transform().position(), Vec3(0.0f)};
    ranked.push_back({c, b.SqrDistance(center), glm::length(b.center - center)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // When center lies inside several boxes they tie on edge, and the distance to the box centre
    // decides.
    return a.edge != b.edge ? a.edge < b.edge : a.middle < b.middle;
  });
  // Only the first n slots are written; the rest of the caller's span keeps its old content.
  const std::size_t n = std::min(ranked.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) results[i] = SharedFrom(ranked[i].c);
  return static_cast<int>(n);
}

bool UsableDirection(const Vec3& direction, Vec3* unit) {
  if (!IsFinite(direction)) return false;
  const float length = glm::length(direction);
  // The negated comparison also rejects NaN. The isfinite test catches finite components, such as
  // 1e30, whose squares overflow a float.
  if (!(length > 1e-12f) || !std::isfinite(length)) return false;
  *unit = direction / length;
  return true;
}

std::vector<RaycastHit> Cast(const Vec3& origin, const Vec3& direction, float max_distance, std::uint32_t mask,
                             QueryTriggers triggers, bool all) {
  Vec3 unit;
  // Rejecting bad input before the Query is built saves a sync for a cast that cannot hit
  // anything.
  if (!IsFinite(origin) || !UsableDirection(direction, &unit)) return {};
  Query q;
  const float length = UsableLength(q.physics, origin, max_distance);
  if (!(length > 0.0f)) return {};
  const btVector3 from = ToBt(origin);
  const btVector3 to = ToBt(origin + unit * length);
  RayHits hits({mask, triggers}, from, to, length, all);
  q.physics.dynamics().rayTest(from, to, hits);
  // This matters in all mode, where hits arrive in whatever order Bullet visits the objects;
  // single mode leaves at most one.
  std::sort(hits.hits.begin(), hits.hits.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return std::move(hits.hits);
}

}  // namespace

// The body is looked up at the time of the call, so the answer follows the hierarchy as it is
// then, not as it was when the hit was made.
std::shared_ptr<Rigidbody> RaycastHit::rigidbody() const { return collider ? collider->attached_rigidbody() : nullptr; }

std::shared_ptr<Transform> RaycastHit::transform() const {
  return collider && collider->object() ? collider->object()->transform_ptr() : nullptr;
}

namespace Physics {

Vec3 gravity() { return PhysicsWorld::Of(World::Current())->gravity(); }

void set_gravity(const Vec3& g) {
  // Checked here because PhysicsWorld::set_gravity stores whatever it is given.
  if (!IsFinite(g)) {
    Log::Error("Physics.gravity: not a finite vector; kept");
    return;
  }
  PhysicsWorld::Of(World::Current())->set_gravity(g);
}

// The constructor of Query does the sync; nothing else of the object is used.
void SyncTransforms() { Query q; }

RaycastHit Raycast(const Vec3& origin, const Vec3& direction, float max_distance, std::uint32_t layer_mask,
                   QueryTriggers triggers) {
  auto hits = Cast(origin, direction, max_distance, layer_mask, triggers, false);
  return hits.empty() ? RaycastHit{} : std::move(hits.front());
}

RaycastHit Raycast(const Ray& ray, float max_distance, std::uint32_t layer_mask, QueryTriggers triggers) {
  return Raycast(ray.origin, ray.direction, max_distance, layer_mask, triggers);
}

std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float max_distance,
                                   std::uint32_t layer_mask, QueryTriggers triggers) {
  return Cast(origin, direction, max_distance, layer_mask, triggers, true);
}

RaycastHit Linecast(const Vec3& start, const Vec3& end, std::uint32_t layer_mask, QueryTriggers triggers) {
  if (!IsFinite(start) || !IsFinite(end)) return {};
  // Cast normalises the direction, so the difference vector can serve as it is, and its length
  // ends the ray at end. Equal points give a zero direction, which means no hit.
  return Raycast(start, end - start, glm::length(end - start), layer_mask, triggers);
}

RaycastHit SphereCast(const Vec3& origin, float radius, const Vec3& direction, float max_distance,
                      std::uint32_t layer_mask, QueryTriggers triggers) {
  Vec3 unit;
  if (!IsFinite(origin) || !(radius > 0.0f) || !std::isfinite(radius) || !UsableDirection(direction, &unit)) return {};
  Query q;
  const Filter filter{layer_mask, triggers};
  btSphereShape sphere(radius);
  // What the sphere already touches is hit at once; a sweep would pass out of it unseen.
  const btTransform start(btQuaternion::getIdentity(), ToBt(origin));
  // This test runs before the length is looked at, so even a max_distance of 0 reports a collider
  // the sphere already touches.
  std::vector<Collider*> touching = Overlap(q.physics, sphere, start, filter);
  if (!touching.empty()) {
    std::shared_ptr<Collider> nearest[1];
    // Fill ranks what it is given, so an array of one receives the nearest collider.
    Fill(std::move(touching), origin, nearest);
    // An initial overlap has no surface point to offer: the hit carries the origin, distance 0 and
    // a normal pointing back against the cast.
    return MakeHit(nearest[0].get(), ToBt(origin), ToBt(-unit), 0.0f);
  }
  const float length = UsableLength(q.physics, origin, max_distance);
  if (!(length > 0.0f)) return {};
  const btTransform end(btQuaternion::getIdentity(), ToBt(origin + unit * length));
  SweepHits sweep(filter, length, false);
  q.physics.dynamics().convexSweepTest(&sphere, start, end, sweep);
  return sweep.hits.empty() ? RaycastHit{} : std::move(sweep.hits.front());
}

int SphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> results,
                  float max_distance, std::uint32_t layer_mask, QueryTriggers triggers) {
  Vec3 unit;
  if (results.empty() || !IsFinite(origin) || !(radius > 0.0f) || !std::isfinite(radius) ||
      !UsableDirection(direction, &unit))
    return 0;
  Query q;
  const Filter filter{layer_mask, triggers};
  btSphereShape sphere(radius);
  const btTransform start(btQuaternion::getIdentity(), ToBt(origin));
  std::vector<RaycastHit> hits;
  // What the sphere touches at the origin is hit at distance 0, as SphereCast has it.
  for (Collider* c : Overlap(q.physics, sphere, start, filter)) hits.push_back(MakeHit(c, ToBt(origin), ToBt(-unit), 0.0f));
  if (const float length = UsableLength(q.physics, origin, max_distance); length > 0.0f) {
    const btTransform end(btQuaternion::getIdentity(), ToBt(origin + unit * length));
    SweepHits sweep(filter, length, true);
    q.physics.dynamics().convexSweepTest(&sphere, start, end, sweep);
    // A collider already listed as touching is not added again, so its entry at distance 0 stands.
    for (RaycastHit& h : sweep.hits)
      if (std::none_of(hits.begin(), hits.end(), [&](const RaycastHit& o) { return o.collider == h.collider; }))
        hits.push_back(std::move(h));
  }
  // Sorting before the cut means that five hits and a span of three give the three nearest. Being
  // stable, it leaves hits at equal distance in the order they were collected.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  const std::size_t n = std::min(hits.size(), results.size());
  std::move(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), results.begin());
  return static_cast<int>(n);
}

int OverlapSphere(const Vec3& center, float radius, std::span<std::shared_ptr<Collider>> results,
                  std::uint32_t layer_mask, QueryTriggers triggers) {
  if (!IsFinite(center) || !(radius >= 0.0f) || !std::isfinite(radius) || results.empty()) return 0;
  Query q;
  // Radius 0 is accepted as a point query and raised to 1e-4, so the shape keeps some size.
  btSphereShape sphere(std::max(radius, 1e-4f));
  const btTransform pose(btQuaternion::getIdentity(), ToBt(center));
  return Fill(Overlap(q.physics, sphere, pose, {layer_mask, triggers}), center, results);
}

std::vector<std::shared_ptr<Collider>> OverlapSphere(const Vec3& center, float radius, std::uint32_t layer_mask,
                                                     QueryTriggers triggers) {
  if (!IsFinite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return {};
  Query q;
  btSphereShape sphere(std::max(radius, 1e-4f));
  const btTransform pose(btQuaternion::getIdentity(), ToBt(center));
  auto found = Overlap(q.physics, sphere, pose, {layer_mask, triggers});
  // Sized to the number found, so Fill has a slot for every collider and only its ordering matters
  // here.
  std::vector<std::shared_ptr<Collider>> out(found.size());
  Fill(std::move(found), center, out);
  return out;
}

int OverlapBox(const Vec3& center, const Vec3& half_extents, const Quat& rotation,
               std::span<std::shared_ptr<Collider>> results, std::uint32_t layer_mask, QueryTriggers triggers) {
  const Vec3 h = half_extents;
  if (!IsFinite(center) || !IsFinite(h) || !(h.x >= 0.0f && h.y >= 0.0f && h.z >= 0.0f) || results.empty()) return 0;
  // A rotation with non-finite components is still non-finite after normalising, so the result is
  // what gets tested.
  const Quat q = glm::normalize(rotation);
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return 0;
  Query query;
  btBoxShape box(ToBt(glm::max(h, Vec3(1e-4f))));
  // Keeps the margin smaller than the thinnest half extent, or the box's inner dimensions would
  // turn negative: half extents of (1, 1, 0.02) cap it at 0.01.
  box.setMargin(std::min(box.getMargin(), std::max(std::min({h.x, h.y, h.z}), 1e-4f) * 0.5f));
  const btTransform pose(ToBt(q), ToBt(center));
  return Fill(Overlap(query.physics, box, pose, {layer_mask, triggers}), center, results);
}

}  // namespace Physics

std::uint32_t LayerMaskOf(std::span<const std::string_view> names) {
  std::uint32_t mask = 0;
  const Layers& layers = World::Current().layers();
  // Names that resolve to no layer from 0 to 31 are skipped. Layers 3 and 5 give 8 | 32 = 40, and
  // an empty list gives 0, which matches nothing.
  for (std::string_view name : names)
    if (const int layer = layers.NameToLayer(name); layer >= 0 && layer < 32) mask |= 1u << layer;
  return mask;
}

}  // namespace torvo
