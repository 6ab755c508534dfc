#pragma once
// The "diverge" copy both buttons throw off on a click: a sibling copy of the target that fades
// out and grows, and is destroyed when its animation time is over.

#include <functional>
#include <memory>

#include "torvo/core/scene_object.h"
#include "torvo/tween/tween.h"

namespace Pellwyn::UI::detail {

struct DivergeCopy {
  std::shared_ptr<torvo::SceneObject> copy;
  torvo::TweenPtr scale;  // the growing tween; null when no copy could be made
};

/// Copies `target` beside itself, lets `strip` remove the button component from the copy, puts
/// the copy where the target is, then starts the fade to 0 and the scale to `grow` over
/// `seconds`, and the copy's destruction after `seconds`.
DivergeCopy MakeDivergeCopy(torvo::SceneObject& target, const std::function<void(torvo::SceneObject&)>& strip,
                            const torvo::Vec3& grow, float seconds);

}  // namespace Pellwyn::UI::detail
