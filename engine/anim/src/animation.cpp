/*
 * Moves animation states through time and blends them into one pose per frame. A runner registered
 * with the World calls Advance on enabled components: it steps fades and times, writes the pose,
 * sends the events passed on the way and last stops the states that ended. Play, CrossFade, Blend
 * and Stop change only flags, weights, fades and times, so their effect shows with the next pose.
 * States are shared with callers and may outlive their Animation, hence owner_ is cleared when a
 * state is dropped.
 */
#include "torvo/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "animation_pose.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

// A frame that jumps over many loops sends each event at most this many times: a time jump of
// an hour must not flood the listeners.
constexpr long kMaxPassesPerFrame = 100;

// Advances the enabled animations of one World after all OnUpdate hooks. The World owns it
// through the system it registers; the link below only finds it again for the next component.
class AnimationRunner {
 public:
  void Add(const std::shared_ptr<Animation>& a) { animations_.push_back(a); }
  void Remove(const Animation* a) {
    std::erase_if(animations_, [a](const std::weak_ptr<Animation>& w) {
      auto p = w.lock();
      return !p || p.get() == a;
    });
  }
  void Tick(float dt) {
    // A snapshot: events may enable, disable or destroy animations while we walk.
    const auto snapshot = animations_;
    // The lock keeps an animation alive while it advances. The enabled check is needed because an
    // event sent earlier in the walk may have switched off one the snapshot still holds.
    for (const auto& w : snapshot)
      if (auto a = w.lock(); !IsNull(a) && a->is_active_and_enabled()) a->Advance(dt);
  }

 private:
  std::vector<std::weak_ptr<Animation>> animations_;
};

// The World pointer is only compared, never followed. The weak link keeps no runner alive: a new
// World at an old address matches the pointer, but gets a null lock once the old runner is gone.
struct RunnerLink {
  World* world = nullptr;
  std::weak_ptr<AnimationRunner> runner;
};
RunnerLink g_link;  // one World lives at a time; the link is rebuilt for every new one

std::shared_ptr<AnimationRunner> RunnerOf(World& world) {
  auto runner = g_link.world == &world ? g_link.runner.lock() : nullptr;
  if (runner) return runner;
  runner = std::make_shared<AnimationRunner>();
  World* w = &world;
  world.AddSystem(FramePhase::kUpdate, [runner, w] { runner->Tick(w->time().delta_time()); });
  g_link = {&world, runner};
  return runner;
}

float Finite(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }

bool Clamps(AnimationWrapMode m) { return m == AnimationWrapMode::kOnce || m == AnimationWrapMode::kClampForever; }

}  // namespace

// --- AnimationState --------------------------------------------------------------------------------

AnimationState::AnimationState(Animation& owner, std::shared_ptr<AnimationClip> clip, std::string name)
    : Object(std::move(name)), owner_(&owner), clip_(std::move(clip)) {}

AnimationState::~AnimationState() = default;

// For a state its Animation drops while others may still hold it. The clip stays readable, but
// without an owner set_enabled(true) has no effect.
void AnimationState::Detach() {
  owner_ = nullptr;
  enabled_ = false;
  binding_.reset();
  MarkDestroyed();
}

// Moves the event mark along with the time: a jump sends no events for the stretch it skips.
// Clearing ending_ lets a listener that seeks keep a finished state from being stopped by Advance.
void AnimationState::set_time(float seconds) {
  time_ = event_time_ = Finite(seconds);
  ending_ = false;
}

float AnimationState::normalized_time() const {
  const float len = length();
  return len > 0.0f ? time_ / len : 0.0f;
}

void AnimationState::set_normalized_time(float t) { set_time(Finite(t) * length()); }

float AnimationState::normalized_speed() const {
  const float len = length();
  return len > 0.0f ? speed / len : 0.0f;
}

void AnimationState::set_normalized_speed(float s) { speed = Finite(s) * length(); }

// Unlike StopState this keeps time and weight, so enabling again resumes where the state stood; a
// running fade is dropped.
void AnimationState::set_enabled(bool enabled) {
  enabled_ = enabled && owner_ != nullptr;
  if (!enabled_) fading_ = ending_ = false;
}

// The first setting that is not kDefault wins: state, clip, owner, then kOnce. Clamps counts on
// never getting kDefault.
AnimationWrapMode AnimationState::effective_wrap_mode() const {
  if (wrap_mode != AnimationWrapMode::kDefault) return wrap_mode;
  if (clip_->wrap_mode != AnimationWrapMode::kDefault) return clip_->wrap_mode;
  if (owner_ && owner_->wrap_mode != AnimationWrapMode::kDefault) return owner_->wrap_mode;
  return AnimationWrapMode::kOnce;
}

float AnimationState::clip_time() const {
  const float len = length();
  if (len <= 0.0f) return 0.0f;
  switch (effective_wrap_mode()) {
    case AnimationWrapMode::kLoop: return Repeat(time_, len);
    case AnimationWrapMode::kPingPong: return PingPong(time_, len);
    default: return std::clamp(time_, 0.0f, len);
  }
}

// --- Animation: settings and states -------------------------------------------------------------------

Animation::Animation() : pose_(std::make_unique<detail::AnimationPose>()) {}

Animation::~Animation() {
  for (auto& s : states_) s->Detach();
}

Animation::Animation(const Animation& other)
    : Component(other),
      play_automatically(other.play_automatically),
      wrap_mode(other.wrap_mode),
      pose_(std::make_unique<detail::AnimationPose>()) {
  // Set directly: set_clip would add a state under the clip's name, which the source may have
  // removed.
  clip_ = other.clip_;
  for (const auto& s : other.states_) {
    auto copy = AddClip(s->clip(), s->name());
    copy->wrap_mode = s->wrap_mode;
    copy->speed = s->speed;
    copy->layer = s->layer;
  }
}

void Animation::set_clip(std::shared_ptr<AnimationClip> clip) {
  clip_ = std::move(clip);
  if (clip_ && !Find(clip_->name())) AddClip(clip_, clip_->name());
}

std::vector<std::shared_ptr<AnimationClip>> Animation::clips() const {
  std::vector<std::shared_ptr<AnimationClip>> out;
  out.reserve(states_.size());
  for (const auto& s : states_) out.push_back(s->clip());
  return out;
}

void Animation::set_clips(const std::vector<std::shared_ptr<AnimationClip>>& clips) {
  for (auto& s : states_) s->Detach();
  states_.clear();
  Rebind();
  for (const auto& c : clips)
    if (c) AddClip(c, c->name());
  if (clip_ && !Find(clip_->name())) AddClip(clip_, clip_->name());
}

AnimationState* Animation::Find(std::string_view name) const {
  for (const auto& s : states_)
    if (s->name() == name) return s.get();
  return nullptr;
}

std::shared_ptr<AnimationState> Animation::GetState(std::string_view name) const {
  for (const auto& s : states_)
    if (s->name() == name) return s;
  return nullptr;
}

// Returns null for a null clip or an empty name, so a state's clip_ can be used unchecked. A name
// already taken gets a new state in the old one's place, which keeps the blending order within a
// layer.
std::shared_ptr<AnimationState> Animation::AddClip(std::shared_ptr<AnimationClip> clip, std::string name) {
  if (!clip || name.empty()) return nullptr;
  auto state = std::make_shared<AnimationState>(*this, std::move(clip), std::move(name));
  for (auto& s : states_) {
    if (s->name() != state->name()) continue;
    s->Detach();
    s = state;
    return state;
  }
  states_.push_back(state);
  return state;
}

bool Animation::RemoveClip(std::string_view name) {
  for (auto it = states_.begin(); it != states_.end(); ++it) {
    if ((*it)->name() != name) continue;
    (*it)->Detach();
    states_.erase(it);
    return true;
  }
  return false;
}

// Bindings refer to slots of the pose, so both are dropped together; BindingOf builds them again
// when the next pose is written.
void Animation::Rebind() {
  pose_->Clear();
  for (auto& s : states_) s->binding_.reset();
}

detail::ClipBinding& Animation::BindingOf(AnimationState& state) {
  if (!state.binding_)
    state.binding_ = std::make_unique<detail::ClipBinding>(
        detail::ClipBinding::Bind(*state.clip_, transform(), *pose_, object()->name()));
  return *state.binding_;
}

// --- Animation: playing ----------------------------------------------------------------------------

void Animation::StopState(AnimationState& s) {
  s.enabled_ = s.fading_ = s.ending_ = false;
  s.time_ = s.event_time_ = 0.0f;
}

// An empty name plays the default clip. The state takes full weight at once. Its time is not
// touched: one already playing runs on, and a stopped one starts at 0 because StopState put it
// there.
bool Animation::Play(std::string_view name, PlayMode mode) {
  AnimationState* s = name.empty() ? (clip_ ? Find(clip_->name()) : nullptr) : Find(name);
  if (!s) return false;
  for (auto& other : states_)
    if (other.get() != s && (mode == PlayMode::kStopAll || other->layer == s->layer)) StopState(*other);
  s->enabled_ = true;
  s->weight = 1.0f;
  s->fading_ = s->ending_ = false;
  return true;
}

void Animation::Fade(AnimationState& s, float target, float fade_length, bool stop_when_faded) {
  s.fading_ = true;
  s.fade_target_ = target;
  // The fade lasts fade_length whatever the distance: from 0.25 to 1 in 0.5 s gives 1.5 per
  // second. Callers rule out a length of 0.
  s.fade_rate_ = std::abs(target - s.weight) / fade_length;
  s.stop_when_faded_ = stop_when_faded;
}

bool Animation::CrossFade(std::string_view name, float fade_length, PlayMode mode) {
  if (!(fade_length > 0.0f) || !std::isfinite(fade_length)) return Play(name, mode);
  AnimationState* s = Find(name);
  if (!s) return false;
  // A stopped state rises from 0; one already playing goes on from its present weight, so turning
  // a fade around makes no jump.
  if (!s->enabled_) {
    s->enabled_ = true;
    s->weight = 0.0f;
  }
  s->ending_ = false;
  Fade(*s, 1.0f, fade_length, false);
  for (auto& other : states_)
    if (other.get() != s && other->enabled_ && (mode == PlayMode::kStopAll || other->layer == s->layer))
      Fade(*other, 0.0f, fade_length, true);
  return true;
}

// Changes one state's weight and leaves the others alone. A target of 0 does not stop the state:
// its time and events go on without adding to the pose.
bool Animation::Blend(std::string_view name, float target_weight, float fade_length) {
  AnimationState* s = Find(name);
  if (!s) return false;
  target_weight = std::max(0.0f, Finite(target_weight, 1.0f));
  if (!s->enabled_) {
    s->enabled_ = true;
    s->weight = 0.0f;
  }
  s->ending_ = false;
  if (!(fade_length > 0.0f) || !std::isfinite(fade_length)) {
    s->weight = target_weight;
    s->fading_ = false;
  } else {
    Fade(*s, target_weight, fade_length, false);
  }
  return true;
}

void Animation::Stop() {
  for (auto& s : states_) StopState(*s);
}

void Animation::Stop(std::string_view name) {
  if (AnimationState* s = Find(name)) StopState(*s);
}

void Animation::Rewind() {
  for (auto& s : states_) s->set_time(0.0f);
}

void Animation::Rewind(std::string_view name) {
  if (AnimationState* s = Find(name)) s->set_time(0.0f);
}

bool Animation::is_playing() const {
  return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled_; });
}

bool Animation::IsPlaying(std::string_view name) const {
  const AnimationState* s = Find(name);
  return s && s->enabled_;
}

void Animation::Sample() { WritePose(); }

void Animation::WritePose() {
  if (!object()) return;
  // The kept storage (empty, and so allocating, only for a call made while another runs).
  std::vector<AnimationState*> playing;
  playing.swap(playing_scratch_);
  playing.clear();
  for (auto& s : states_)
    if (s->enabled_ && s->weight > 0.0f) playing.push_back(s.get());
  std::stable_sort(playing.begin(), playing.end(), [](auto* a, auto* b) { return a->layer > b->layer; });
  // Bound before the sums start: binding may add slots to the pose.
  for (AnimationState* s : playing) BindingOf(*s);
  pose_->Begin();
  // The weight still free for lower layers. Layer 1 at weight 0.25 leaves 0.75; two states at
  // weight 1 on layer 0 sum to 2, so both are scaled by 0.375 and use it up.
  float left = 1.0f;
  for (std::size_t i = 0; i < playing.size() && left > 0.0f;) {
    std::size_t end = i;
    float sum = 0.0f;
    while (end < playing.size() && playing[end]->layer == playing[i]->layer) sum += playing[end++]->weight;
    const float scale = sum > left ? left / sum : 1.0f;
    for (; i < end; ++i)
      playing[i]->binding_->Accumulate(*playing[i]->clip_, playing[i]->clip_time(), playing[i]->weight * scale, *pose_);
    left -= sum * scale;
  }
  pose_->Apply();
  playing_scratch_.swap(playing);
}

// Steps all times, writes one pose, then sends events, then stops what ended. Listeners thus find
// the pose written, and the states they add or remove cannot disturb the first loop.
void Animation::Advance(float dt) {
  if (!object()) return;
  dt = Finite(dt);
  // States stopped by a fade this frame leave the pose; those that end take part at their end.
  // Held strongly while the listeners run (they may remove states); the storage is kept.
  std::vector<std::shared_ptr<AnimationState>> advanced;
  advanced.swap(advanced_scratch_);
  advanced.clear();
  for (auto& s : states_) {
    if (!s->enabled_) continue;
    if (s->fading_) {
      s->weight = MoveTowards(s->weight, s->fade_target_, s->fade_rate_ * dt);
      if (s->weight == s->fade_target_) {
        s->fading_ = false;
        if (s->stop_when_faded_ && s->weight <= 0.0f) {
          StopState(*s);
          continue;
        }
      }
    }
    s->time_ += dt * s->speed;
    // Of the wrap modes only kOnce ends by itself. Backwards it ends at 0, so a negative speed
    // needs a time above 0 first, or the state ends on its first frame.
    if (s->effective_wrap_mode() == AnimationWrapMode::kOnce) {
      const float len = s->length();
      if (s->speed >= 0.0f && s->time_ >= len) {
        s->time_ = len;
        s->ending_ = true;
      } else if (s->speed < 0.0f && s->time_ <= 0.0f) {
        s->time_ = 0.0f;
        s->ending_ = true;
      }
    }
    advanced.push_back(s);
  }
  WritePose();
  for (auto& s : advanced) {
    if (s->owner_ != this || !s->enabled_) continue;
    const float from = s->event_time_;
    // Moved before sending, so a listener's set_time is not overwritten.
    s->event_time_ = s->time_;
    SendEvents(*s, from, s->time_);
  }
  // A listener may have played the state again (which clears the flag).
  for (auto& s : advanced)
    if (s->owner_ == this && s->ending_) StopState(*s);
  advanced.clear();
  advanced_scratch_.swap(advanced);
}

// Collects the events between two unwrapped times, then sends them. A stretch includes its start
// but not its end: with an event at 0.5, the frame 0.4 to 0.5 leaves it to the frame 0.5 to 0.6,
// so it goes out once.
void Animation::SendEvents(AnimationState& s, float from, float to) {
  const auto& events = s.clip_->events();
  const float len = s.length();
  if (events.empty() || from == to || len <= 0.0f || listeners_.empty()) return;
  std::vector<AnimationEvent> due;
  // Clip times from a to b in playing order: a is included, b only with include_b.
  auto between = [&](float a, float b, bool include_b) {
    if (a <= b) {
      for (const auto& e : events)
        if (e.time >= a && (e.time < b || (include_b && e.time == b))) due.push_back(e);
    } else {
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->time <= a && (it->time > b || (include_b && it->time == b))) due.push_back(*it);
    }
  };
  const AnimationWrapMode mode = s.effective_wrap_mode();
  if (Clamps(mode)) {
    const float a = std::clamp(from, 0.0f, len), b = std::clamp(to, 0.0f, len);
    // At a clamped end no later stretch follows, so the end itself is included. Later frames find
    // a equal to b and send nothing again.
    if (a != b) between(a, b, b == len || b == 0.0f);
  } else {
    // Pass k covers [k len, (k + 1) len) of the unwrapped time; ping-pong runs odd passes back.
    const bool forward = to > from;
    long k_from = static_cast<long>(std::floor(from / len)), k_to = static_cast<long>(std::floor(to / len));
    // Keeps the latest passes and drops the oldest: a jump from 0 to 1000 s in a 2 s clip starts
    // at pass 400, at 800 s.
    if (forward && k_to - k_from > kMaxPassesPerFrame) k_from = k_to - kMaxPassesPerFrame, from = k_from * len;
    if (!forward && k_from - k_to > kMaxPassesPerFrame) k_from = k_to + kMaxPassesPerFrame, from = (k_from + 1) * len;
    const bool ping_pong = mode == AnimationWrapMode::kPingPong;
    for (long k = k_from;; k += forward ? 1 : -1) {
      const float start = static_cast<float>(k) * len;
      // The part of pass k that was played. A 2 s loop going from 1.5 to 2.5 gives 1.5 to 2 in
      // pass 0 and 0 to 0.5 in pass 1; a ping-pong clip gives 2 back to 1.5 in pass 1.
      const float ua = forward ? std::max(from, start) : std::min(from, start + len);
      const float ub = forward ? std::min(to, start + len) : std::max(to, start);
      if (ua != ub) {
        float a = ua - start, b = ub - start;
        // Compared with 0, not 1, as k % 2 is -1 for negative odd passes.
        if (ping_pong && (k % 2 != 0)) a = len - a, b = len - b;
        // A loop reaching its end sends the events at the very end; a ping-pong turn sends those
        // at the turning point once, as the next pass starts.
        between(a, b, !ping_pong && b == (forward ? len : 0.0f));
      }
      if (k == k_to) break;
    }
  }
  if (due.empty()) return;
  // A listener may destroy the animation or remove the state, so both are held here and checked
  // before each call. The listener list is copied too: one removed meanwhile still gets the rest
  // of these events.
  const auto self = SharedFrom(this);
  const auto state = SharedFrom(&s);
  const auto listeners = listeners_;
  for (const auto& e : due)
    for (const auto& l : listeners)
      if (l.fn && !IsNull(self) && state->owner_ == this) l.fn(e, *state);
}

// --- Animation: events and lifecycle ----------------------------------------------------------------

std::uint64_t Animation::AddEventListener(AnimationEventListener listener) {
  const std::uint64_t id = next_listener_++;
  listeners_.push_back({id, std::move(listener)});
  return id;
}

void Animation::RemoveEventListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void Animation::OnEnable() { RunnerOf(world())->Add(SharedFrom(this)); }

void Animation::OnStart() {
  if (play_automatically && clip_) Play();
}

void Animation::OnDisable() {
  // Looks the runner up without RunnerOf, which would create one just to remove from it.
  if (g_link.world == &world())
    if (auto runner = g_link.runner.lock()) runner->Remove(this);
}

void Animation::OnDestroy() {
  for (auto& s : states_) s->Detach();
  states_.clear();
}

}  // namespace torvo
