#pragma once
// Destructor: a trigger that breaks every Destructable whose collider enters it, with an
// explosion of explosionForce at its own position reaching explosionRadius. Its own body, if
// any, is made kinematic when the component is created. Main thread.

#include "torvo/core/component.h"

class Destructor final : public torvo::Component {
 public:
  const char* type_name() const override { return "Destructor"; }
  float explosionForce = 100.0f;
  float explosionRadius = 1.0f;

  void OnCreate() override;
  void OnTriggerEnter(torvo::Collider& other) override;
};
