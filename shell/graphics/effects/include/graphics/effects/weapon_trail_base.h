#pragma once
// Weapon trails: a ribbon mesh that follows a weapon's blade through a swing. Sampling once per
// frame would make a jagged ribbon, so a trail re-samples the character's animation between two
// frames in fixed steps of animation time (STEP, 0.003 s), records the blade's points at every
// step and stretches the ribbon over the recorded history, newest at U = 0. Two kinds share
// this base: ProceduralSimpleNew (inner and outer blade point, a fade-out in which the ribbon
// spreads and dims) and ProceduralSimple (any number of shape points, vertex colours from a
// list, an immediate end). Scripts drive both through the base (SetHostInfo, StartTrail,
// EndTrail, IsUpdating, _time). Main thread; a trail records in OnLateUpdate, after the frame's
// animation.

#include <functional>
#include <memory>
#include <vector>

#include "torvo/anim/animation.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/render/mesh.h"
#include "torvo/render/renderer.h"

namespace Vantrel::WeaponTrail {

class WeaponTrailBase : public torvo::Component {
 public:
  const char* type_name() const override { return "WeaponTrailBase"; }

  /// Sampling step in seconds of animation time.
  static constexpr float STEP = 0.003f;
  /// The ribbon keeps at least 2 and at most this many columns (30 s of trail).
  static constexpr int kMaxColumns = 10000;

  /// The trail's length in seconds of animation time. Read once, when the trail is created;
  /// later changes do not resize the ribbon.
  float _time = 1.0f;
  /// Recording (or fading out). Only the trail itself changes it.
  bool IsUpdating() const { return isUpdating_; }

  /// Stores the character's root transform and animation component and takes every state of the
  /// animation, in its order. The base keeps nothing.
  virtual void SetHostInfo(std::shared_ptr<torvo::Transform> rootTr, std::shared_ptr<torvo::Animation> rootAnim);
  /// Zeroes the ribbon's vertices (the mesh's buffers stay), hides the renderer, forgets the
  /// samples. Nothing in the base or before the mesh exists.
  virtual void ClearTrail() {}
  /// Starts recording.
  virtual void StartTrail() { SetUpdating(true); }
  /// Ends recording; what happens to the ribbon is the kind's own.
  virtual void EndTrail() {}

  void OnEnable() override { EnableStep(); }
  /// Disabling a trail ends it.
  void OnDisable() override { EndTrail(); }

 protected:
  virtual void EnableStep() {}
  void SetUpdating(bool updating) { isUpdating_ = updating; }

  // --- what both kinds share: the host, the sampling state, the ribbon -----------------------
  /// The ribbon's columns for a trail of `time` seconds: time / STEP, within 2..kMaxColumns.
  static int ColumnsFor(float time);
  /// Stores root and animation and takes the states (both kinds' SetHostInfo).
  void TakeHost(const std::shared_ptr<torvo::Transform>& rootTr, const std::shared_ptr<torvo::Animation>& rootAnim);
  /// _vertexCountPerSection = rows, _maxSections from _time (at least 2), then the mesh: zero
  /// vertices, UVs (column / (n - 1), row / (m - 1)), the triangle list, colours when given
  /// (one per column). False (and an error line) when _time is not positive.
  bool CreateRibbon(int rows, const std::vector<torvo::Color>* column_colors);
  /// The state the root's animation plays (the first of _allAnimationStates playing), sampled
  /// between last frame's time and this one's in STEP steps, the root moved along from last
  /// frame's pose to this one's: `add_section` runs after every step's pose. Afterwards the
  /// state's time and the root are as they were. No steps for a state new this frame or a time
  /// that did not move forward (a loop restarting): that time is the next reference. A jump of
  /// animation time longer than the trail samples only its last _time seconds. False when there
  /// is nothing to sample (no root, no animation, no state playing).
  bool SampleSteps(const std::function<void()>& add_section);
  /// Ribbon vertices from `sections` sections (0 the newest; `point(k, j)` is section k's world
  /// point of row j), in the trail object's space: every column is used, the history stretched
  /// over them. Fewer than 2 sections leave the mesh unchanged. The caller trims its sections
  /// to _maxSections first where it should.
  void RebuildVertices(int sections, const std::function<torvo::Vec3(int section, int row)>& point);
  /// ClearTrail's work: zero vertices, bounds, the renderer off.
  void ZeroRibbon();
  /// StartTrail's common part: recording, the renderer on, the next frame a new reference.
  void BeginRecording();

  torvo::Handle<torvo::Transform> _rootTr;
  torvo::Handle<torvo::Animation> _rootAnimation;
  std::vector<torvo::Handle<torvo::AnimationState>> _allAnimationStates;
  torvo::Handle<torvo::AnimationState> _lastAnimState;
  float _lastAnimStateTime = 0.0f;
  torvo::Vec3 _lastRootPosition{0.0f};
  torvo::Vec3 _lastRootEulerAngles{0.0f};

  std::shared_ptr<torvo::Mesh> _mesh;
  int _vertexCountPerSection = 2;
  int _maxSections = 0;
  std::vector<torvo::Vec3> _meshVertices;
  torvo::Transform* _tr = nullptr;
  torvo::Handle<torvo::Renderer> _renderer;

 private:
  bool isUpdating_ = false;
  void UploadVertices();
};

}  // namespace Vantrel::WeaponTrail
