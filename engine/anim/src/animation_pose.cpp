/*
 * Plays clips onto objects by way of a pose of weighted sums. Bind resolves a clip's curves once
 * into slot numbers; after that a frame runs Begin, then Accumulate for each contributing binding,
 * then Apply, which divides each sum by its weight and writes the result to the object. Bindings
 * reach the pose through slot numbers alone, so slots are only appended until Clear drops them
 * all. Clips that drive the same property land in the same slot, and that is where they blend.
 */
#include "animation_pose.h"

#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"

namespace torvo::detail {
namespace {

constexpr int Index(CurveTarget t) { return static_cast<int>(t); }

// "color.r" -> ("color", 0); "intensity" -> ("intensity", -1). -2 for a part no field has.
std::pair<std::string_view, int> SplitPart(std::string_view property) {
  // The last dot splits, so a field name may itself hold dots: "a.b.x" gives ("a.b", 0).
  const auto dot = property.rfind('.');
  if (dot == std::string_view::npos) return {property, -1};
  const std::string_view part = property.substr(dot + 1);
  static constexpr std::string_view kParts[] = {"x", "y", "z", "w", "r", "g", "b", "a"};
  // Both spellings fold onto one index: "g" stands at 5, and 5 % 4 = 1, the same part as "y".
  for (int i = 0; i < 8; ++i)
    if (part == kParts[i]) return {property.substr(0, dot), i % 4};
  return {property, -2};
}

// Bind makes a float slot only for a pair that passes here, which keeps WritePart's indexing in
// range: "w" on a Vec3 is part 3 and is refused. The -2 of an unknown suffix fits no kind.
bool PartFits(FieldKind kind, int part) {
  switch (kind) {
    case FieldKind::kFloat: return part == -1;
    case FieldKind::kVec2: return part >= 0 && part < 2;
    case FieldKind::kVec3: return part >= 0 && part < 3;
    case FieldKind::kVec4:
    case FieldKind::kColor: return part >= 0 && part < 4;
    default: return false;
  }
}

void WritePart(FieldValue& v, int part, float value) {
  if (float* f = std::get_if<float>(&v)) *f = value;
  else if (Vec2* p = std::get_if<Vec2>(&v)) (*p)[part] = value;
  else if (Vec3* p = std::get_if<Vec3>(&v)) (*p)[part] = value;
  else if (Vec4* p = std::get_if<Vec4>(&v)) (*p)[part] = value;
  else if (Color* c = std::get_if<Color>(&v)) (part == 0 ? c->r : part == 1 ? c->g : part == 2 ? c->b : c->a) = value;
}

}  // namespace

int AnimationPose::SlotOf(const std::shared_ptr<Transform>& transform) {
  // The size is read before the push, so a new entry's number is the position its slot is about to
  // take. For a known transform emplace changes nothing and the stored number comes back.
  auto [it, added] = transform_index_.emplace(transform.get(), static_cast<int>(transforms.size()));
  if (added) transforms.push_back(TransformSlot{transform, transform.get()});
  return it->second;
}

int AnimationPose::SlotOf(const std::shared_ptr<Component>& component, const FieldInfo* field, int part) {
  // The part belongs to the key, so red and alpha of one colour are separate slots with separate
  // weights, and a clip may drive one without the other.
  const std::string key = std::to_string(component->instance_id()) + "/" + field->name + "/" + std::to_string(part);
  auto [it, added] = float_index_.emplace(key, static_cast<int>(floats.size()));
  if (added) floats.push_back(FloatSlot{component, field, part});
  return it->second;
}

// Zeroes the sums but keeps the slots, so the numbers held by bindings stay valid from frame to
// frame.
void AnimationPose::Begin() {
  for (TransformSlot& s : transforms) {
    s.position_weight = s.rotation_weight = s.scale_weight = 0.0f;
    s.position = s.scale = Vec3(0.0f);
    s.rotation = Vec4(0.0f);
  }
  for (FloatSlot& f : floats) f.value = f.weight = 0.0f;
}

void AnimationPose::Apply() {
  for (TransformSlot& s : transforms) {
    if (s.position_weight <= 0.0f && s.rotation_weight <= 0.0f && s.scale_weight <= 0.0f) continue;
    // The expiry test has to come first: once the object is gone, raw points at freed memory.
    if (s.transform.expired() || IsNull(s.raw)) continue;
    Transform* t = s.raw;
    // Dividing by the weight makes this an average. A single state adding 4 at weight 0.5 sums to
    // 2, and 2 / 0.5 writes 4 again, so weights need not add up to 1.
    if (s.position_weight > 0.0f) t->set_local_position(s.position / s.position_weight);
    if (s.rotation_weight > 0.0f) {
      // The sum keeps w last, while the Quat constructor below takes it first.
      const Vec4 q = s.rotation / s.rotation_weight;
      // Opposite rotations of equal weight cancel; the object keeps its rotation then.
      if (glm::dot(q, q) > 1e-12f) t->set_local_rotation(Quat(q.w, q.x, q.y, q.z));
    }
    if (s.scale_weight > 0.0f) t->set_local_scale(s.scale / s.scale_weight);
  }
  for (FloatSlot& f : floats) {
    if (f.weight <= 0.0f) continue;
    const std::shared_ptr<Component> c = f.component.lock();
    if (IsNull(c)) continue;
    // The whole field is read, one part replaced and the whole written back, so parts that no clip
    // drives keep their values and slots of the same field do not undo each other.
    FieldValue v = f.field->get(*c);
    WritePart(v, f.part, f.value / f.weight);
    (void)f.field->set(*c, v);
  }
}

// The maps must go together with the vectors: a leftover entry would hand out a number that no
// longer has a slot.
void AnimationPose::Clear() {
  transforms.clear();
  floats.clear();
  transform_index_.clear();
  float_index_.clear();
}

ClipBinding ClipBinding::Bind(const AnimationClip& clip, Transform& root, AnimationPose& pose, const std::string& who) {
  ClipBinding b;
  // Gathers all curves of one object into one track, so that its parts can be evaluated together.
  std::unordered_map<const Transform*, std::size_t> track_of;
  std::size_t unbound = 0;
  std::string first;
  const auto& curves = clip.curves();
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const ClipCurve& c = curves[i];
    Transform* target = root.Find(c.path);
    bool bound = false;
    if (target && c.target != CurveTarget::kComponent) {
      auto [it, added] = track_of.emplace(target, b.tracks.size());
      if (added) {
        Track t;
        t.slot = pose.SlotOf(SharedFrom(target));
        // 0 is a valid curve index and the array has no initial value of its own, so the absent
        // mark must be set explicitly.
        t.curves.fill(kNoCurve);
        b.tracks.push_back(t);
      }
      // Looked up after the push above, which may have moved the tracks in memory.
      Track& t = b.tracks[it->second];
      const int k = Index(c.target);
      // If two curves name the same target, the later one replaces the earlier.
      t.curves[static_cast<std::size_t>(k)] = static_cast<int>(i);
      // These comparisons depend on the order of CurveTarget: position 0 to 2, rotation 3 to 6,
      // Euler 7 to 9, scale 10 to 12. Accumulate uses the same numbers directly.
      if (k <= Index(CurveTarget::kPositionZ)) t.position = true;
      else if (k <= Index(CurveTarget::kRotationW)) t.rotation = true;
      else if (k <= Index(CurveTarget::kEulerZ)) t.euler = true;
      else t.scale = true;
      bound = true;
    } else if (target) {
      const ComponentType* type = ComponentRegistry::Find(c.type);
      const auto [field_name, part] = SplitPart(c.property);
      const FieldInfo* field = type ? type->FindField(field_name) : nullptr;
      if (field && PartFits(field->kind, part)) {
        // Only the first component of the type is driven; others of that type on the object are
        // passed over.
        for (const auto& component : target->object().components()) {
          if (IsNull(component) || ComponentRegistry::FindFor(*component) != type) continue;
          b.floats.push_back(FloatTrack{pose.SlotOf(component, field, part), static_cast<int>(i)});
          bound = true;
          break;
        }
      }
    }
    if (!bound && unbound++ == 0) first = "'" + c.path + "' " + c.type + "." + c.property;
  }
  // Each property whose parts all have curves: packed when their keys allow.
  static constexpr int kFirst[kGroups] = {Index(CurveTarget::kPositionX), Index(CurveTarget::kRotationX),
                                          Index(CurveTarget::kEulerX), Index(CurveTarget::kScaleX)};
  static constexpr int kParts[kGroups] = {3, 4, 3, 3};
  for (Track& t : b.tracks)
    for (int g = 0; g < kGroups; ++g) {
      std::array<const AnimationCurve*, 4> parts{};
      bool all = true;
      for (int k = 0; k < kParts[g] && all; ++k) {
        const int index = t.curves[static_cast<std::size_t>(kFirst[g] + k)];
        all = index != kNoCurve;
        if (all) parts[static_cast<std::size_t>(k)] = &curves[static_cast<std::size_t>(index)].curve;
      }
      // A refusal needs no handling: the group stays empty, packed() says so, and Accumulate goes
      // curve by curve.
      if (all) (void)t.groups[static_cast<std::size_t>(g)].Pack(std::span(parts.data(), static_cast<std::size_t>(kParts[g])));
    }
  if (unbound > 0)
    Log::Warning("Torvo.Animation(" + who + "): clip \"" + clip.name() + "\": " + std::to_string(unbound) +
                 (unbound == 1 ? " curve drives" : " curves drive") + " nothing here (the first: " + first + ")");
  return b;
}

// The clip must be the one given to Bind, since tracks store indices into its curves.
void ClipBinding::Accumulate(const AnimationClip& clip, float clip_time, float weight, AnimationPose& pose) {
  const auto& curves = clip.curves();
  auto eval = [&](int index, float current) {
    return index == kNoCurve ? current : curves[static_cast<std::size_t>(index)].curve.Evaluate(clip_time);
  };
  for (Track& t : tracks) {
    AnimationPose::TransformSlot& s = pose.transforms[static_cast<std::size_t>(t.slot)];
    auto packed = [&](Group g) -> CurveGroup* {
      CurveGroup& group = t.groups[static_cast<std::size_t>(g)];
      return group.packed() ? &group : nullptr;
    };
    // Parts a clip leaves out come from the object; read it only when some are missing.
    const Transform* current = nullptr;
    std::shared_ptr<Transform> hold;
    // Locks on first need and keeps the reference in hold for the rest of this track. It gives
    // null for a destroyed object, and callers then use a neutral base.
    auto object = [&]() -> const Transform* {
      if (!current) {
        hold = s.transform.lock();
        current = hold.get();
      }
      return current;
    };
    const auto& c = t.curves;
    auto all = [&](int from, int count) {
      for (int k = from; k < from + count; ++k)
        if (c[static_cast<std::size_t>(k)] == kNoCurve) return false;
      return true;
    };
    if (t.position) {
      Vec3 v;
      if (CurveGroup* g = packed(kPosition)) {
        v = Vec3(g->Evaluate(clip_time));
      } else {
        const int p = Index(CurveTarget::kPositionX);
        // With only y driven, x and z are taken from the object, so averaging leaves them in place
        // instead of pulling them towards 0.
        Vec3 base = all(p, 3) || !object() ? Vec3(0.0f) : object()->local_position();
        v = Vec3(eval(c[0], base.x), eval(c[1], base.y), eval(c[2], base.z));
      }
      s.position += v * weight;
      s.position_weight += weight;
    }
    // When a clip has both kinds of rotation curve, the quaternion ones win and the Euler ones are
    // not read.
    if (t.rotation || t.euler) {
      Quat q;
      if (CurveGroup* g = t.rotation ? packed(kRotation) : nullptr) {
        const Vec4 r = g->Evaluate(clip_time);
        q = Quat(r.w, r.x, r.y, r.z);
      } else if (t.rotation) {
        const int r = Index(CurveTarget::kRotationX);
        const Quat base = all(r, 4) || !object() ? kIdentityQuat : object()->local_rotation();
        // Curves 3 to 6 are x, y, z, w, but the constructor wants w first, hence c[6] in front.
        q = Quat(eval(c[6], base.w), eval(c[3], base.x), eval(c[4], base.y), eval(c[5], base.z));
      } else if (CurveGroup* e = packed(kEuler)) {
        q = FromEuler(Vec3(e->Evaluate(clip_time)));
      } else {
        const Vec3 base = all(Index(CurveTarget::kEulerX), 3) || !object() ? Vec3(0.0f) : object()->local_euler_angles();
        q = FromEuler(Vec3(eval(c[7], base.x), eval(c[8], base.y), eval(c[9], base.z)));
      }
      Vec4 v(q.x, q.y, q.z, q.w);
      // Parts interpolated separately do not keep unit length, so the result is normalised to let
      // weight alone set its share. A near-zero one has no direction and adds neither value nor
      // weight.
      const float len2 = glm::dot(v, v);
      if (len2 > 1e-12f) {
        v /= std::sqrt(len2);
        // q and -q are one rotation: add in the hemisphere of what is summed so far.
        if (s.rotation_weight > 0.0f && glm::dot(v, s.rotation) < 0.0f) v = -v;
        s.rotation += v * weight;
        s.rotation_weight += weight;
      }
    }
    if (t.scale) {
      Vec3 v;
      if (CurveGroup* g = packed(kScale)) {
        v = Vec3(g->Evaluate(clip_time));
      } else {
        const int k = Index(CurveTarget::kScaleX);
        // The neutral scale is 1, where position and Euler angles use 0.
        Vec3 base = all(k, 3) || !object() ? Vec3(1.0f) : object()->local_scale();
        v = Vec3(eval(c[10], base.x), eval(c[11], base.y), eval(c[12], base.z));
      }
      s.scale += v * weight;
      s.scale_weight += weight;
    }
  }
  // No base is needed here: a slot is a single part, and Apply reads the other parts from the
  // component.
  for (const FloatTrack& f : floats) {
    AnimationPose::FloatSlot& s = pose.floats[static_cast<std::size_t>(f.slot)];
    s.value += curves[static_cast<std::size_t>(f.curve)].curve.Evaluate(clip_time) * weight;
    s.weight += weight;
  }
}

}  // namespace torvo::detail
