#pragma once
// The press feedback both button components give: while the pointer is down the target scales
// to the pressed scale; when it comes up the button returns the target to its rest scale, at
// once if the press tween has ended, otherwise as soon as it ends. A component holds one as a
// member; main thread only.

#include <functional>
#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/tween/tween.h"

namespace Pellwyn::UI {

class PressScale {
 public:
  /// The pointer went down: a running press tween stops and `target` scales to `to` over
  /// `seconds`. When the tween ends while `owner` (the component holding this) lives, and the
  /// pointer is up by then, `release` runs.
  void Down(torvo::Transform& target, const torvo::Vec3& to, float seconds, std::weak_ptr<torvo::Component> owner,
            std::function<void()> release);
  /// The pointer went up. True when the press tween has ended: the caller returns the target now.
  bool Up();
  /// The target is on its way back; the next release waits for a new press.
  void Returned() { in_min_ = false; }

 private:
  bool up_ = false;
  bool in_min_ = false;  // the press tween has ended
  torvo::TweenPtr tweener_;
};

}  // namespace Pellwyn::UI
