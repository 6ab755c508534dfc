// The physics components' descriptions: the one list of each one's fields.
#include "torvo/assets/component_registry.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/joint.h"
#include "torvo/physics/physics_components.h"
#include "torvo/physics/rigidbody.h"
#include "torvo/render/mesh.h"

namespace torvo {
namespace {

// Adds the two fields the four collider types share to a builder its caller has just opened. It is
// a template because each lambda must take the concrete collider type the builder is for. Writes
// go through the setters, unlike the joint fields below, which are plain data members.
template <class C>
void ColliderFields(ComponentTypeBuilder<C>& b) {
  b.Property("isTrigger", [](const C& c) { return c.is_trigger(); }, [](C& c, bool v) { c.set_is_trigger(v); })
      .Property("center", [](const C& c) { return c.center(); }, [](C& c, Vec3 v) { c.set_center(v); });
}

// Joint fields can be assigned directly, and a bare assignment tells nobody. Each setter here
// therefore stores the value first and then calls MarkChanged, so that whatever reacts to the mark
// reads the new value.
template <class J>
void JointFields(ComponentTypeBuilder<J>& b) {
  b.Property("connectedBody", [](const J& j) { return j.connected_body; },
             [](J& j, std::shared_ptr<Rigidbody> body) {
               j.connected_body = std::move(body);
               j.MarkChanged();
             })
      .Property("anchor", [](const J& j) { return j.anchor; },
                [](J& j, Vec3 v) {
                  j.anchor = v;
                  j.MarkChanged();
                })
      .Property("axis", [](const J& j) { return j.axis; }, [](J& j, Vec3 v) {
        j.axis = v;
        j.MarkChanged();
      });
}

// A joint field whose change must reach a live joint.
template <class J, class V>
auto Rebuilt(V J::*member) {
  // Returns the getter as first and the setter as second. Both lambdas capture the member pointer
  // by value, so they stay valid after this function returns. With &HingeJoint::min_limit, V is
  // that field's type, first reads j.min_limit, and second writes it and then marks the joint.
  return std::pair{[member](const J& j) { return j.*member; }, [member](J& j, V v) {
                     j.*member = v;
                     j.MarkChanged();
                   }};
}

// The strings are the property names handed to the registry. They are independent of the C++
// identifiers, so renaming a member leaves its property name as it was. For colliders and joints
// the shared fields go in before the type's own.
void RegisterAll() {
  auto sphere = ComponentRegistry::Register<SphereCollider>("SphereCollider");
  ColliderFields(sphere);
  sphere.Property("radius", &SphereCollider::radius, &SphereCollider::set_radius);

  auto box = ComponentRegistry::Register<BoxCollider>("BoxCollider");
  ColliderFields(box);
  box.Property("size", [](const BoxCollider& c) { return c.size(); }, [](BoxCollider& c, Vec3 v) { c.set_size(v); });

  auto capsule = ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
  ColliderFields(capsule);
  capsule.Property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::set_height)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction);

  auto mesh = ComponentRegistry::Register<MeshCollider>("MeshCollider");
  ColliderFields(mesh);
  mesh.Property("sharedMesh", [](const MeshCollider& c) { return c.shared_mesh(); },
                [](MeshCollider& c, std::shared_ptr<Mesh> m) { c.set_shared_mesh(std::move(m)); });

  ComponentRegistry::Register<Rigidbody>("Rigidbody")
      .Property("mass", &Rigidbody::mass, &Rigidbody::set_mass)
      .Property("useGravity", &Rigidbody::use_gravity, &Rigidbody::set_use_gravity)
      .Property("isKinematic", &Rigidbody::is_kinematic, &Rigidbody::set_is_kinematic)
      .Property("drag", &Rigidbody::drag, &Rigidbody::set_drag)
      .Property("angularDrag", &Rigidbody::angular_drag, &Rigidbody::set_angular_drag)
      .Property("velocity", &Rigidbody::velocity, [](Rigidbody& r, Vec3 v) { r.set_velocity(v); })
      .Property("angularVelocity", &Rigidbody::angular_velocity, [](Rigidbody& r, Vec3 v) { r.set_angular_velocity(v); });

  auto hinge = ComponentRegistry::Register<HingeJoint>("HingeJoint");
  JointFields(hinge);
  // Each pair is kept in a local because Property takes its two halves as separate arguments.
  const auto use_limits = Rebuilt(&HingeJoint::use_limits);
  const auto min_limit = Rebuilt(&HingeJoint::min_limit);
  const auto max_limit = Rebuilt(&HingeJoint::max_limit);
  hinge.Property("useLimits", use_limits.first, use_limits.second)
      .Property("minLimit", min_limit.first, min_limit.second)
      .Property("maxLimit", max_limit.first, max_limit.second);

  auto cone = ComponentRegistry::Register<ConeTwistJoint>("ConeTwistJoint");
  JointFields(cone);
  const auto swing1 = Rebuilt(&ConeTwistJoint::swing_span1);
  const auto swing2 = Rebuilt(&ConeTwistJoint::swing_span2);
  const auto twist = Rebuilt(&ConeTwistJoint::twist_span);
  cone.Property("swingSpan1", swing1.first, swing1.second)
      .Property("swingSpan2", swing2.first, swing2.second)
      .Property("twistSpan", twist.first, twist.second);
}

}  // namespace

void RegisterPhysicsComponents() {
  // RegisterAll returns void, so the comma expression supplies the true that initialises the
  // static. The language runs that initialiser once, even with concurrent callers, so later calls
  // register nothing again.
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace torvo
