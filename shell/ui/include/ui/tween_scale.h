#pragma once
// TweenScale: a pulse. From creation the object's scale tweens to (1, 1, 1) over 0.7 s, then to
// (0.5, 0.5, 1) over 0.7 s, and alternates for ever while the object lives.

#include "torvo/core/component.h"
#include "torvo/tween/tween.h"

class TweenScale final : public torvo::Component {
 public:
  const char* type_name() const override { return "TweenScale"; }
  void OnCreate() override { Grow(); }
  void OnDestroy() override;

  static constexpr float kSeconds = 0.7f;

 private:
  void Grow();
  void Shrink();
  torvo::TweenPtr _tween;
};
