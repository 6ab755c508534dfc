#include <algorithm>
#include <cmath>
#include <vector>

#include "torvo/core/world.h"
#include "torvo/tween/tween.h"

namespace torvo {
namespace {

// Advances the tweens of one World. The World owns it through the system it registers, so it
// dies with the World; the weak link below only finds it again.
class TweenRunner {
 public:
  void Add(std::shared_ptr<Tween> tween) { tweens_.push_back(std::move(tween)); }
  void Tick(float dt) {
    // A snapshot: callbacks may start, kill or complete tweens while we walk.
    auto snapshot = tweens_;
    for (auto& t : snapshot) t->Advance(dt);
    std::erase_if(tweens_, [](const auto& t) { return !t->IsPlaying(); });
  }
  std::size_t size() const {
    return std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->IsPlaying(); });
  }

 private:
  std::vector<std::shared_ptr<Tween>> tweens_;
};

struct RunnerLink {
  World* world = nullptr;
  std::weak_ptr<TweenRunner> runner;
};
RunnerLink g_link;  // one World lives at a time; the link is rebuilt for every new one

std::shared_ptr<TweenRunner> RunnerOf(World& world) {
  auto runner = g_link.world == &world ? g_link.runner.lock() : nullptr;
  if (runner) return runner;
  runner = std::make_shared<TweenRunner>();
  World* w = &world;
  world.AddSystem(FramePhase::kUpdate, [runner, w] { runner->Tick(w->time().delta_time()); });
  g_link = {&world, runner};
  return runner;
}

}  // namespace

namespace {
// Negative, NaN and infinite times from a script count as 0 rather than a tween that never ends.
float SafeSeconds(float s) { return std::isfinite(s) && s > 0.0f ? s : 0.0f; }
}  // namespace

Tween::Tween(std::weak_ptr<Object> target, bool has_target, float duration)
    : target_(std::move(target)), has_target_(has_target), duration_(SafeSeconds(duration)) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  delay_ = SafeSeconds(seconds);
  return *this;
}
Tween& Tween::SetRelative(bool relative) {
  if (!started_) relative_ = relative;
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  on_start_ = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  on_update_ = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  on_complete_ = std::move(fn);
  return *this;
}

bool Tween::TargetAlive() const { return !has_target_ || !IsNull(target_.lock()); }

void Tween::Begin() {
  started_ = true;
  Capture();
  if (on_start_) {
    auto fn = on_start_;
    fn();
  }
}

void Tween::Advance(float dt) {
  if (!active_) return;
  if (World::HasCurrent() && World::Current().time().frame_count() == created_frame_) return;
  if (!TargetAlive()) {
    active_ = false;
    return;
  }
  if (!started_) {
    delay_elapsed_ += dt;
    if (delay_elapsed_ < delay_) return;
    dt = delay_elapsed_ - delay_;  // the part of this frame left after the delay
    Begin();
    if (!active_ || !TargetAlive()) return;  // killed from OnStart
  }
  elapsed_ += dt;
  float k = duration_ <= 0.0f ? 1.0f : std::min(elapsed_ / duration_, 1.0f);
  Apply(k >= 1.0f ? 1.0f : EvaluateEase(ease_, k));
  if (on_update_) {
    auto fn = on_update_;
    fn();
  }
  if (k >= 1.0f && active_) {
    active_ = false;
    complete_ = true;
    if (on_complete_) {
      auto fn = on_complete_;
      fn();
    }
  }
}

void Tween::Kill(bool complete) {
  if (!active_) return;
  if (!complete || !TargetAlive()) {
    active_ = false;
    return;
  }
  if (!started_) {
    started_ = true;
    Capture();
  }
  active_ = false;
  complete_ = true;
  Apply(1.0f);
  if (on_complete_) {
    auto fn = on_complete_;
    fn();
  }
}

void RegisterTween(const std::shared_ptr<Tween>& tween) {
  World& world = World::Current();
  tween->created_frame_ = world.time().frame_count();
  RunnerOf(world)->Add(tween);
}

std::size_t ActiveTweenCount() {
  if (!World::HasCurrent()) return 0;
  return RunnerOf(World::Current())->size();
}

}  // namespace torvo
