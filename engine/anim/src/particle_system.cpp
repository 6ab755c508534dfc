/*
 * Spawns, ages and moves particles, and works out how each looks at its present age. Each frame
 * OnUpdate hands the time step to Simulate, which ages the living particles first and then emits
 * new ones from bursts and the rate. The particles lie in seven parallel arrays where one index
 * means one particle, so adding or removing must touch them all. state_ tracks playback while
 * emitting_ says whether new particles may appear, which lets those already alive finish after
 * emission ends.
 */
#include "torvo/anim/particle_system.h"

#include <algorithm>
#include <cmath>

#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

constexpr float kGravity = 9.81f;

// Fills the gap with the last element, which is cheap but does not keep the order. Age has to call
// it with the same index on each array.
template <class V>
void SwapRemove(std::vector<V>& v, std::size_t i) {
  v[i] = v.back();
  v.pop_back();
}

}  // namespace

Vec4 SheetTile(int tiles_x, int tiles_y, int frame) {
  // At least one tile each way keeps the divisions and remainders below away from zero.
  const int x = std::clamp(tiles_x, 1, kMaxSheetTiles), y = std::clamp(tiles_y, 1, kMaxSheetTiles);
  const int count = x * y;
  // The second remainder brings negative frames into range: with 8 tiles, frame -1 gives -1 + 8 =
  // 7, the last tile.
  const int f = ((frame % count) + count) % count;
  // Scale comes first, then offset. In a 4 by 2 sheet frame 5 is column 1, row 1, giving (0.25,
  // 0.5, 0.25, 0.5).
  return {1.0f / static_cast<float>(x), 1.0f / static_cast<float>(y), static_cast<float>(f % x) / static_cast<float>(x),
          static_cast<float>(f / x) / static_cast<float>(y)};
}

// A copy has the settings, not the particles or the playback.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Component(other),
      duration(other.duration),
      looping(other.looping),
      play_on_awake(other.play_on_awake),
      max_particles(other.max_particles),
      rate(other.rate),
      burst_times(other.burst_times),
      burst_counts(other.burst_counts),
      start_lifetime(other.start_lifetime),
      start_speed(other.start_speed),
      start_size(other.start_size),
      start_rotation(other.start_rotation),
      start_color(other.start_color),
      start_color2(other.start_color2),
      shape(other.shape),
      shape_radius(other.shape_radius),
      shape_angle(other.shape_angle),
      shape_box(other.shape_box),
      gravity_modifier(other.gravity_modifier),
      simulation_space(other.simulation_space),
      color_over_lifetime(other.color_over_lifetime),
      size_over_lifetime(other.size_over_lifetime),
      sheet_tiles_x(other.sheet_tiles_x),
      sheet_tiles_y(other.sheet_tiles_y),
      sheet_cycles(other.sheet_cycles),
      auto_random_seed(other.auto_random_seed),
      random_seed(other.random_seed) {}

// --- playback --------------------------------------------------------------------------------

void ParticleSystem::Play() {
  // Only a stopped system starts over. A paused one goes on with its clock, its particles and its
  // random sequence.
  if (state_ == State::kStopped) {
    // Without a current world there is no shared generator to draw from, so random_seed is used
    // even when an automatic seed is asked for.
    const std::uint32_t seed = auto_random_seed && World::HasCurrent() ? World::Current().random().NextU32()
                                                                       : static_cast<std::uint32_t>(random_seed);
    random_.Seed(seed);
    time_ = 0.0f;
    emit_accumulator_ = 0.0f;
    emitting_ = true;
    fresh_ = true;
  }
  // Keeps OnEnable from starting playback again when the component is disabled and enabled later.
  played_once_ = true;
  state_ = State::kPlaying;
}

void ParticleSystem::Pause() {
  if (state_ == State::kPlaying) state_ = State::kPaused;
}

void ParticleSystem::Stop() {
  // Living particles stay and keep ageing in Simulate; Clear is what removes them.
  state_ = State::kStopped;
  emitting_ = false;
  fresh_ = false;
  time_ = 0.0f;
  emit_accumulator_ = 0.0f;
}

void ParticleSystem::Clear() {
  particles_.position.clear();
  particles_.velocity.clear();
  particles_.age.clear();
  particles_.lifetime.clear();
  particles_.size.clear();
  particles_.rotation.clear();
  particles_.color.clear();
}

void ParticleSystem::OnEnable() {
  if (play_on_awake && !played_once_) Play();
}

void ParticleSystem::OnUpdate() { Simulate(world().time().delta_time()); }

// --- simulation --------------------------------------------------------------------------------

void ParticleSystem::Simulate(float seconds) {
  // The negated comparison refuses a NaN step as well as a negative one.
  if (state_ == State::kPaused || !(seconds >= 0.0f) || (seconds == 0.0f && !fresh_)) return;
  // Ageing comes before emission, so a new particle is first shown at age 0 where it was born.
  Age(seconds);
  if (!emitting_) {
    // A system that has finished emitting counts as playing until its last particle dies.
    if (state_ == State::kPlaying && particles_.age.empty()) state_ = State::kStopped;
    return;
  }
  // A duration that is not a positive number would stop the clock or never end a cycle.
  const float length = std::isfinite(duration) && duration > 1e-3f ? duration : 1e-3f;
  // The first step after Play fires the bursts at time 0 even when it takes no time (the first
  // frame of a world has none).
  const float from = fresh_ ? -1.0f : time_;
  fresh_ = false;
  float to = time_ + seconds;
  float emit_seconds = seconds;
  if (to >= length && !looping) {
    // Only the time left in the duration earns particles: at 4.9 of 5 seconds, a step of 0.5 emits
    // for 0.1.
    emit_seconds = length - time_;
    to = length;
  }
  // Each burst fires as the clock enters [its time, ...): once per cycle the step crosses (a
  // step longer than a whole cycle fires it once).
  if (to >= length && looping) {
    // A step over the end is split in two: with length 5, going from 4.8 by 0.5 covers 4.8 to 5,
    // then 0 to 0.3.
    EmitBursts(from, length);
    to = std::fmod(to, length);
    EmitBursts(0.0f, to);
  } else {
    EmitBursts(from, to);
  }
  if (std::isfinite(rate) && rate > 0.0f) emit_accumulator_ += rate * emit_seconds;
  // More than the system can hold is never emitted, and the rest is not carried over.
  const float due = std::min(emit_accumulator_, static_cast<float>(kParticleLimit));
  const int n = static_cast<int>(due);
  // The fraction carries over so that low rates still emit: a rate of 10 with steps of 0.016 adds
  // 0.16 each, reaching 1.12 on the seventh, which emits one and keeps 0.12.
  emit_accumulator_ = due - static_cast<float>(n);
  Emit(n);
  time_ = to;
  if (!looping && time_ >= length) emitting_ = false;
}

void ParticleSystem::EmitBursts(float from, float to) {
  for (std::size_t b = 0; b < burst_times.size(); ++b) {
    const float t = burst_times[b];
    // Half-open, so a burst on the boundary between two steps fires in the later one only. A burst
    // without a matching count emits nothing.
    if (t >= from && t < to) Emit(b < burst_counts.size() ? burst_counts[b] : 0);
  }
}

// One pass over the arrays: age, retire, fall, move. The loop the benchmark holds against a
// plain struct-of-arrays loop.
void ParticleSystem::Age(float seconds) {
  ParticleArrays& p = particles_;
  Vec3 fall(0.0f, -kGravity * gravity_modifier * seconds, 0.0f);
  // Local particles store positions in the object's space, so the world's downward pull is turned
  // into that space first.
  if (simulation_space == SimulationSpace::kLocal && object() && gravity_modifier != 0.0f)
    fall = transform().InverseTransformDirection(fall);
  std::size_t i = 0;
  while (i < p.age.size()) {
    p.age[i] += seconds;
    if (p.age[i] >= p.lifetime[i]) {
      SwapRemove(p.position, i);
      SwapRemove(p.velocity, i);
      SwapRemove(p.age, i);
      SwapRemove(p.lifetime, i);
      SwapRemove(p.size, i);
      SwapRemove(p.rotation, i);
      SwapRemove(p.color, i);
      // The index stays: it now holds the former last particle, which has not been aged in this
      // step.
      continue;
    }
    // Velocity changes before position, so this step's movement already includes its gravity.
    p.velocity[i] += fall;
    p.position[i] += p.velocity[i] * seconds;
    ++i;
  }
}

void ParticleSystem::Emit(int count) {
  // Limits the count to the room left: with 95 of 100 alive, a burst of 30 emits 5. The result is
  // negative when max_particles was lowered below the living count, and the next line catches
  // that.
  count = std::min(count, std::min(max_particles, kParticleLimit) - particle_count());
  if (count <= 0) return;
  Mat4 to_space(1.0f);
  Quat rotate(kIdentityQuat);
  // World-space particles take the object's placement once, at birth, and do not follow it
  // afterwards. Local ones keep the identity here.
  if (simulation_space == SimulationSpace::kWorld && object()) {
    to_space = transform().local_to_world();
    rotate = transform().rotation();
  }
  for (int i = 0; i < count; ++i) EmitOne(to_space, rotate);
}

void ParticleSystem::EmitOne(const Mat4& to_space, const Quat& rotate_to_space) {
  Random& r = random_;
  Vec3 position(0.0f), direction(0.0f, 0.0f, 1.0f);
  switch (shape) {
    case ParticleShape::kSphere: {
      // A uniform direction, and a radius whose cube is uniform so the ball fills evenly.
      const float z = r.Range(-1.0f, 1.0f);
      const float a = r.Range(0.0f, 2.0f * kPi);
      const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
      direction = Vec3(s * std::cos(a), s * std::sin(a), z);
      // Half the radius encloses an eighth of the volume, and a draw of 0.125 gives exactly 0.5
      // here.
      position = direction * (shape_radius * std::cbrt(r.Value()));
      break;
    }
    case ParticleShape::kCone: {
      const float a = r.Range(0.0f, 2.0f * kPi);
      // The square root spreads points evenly over the disc. The same f sets the tilt, so the
      // centre flies straight and the rim leans by the full shape_angle: at f = 0.5 an angle of 30
      // degrees tilts by 15.
      const float f = std::sqrt(r.Value());
      const float tilt = shape_angle * kDeg2Rad * f;
      position = Vec3(std::cos(a), std::sin(a), 0.0f) * (shape_radius * f);
      direction = Vec3(std::cos(a) * std::sin(tilt), std::sin(a) * std::sin(tilt), std::cos(tilt));
      break;
    }
    case ParticleShape::kBox:
      // shape_box holds full edge lengths around the origin; the direction stays +z.
      position = Vec3(r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f)) * shape_box;
      break;
  }
  ParticleArrays& p = particles_;
  p.position.push_back(Vec3(to_space * Vec4(position, 1.0f)));
  // The direction is only rotated, so the object's scale moves the birth position but does not
  // change the speed.
  p.velocity.push_back(rotate_to_space * direction * r.Range(start_speed.x, start_speed.y));
  p.age.push_back(0.0f);
  // The floor keeps the divisions by lifetime in the Current functions away from zero.
  p.lifetime.push_back(std::max(r.Range(start_lifetime.x, start_lifetime.y), 1e-4f));
  p.size.push_back(r.Range(start_size.x, start_size.y));
  p.rotation.push_back(r.Range(start_rotation.x, start_rotation.y));
  // One draw mixes all channels, so the colour lies on the line between the two start colours.
  p.color.push_back(LerpColor(start_color, start_color2, r.Value()));
}

// --- what a particle looks like now --------------------------------------------------------------

Color ParticleSystem::CurrentColor(int i) const {
  const auto k = static_cast<std::size_t>(i);
  return particles_.color[k] * color_over_lifetime.Evaluate(particles_.age[k] / particles_.lifetime[k]);
}

float ParticleSystem::CurrentSize(int i) const {
  const auto k = static_cast<std::size_t>(i);
  return particles_.size[k] * size_over_lifetime.Evaluate(particles_.age[k] / particles_.lifetime[k]);
}

Vec4 ParticleSystem::CurrentSheetTile(int i) const {
  const auto k = static_cast<std::size_t>(i);
  const double tiles = static_cast<double>(std::clamp(sheet_tiles_x, 1, kMaxSheetTiles)) *
                       std::clamp(sheet_tiles_y, 1, kMaxSheetTiles);
  const double life = Clamp01(particles_.age[k] / particles_.lifetime[k]);
  // Half-way through life, 8 tiles and 2 cycles give 0.5 * 8 * 2 = 8, which wraps to tile 0 as the
  // second cycle starts. The remainder is taken before the cast so that many cycles cannot
  // overflow an int.
  const double at = std::floor(life * tiles * std::max(static_cast<double>(sheet_cycles), 0.0));
  return SheetTile(sheet_tiles_x, sheet_tiles_y, std::isfinite(at) ? static_cast<int>(std::fmod(at, tiles)) : 0);
}

Bounds ParticleSystem::WorldBounds() const {
  const Vec3 origin = object() ? transform().position() : Vec3(0.0f);
  // With no particles lo and hi would stay inverted, so an empty box at the object's position is
  // returned.
  if (particles_.age.empty()) return {origin, Vec3(0.0f)};
  const bool local = simulation_space == SimulationSpace::kLocal && object();
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  float grow = 0.0f;
  for (std::size_t k = 0; k < particles_.age.size(); ++k) {
    lo = glm::min(lo, particles_.position[k]);
    hi = glm::max(hi, particles_.position[k]);
    // A size curve may go below zero, and the quad still covers that extent.
    grow = std::max(grow, std::abs(CurrentSize(static_cast<int>(k))));
  }
  Bounds b = Bounds::FromMinMax(lo, hi);
  if (local) {
    // The eight corners of the local box, in world space.
    const Mat4& m = transform().local_to_world();
    Bounds w{Vec3(m * Vec4(b.min(), 1.0f)), Vec3(0.0f)};
    // Corner 0 is b.min(), already in w. The bits of c choose hi over lo per axis: 5 is (hi.x,
    // lo.y, hi.z).
    for (int c = 1; c < 8; ++c) {
      const Vec3 corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
      w.Encapsulate(Vec3(m * Vec4(corner, 1.0f)));
    }
    b = w;
  }
  b.extents += Vec3(grow * 0.75f);  // a rotated quad reaches sqrt(2)/2 of its size from its centre
  return b;
}

}  // namespace torvo
