#pragma once
// TableTrigger: a trigger volume, a sphere or a box, that tells the scripts when an object
// tagged with a TablePhysical enters or leaves it. The object is put on the physics layer named
// "Trigger" when the component is created (it stays where it is, with an error line, when the
// package names no such layer). Main thread.

#include <memory>

#include "launch/event_utils.h"
#include "torvo/core/component.h"

namespace torvo {
class BoxCollider;
class SphereCollider;
}  // namespace torvo

class TableTrigger final : public torvo::Component {
 public:
  const char* type_name() const override { return "TableTrigger"; }

  /// Called with the TablePhysical of what entered (left); both start as doing nothing.
  EventUtils::EventPhysical EnterEvent = [](const std::shared_ptr<TablePhysical>&) {};
  EventUtils::EventPhysical ExitEvent = [](const std::shared_ptr<TablePhysical>&) {};

  /// A sphere trigger of this radius (the first call adds the collider and a body without
  /// gravity); nothing once a box was made. A radius that is not finite and positive is refused.
  void set_Radius(float radius);
  /// A box trigger of this full size; nothing once a sphere was made. Sizes are checked likewise.
  void Rect(float x, float y, float z);
  /// Marks the trigger: no callback fires from now on, and the object is destroyed at the next
  /// physics step, or at the end of this frame when no step comes (time scale 0).
  void Destroy();

  std::shared_ptr<torvo::SphereCollider> _sphereCollider;
  std::shared_ptr<torvo::BoxCollider> _boxCollider;
  bool _isDestroy = false;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(torvo::Collider& other) override;
  void OnTriggerExit(torvo::Collider& other) override;

 private:
  void Finish();
  void Report(torvo::Collider& other, const EventUtils::EventPhysical& event);
  void AddBody();
  bool finished_ = false;
};
