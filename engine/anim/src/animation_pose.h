#pragma once
// The pose a frame writes: every transform and component field the bound clips drive, with
// weighted sums that the states add to and Apply writes out. A ClipBinding is one clip resolved
// against one hierarchy: for each driven object its slot in the pose and the curves that drive
// each property (by index into the clip's curves, which only ever grow).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "curve_group.h"
#include "torvo/anim/animation_clip.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"

namespace torvo::detail {

inline constexpr int kNoCurve = -1;

class AnimationPose {
 public:
  struct TransformSlot {
    std::weak_ptr<Transform> transform;
    // Reached through while `transform` has not expired (main thread: nothing frees it between
    // the test and the use), which saves taking a strong reference per bone and frame.
    Transform* raw = nullptr;
    Vec3 position{0.0f};
    float position_weight = 0.0f;
    Vec4 rotation{0.0f};  // x, y, z, w, summed in one hemisphere
    float rotation_weight = 0.0f;
    Vec3 scale{0.0f};
    float scale_weight = 0.0f;
  };
  struct FloatSlot {
    std::weak_ptr<Component> component;
    const FieldInfo* field = nullptr;
    int part = -1;  // -1: the float field itself; 0..3: x/y/z/w or r/g/b/a of a vector or colour
    float value = 0.0f;
    float weight = 0.0f;
  };

  int SlotOf(const std::shared_ptr<Transform>& transform);
  int SlotOf(const std::shared_ptr<Component>& component, const FieldInfo* field, int part);
  /// Empties every sum.
  void Begin();
  /// Writes the slots some state added to.
  void Apply();
  /// Forgets every slot (the bindings that name them must be made again).
  void Clear();

  std::vector<TransformSlot> transforms;
  std::vector<FloatSlot> floats;

 private:
  std::unordered_map<const Transform*, int> transform_index_;
  std::unordered_map<std::string, int> float_index_;
};

struct ClipBinding {
  /// The Transform properties a track drives, each from up to four curves.
  enum Group { kPosition, kRotation, kEuler, kScale, kGroups };
  struct Track {
    int slot = 0;
    // Curve indices by CurveTarget (the Transform ones), kNoCurve where none drives it.
    std::array<int, 13> curves;
    bool position = false, rotation = false, euler = false, scale = false;
    // A property whose parts all have curves of one key layout is evaluated from its packed
    // copy; the others curve by curve.
    std::array<CurveGroup, kGroups> groups;
  };
  struct FloatTrack {
    int slot = 0;
    int curve = 0;
  };
  std::vector<Track> tracks;
  std::vector<FloatTrack> floats;

  /// Resolves `clip`'s curves under `root` into slots of `pose`. Curves that find no object,
  /// component or field are left out; one warning line (naming `who` and the first of them)
  /// says how many.
  static ClipBinding Bind(const AnimationClip& clip, Transform& root, AnimationPose& pose, const std::string& who);
  /// Adds the clip's values at `clip_time` with `weight` (> 0) to the pose's sums. A property
  /// the clip drives only in part takes its other parts from the object as it stands. Moves the
  /// packed groups' key cursors.
  void Accumulate(const AnimationClip& clip, float clip_time, float weight, AnimationPose& pose);
};

}  // namespace torvo::detail
