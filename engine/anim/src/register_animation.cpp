// The animation component's description. wrapMode travels as the number of AnimationWrapMode
// (0 default, 1 once, 2 loop, 4 ping-pong, 8 clamp forever); "clip" is the default clip,
// "clips" every clip with a state.
#include <string>

#include "torvo/anim/animation.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/log.h"

namespace torvo {
namespace {

void RegisterAll() {
  RegisterAnimationAssetDecoders();
  ComponentRegistry::Register<Animation>("Animation")
      .Property("clip", [](const Animation& a) { return a.clip(); },
                [](Animation& a, std::shared_ptr<AnimationClip> c) { a.set_clip(std::move(c)); })
      .Property("clips", [](const Animation& a) { return a.clips(); },
                [](Animation& a, std::vector<std::shared_ptr<AnimationClip>> c) { a.set_clips(c); })
      .Field("playAutomatically", &Animation::play_automatically)
      .Property("wrapMode", [](const Animation& a) { return static_cast<int>(a.wrap_mode); },
                [](Animation& a, int v) {
                  // A number outside the modes would leave every state without an end rule.
                  if (!IsAnimationWrapMode(v)) {
                    Log::Error("Animation field 'wrapMode': " + std::to_string(v) +
                               " is not one of 0, 1, 2, 4, 8; kept " + std::to_string(static_cast<int>(a.wrap_mode)));
                    return;
                  }
                  a.wrap_mode = static_cast<AnimationWrapMode>(v);
                });
}

}  // namespace

void RegisterAnimationComponents() {
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace torvo
