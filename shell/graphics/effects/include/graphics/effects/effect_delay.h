#pragma once
// EffectDelay: shows the child effects of a skill one after another. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/scene_object.h"

class EffectDelay final : public torvo::Component {
 public:
  const char* type_name() const override { return "EffectDelay"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// The objects, and the seconds after enabling at which each is shown (same order). An object
  /// without a delay of its own (the list is shorter) is shown in the first frame, as with 0.
  /// Both may be replaced at any time; flags follow the new list.
  std::vector<std::weak_ptr<torvo::SceneObject>> Objects;
  std::vector<float> DelayTime;
  /// Seconds since the last enable.
  float _time = 0.0f;
  /// Per object: shown since the last enable (and before the first: set).
  std::vector<bool> _actives;

  /// One flag per object, all set.
  void OnCreate() override;
  /// Hides every object shown so far, so all of them start hidden on every enable.
  void OnEnable() override;
  /// Shows each hidden object whose delay has passed.
  void OnUpdate() override;

 private:
  void FitFlags();
};
