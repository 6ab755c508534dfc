#pragma once
// Distance culling: static scenery and effects far from the camera switched off by distance,
// apart from the engine's own culling. Each object that takes part carries a distance component
// with its own cut-off; one DistanceCuller on the scene camera evaluates them all, only after the
// camera moved a full unit, so a still camera costs nothing. Distances are compared squared and
// positions taken once, at start: the objects are treated as static. Main thread only.

#include <memory>
#include <vector>

#include "torvo/anim/particle_system.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/renderer.h"

namespace torvo {
class Camera;
}

/// One object with one renderer.
class DistanceLOD : public torvo::Component {
 public:
  const char* type_name() const override { return "DistanceLOD"; }

  float distance = 100.0f;        ///< cut-off in world units (within it, equal included, is visible)
  float sqrDistance = 10000.0f;   ///< distance², taken at start
  torvo::Vec3 position{0.0f};     ///< the object's world position at start
  torvo::Handle<torvo::Renderer> renderer;
  bool isVisible = true;

  void OnStart() override { StartStep(); }
  /// Takes the squared distance, the position and the renderer; the effect variant its system.
  virtual void StartStep();
  /// Hides the renderer beyond the distance, shows it within; changes only on a change of state.
  virtual void Cull(const torvo::Vec3& cameraPos);

 protected:
  /// True when the state switched, with the new state in isVisible.
  bool Switch(const torvo::Vec3& cameraPos);
};

/// The root of a group: the same test switches every active renderer below it.
class DistanceLODGroup : public torvo::Component {
 public:
  const char* type_name() const override { return "DistanceLODGroup"; }

  float distance = 100.0f;
  float sqrDistance = 10000.0f;
  torvo::Vec3 position{0.0f};
  std::vector<torvo::Handle<torvo::Renderer>> renderers;  ///< the active ones below, at start
  bool isVisible = true;

  void OnStart() override { StartStep(); }
  virtual void StartStep();
  virtual void Cull(const torvo::Vec3& cameraPos);

 protected:
  bool Switch(const torvo::Vec3& cameraPos);
};

/// A static effect: hiding also pauses its particle system (the system alone), showing plays it
/// on from where it paused.
class EffectLOD final : public DistanceLOD {
 public:
  const char* type_name() const override { return "EffectLOD"; }
  torvo::Handle<torvo::ParticleSystem> ps;
  void StartStep() override;
  void Cull(const torvo::Vec3& cameraPos) override;
};

/// A group of effects: pauses or plays every active particle system below the root, each alone.
class EffectLODGroup final : public DistanceLODGroup {
 public:
  const char* type_name() const override { return "EffectLODGroup"; }
  std::vector<torvo::Handle<torvo::ParticleSystem>> particleSystems;
  void StartStep() override;
  void Cull(const torvo::Vec3& cameraPos) override;
};

/// On the scene camera: evaluates the components it was given just before the camera culls, once
/// the camera has moved at least one unit since the last evaluation (the first frame is always
/// evaluated). It holds the components weakly: a destroyed one is dropped, never kept alive.
class DistanceCuller final : public torvo::Component {
 public:
  const char* type_name() const override { return "DistanceCuller"; }

  std::vector<torvo::Handle<DistanceLOD>> LODs;            ///< the effect ones included
  std::vector<torvo::Handle<DistanceLODGroup>> LODGroups;  ///< the effect ones included
  torvo::Vec3 lastCameraPos{0.0f};

  /// Append, in order; no duplicate check, no removal (a destroyed component drops out).
  void AddLOD(const std::shared_ptr<DistanceLOD>& lod);
  void AddLOD(const std::vector<std::shared_ptr<DistanceLOD>>& lods);
  void AddLODGroups(const std::shared_ptr<DistanceLODGroup>& group);
  void AddLODGroups(const std::vector<std::shared_ptr<DistanceLODGroup>>& groups);

  void OnPreCull(torvo::Camera& camera) override;
  /// Runs the evaluation for a camera at `cameraPos` (the culling callback's step).
  void Evaluate(const torvo::Vec3& cameraPos);
  /// How many evaluations ran (each a pass over every component), for tests and diagnostics.
  long evaluations() const { return evaluations_; }

 private:
  bool evaluated_ = false;
  long evaluations_ = 0;
};

/// Makes the five components creatable from scene documents and scripts under their names.
/// Idempotent; main thread.
void RegisterDistanceCullingComponents();
