#pragma once
// Particle systems: a component that emits, moves and retires particles (the simulation). What
// a particle looks like over its life (colour and size over lifetime, its texture-sheet tile)
// is evaluated from the same settings by whoever draws it (ParticleSystemRenderer of the render
// layer). Main thread only.
//
// Time: the system has its own clock, 0..duration, advanced by the frame's scaled delta time
// in OnUpdate while playing (and by Simulate for tests and benchmarks). Emission: `rate`
// particles per second plus bursts (a count at a time of the cycle); with `looping` the cycle
// repeats and its bursts fire again. Randomness comes from the system's own generator, seeded
// at each Play from a stopped state: with `auto_random_seed` off, from `random_seed`, so the
// same seed gives the same particles.

#include <cstdint>
#include <vector>

#include "torvo/anim/curve.h"
#include "torvo/anim/gradient.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/random.h"

namespace torvo {

/// Where new particles start and which way they fly. Every shape is in the system's local axes.
enum class ParticleShape : int {
  kSphere = 0,  // anywhere inside `shape_radius`, flying outwards from the centre
  kCone = 1,    // on a disc of `shape_radius` across +z, flying out within `shape_angle` of +z
  kBox = 2,     // anywhere inside a box of `shape_box` (full size), flying along +z
};

/// The space particles live in: kLocal moves them with the object, kWorld leaves them where
/// they were emitted.
enum class SimulationSpace : int { kLocal = 0, kWorld = 1 };

/// Live particles, one array per attribute, all of particle_count() entries (valid until the
/// next Simulate, Clear or emission).
struct ParticleArrays {
  std::vector<Vec3> position;  // in the simulation space (object-local or world)
  std::vector<Vec3> velocity;  // units per second, same space
  std::vector<float> age;      // seconds lived
  std::vector<float> lifetime; // seconds it lives in all (> 0)
  std::vector<float> size;     // start size, in world units
  std::vector<float> rotation; // degrees about the view axis
  std::vector<Color> color;    // start colour
};

/// No system holds more particles than this: a document or script asking for more gets this many.
inline constexpr int kParticleLimit = 100000;

class ParticleSystem final : public Component {
 public:
  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& other);
  const char* type_name() const override { return "ParticleSystem"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  // --- settings (the component's described fields) -------------------------------------------
  float duration = 5.0f;           // seconds of one cycle
  bool looping = true;
  bool play_on_awake = true;       // Play when first enabled
  int max_particles = 1000;        // emission stops at this many live particles (at most
                                   // kParticleLimit, whatever the field says)
  float rate = 10.0f;              // particles per second of system time
  std::vector<float> burst_times;  // seconds into the cycle; burst i emits burst_counts[i]
  std::vector<int> burst_counts;   // (a missing count is 0)
  Vec2 start_lifetime{5.0f, 5.0f}; // seconds, random between x and y
  Vec2 start_speed{5.0f, 5.0f};    // units per second
  Vec2 start_size{1.0f, 1.0f};     // world units
  Vec2 start_rotation{0.0f, 0.0f}; // degrees
  Color start_color = Color::White();
  Color start_color2 = Color::White();  // each particle's colour is random between the two
  ParticleShape shape = ParticleShape::kCone;
  float shape_radius = 1.0f;
  float shape_angle = 25.0f;       // degrees, cone only
  Vec3 shape_box{1.0f, 1.0f, 1.0f};
  float gravity_modifier = 0.0f;   // times 9.81 units per second squared downwards (world -y)
  SimulationSpace simulation_space = SimulationSpace::kLocal;
  Gradient color_over_lifetime;    // times the start colour, at age / lifetime
  AnimationCurve size_over_lifetime = AnimationCurve::Constant(0.0f, 1.0f, 1.0f);  // times the start size
  int sheet_tiles_x = 1;           // texture sheet: tiles across and down (below 1 counts as 1),
  int sheet_tiles_y = 1;
  float sheet_cycles = 1.0f;       // and how often a particle runs through them in its life
  bool auto_random_seed = true;
  int random_seed = 0;

  // --- playback --------------------------------------------------------------------------------
  /// Starts (from stopped: the clock at 0, a fresh seed) or resumes (from paused).
  void Play();
  /// Holds the clock and every particle where they are until Play.
  void Pause();
  /// Stops emitting and rewinds the clock; live particles finish their lives.
  void Stop();
  /// Removes every live particle (playback state unchanged).
  void Clear();
  /// True from Play until stopped (by Stop, or the end of a cycle without looping once the last
  /// particle has died); false while paused.
  bool is_playing() const { return state_ == State::kPlaying; }
  bool is_paused() const { return state_ == State::kPaused; }
  bool is_stopped() const { return state_ == State::kStopped; }
  /// Emits `count` particles now (within max_particles), whatever the playback state.
  void Emit(int count);
  /// Advances by `seconds` as a playing (or stopped but not yet empty) system would in a frame;
  /// nothing while paused or for seconds <= 0.
  void Simulate(float seconds);

  int particle_count() const { return static_cast<int>(particles_.age.size()); }
  const ParticleArrays& particles() const { return particles_; }
  /// Seconds into the current cycle.
  float time() const { return time_; }
  /// Particle i's colour and size now (start values times the lifetime gradient and curve).
  Color CurrentColor(int i) const;
  float CurrentSize(int i) const;
  /// Particle i's texture-sheet tile now: (scale x, scale y, offset x, offset y) of the uv
  /// rectangle, tile 0 at the bottom left.
  Vec4 CurrentSheetTile(int i) const;
  /// Bounds of the live particles in world space, grown by the largest size; empty (zero
  /// extents at the object's position) without particles.
  Bounds WorldBounds() const;

  void OnEnable() override;
  void OnUpdate() override;

 private:
  enum class State { kStopped, kPlaying, kPaused };
  void EmitOne(const Mat4& to_space, const Quat& rotate_to_space);
  void EmitBursts(float from, float to);
  void Age(float seconds);

  ParticleArrays particles_;
  Random random_;
  State state_ = State::kStopped;
  float time_ = 0.0f;
  float emit_accumulator_ = 0.0f;
  bool emitting_ = false;
  bool fresh_ = false;  // no step since Play from stopped
  bool played_once_ = false;
};

/// The uv rectangle (scale x, scale y, offset x, offset y) of tile `frame` of a sheet of
/// tiles_x by tiles_y tiles, counted along rows from the bottom left and wrapping past the last.
/// A tile count below 1 counts as 1, so a sheet of 0 tiles is the whole texture; one above
/// kMaxSheetTiles counts as that.
Vec4 SheetTile(int tiles_x, int tiles_y, int frame);
inline constexpr int kMaxSheetTiles = 4096;

}  // namespace torvo
