/*
 * Hides a list of objects each time it is enabled, then shows each one when its own delay has
 * passed. _actives holds the state last asked for, so SetActive is called only on a change.
 */
#include "graphics/effects/effect_delay.h"

#include "torvo/core/world.h"

void EffectDelay::FitFlags() {
  // Scripts may replace the list; a new object starts as shown, like every object at creation.
  _actives.resize(Objects.size(), true);
}

void EffectDelay::OnCreate() { _actives.assign(Objects.size(), true); }

void EffectDelay::OnEnable() {
  FitFlags();
  _time = 0.0f;
  for (std::size_t i = 0; i < Objects.size(); ++i) {
    if (!_actives[i]) continue;
    if (auto o = Objects[i].lock(); !torvo::IsNull(o)) o->SetActive(false);
    _actives[i] = false;
  }
}

void EffectDelay::OnUpdate() {
  FitFlags();
  _time += world().time().delta_time();
  for (std::size_t i = 0; i < Objects.size(); ++i) {
    // An object without a delay entry is shown on the first update after enabling.
    const float delay = i < DelayTime.size() ? DelayTime[i] : 0.0f;
    if (_actives[i] || delay > _time) continue;
    if (auto o = Objects[i].lock(); !torvo::IsNull(o)) o->SetActive(true);
    _actives[i] = true;
  }
}
