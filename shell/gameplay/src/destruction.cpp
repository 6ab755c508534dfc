#include "gameplay/destruction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gameplay/destructable.h"
#include "torvo/core/scene_object.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/physics.h"
#include "torvo/physics/rigidbody.h"

using torvo::Collider;
using torvo::Vec3;

namespace {

constexpr float kBreakRadius = 10.0f;

// The hits of one query, nearest first, at most kMaxHits; then the damage, once per object.
void Damage(const std::vector<std::shared_ptr<Collider>>& hits, const Vec3& centre, float force) {
  std::vector<const torvo::SceneObject*> done;
  int taken = 0;
  for (const auto& c : hits) {
    if (taken++ >= Destruction::kMaxHits) break;
    if (torvo::IsNull(c) || !c->object()) continue;
    const torvo::SceneObject* object = c->object();
    auto destructable = object->GetComponent<Destructable>();
    auto body = c->attached_rigidbody();
    // A Destructable with several trigger colliders, or a body with several colliders, is hit
    // once: its first (nearest) collider stands for it.
    const torvo::SceneObject* key = destructable ? object : body ? body->object() : object;
    if (std::find(done.begin(), done.end(), key) != done.end()) continue;
    done.push_back(key);
    if (destructable) {
      destructable->ApplyDamage(force, centre, kBreakRadius);
    } else if (body) {
      const Vec3 offset = body->transform().position() - centre;
      const float distance = glm::length(offset);
      const Vec3 direction = distance < 0.00001f ? Vec3(0.0f) : offset / distance;
      body->AddForce(force * direction, torvo::ForceMode::kForce);
    }
  }
}

std::vector<std::shared_ptr<Collider>> SphereHits(const Vec3& centre, float radius) {
  return torvo::Physics::OverlapSphere(centre, radius, Destruction::destructableMask);
}

// The farthest point of the box along `normal`: in front of (or on) the plane through `origin`
// unless the whole box lies behind it.
bool NotBehind(const torvo::Bounds& b, const Vec3& origin, const Vec3& normal) {
  const float reach = std::abs(normal.x) * b.extents.x + std::abs(normal.y) * b.extents.y + std::abs(normal.z) * b.extents.z;
  return glm::dot(normal, b.center - origin) + reach >= 0.0f;
}

}  // namespace

void Destruction::ApplyDamage(const Vec3& positon, float radius, float force) {
  Damage(SphereHits(positon, radius), positon, force);
}

void Destruction::ApplyDamage(const Vec3& positon, const torvo::Quat& rotation, float x, float y, float z,
                              float force) {
  const Vec3 halfExtends(x / 2.0f, y, z / 2.0f);
  std::vector<std::shared_ptr<Collider>> hits(kMaxHits);
  hits.resize(static_cast<std::size_t>(torvo::Physics::OverlapBox(positon, halfExtends, rotation, hits, destructableMask)));
  Damage(hits, positon, force);
}

void Destruction::ApplyDamage(const Vec3& positon, const torvo::Quat& rotation, float radius, float angle,
                              float force) {
  if (std::isnan(angle)) return;
  std::vector<std::shared_ptr<Collider>> hits = SphereHits(positon, radius);
  if (angle < 360.0f) {
    const Vec3 up(0, 1, 0);
    const Vec3 n1 = rotation * (torvo::AngleAxis(-angle / 2.0f, up) * Vec3(1, 0, 0));
    const Vec3 n2 = rotation * (torvo::AngleAxis(angle / 2.0f, up) * Vec3(-1, 0, 0));
    // Each plane keeps a half-space through the centre; up to 180 degrees the wedge is where
    // both hold, beyond it where either does (the intersection would shrink to 360 - angle).
    const bool wide = angle > 180.0f;
    std::erase_if(hits, [&](const std::shared_ptr<Collider>& c) {
      const torvo::Bounds b = c->bounds();
      const bool a = NotBehind(b, positon, n1), bb = NotBehind(b, positon, n2);
      return wide ? !(a || bb) : !(a && bb);
    });
  }
  Damage(hits, positon, force);
}
