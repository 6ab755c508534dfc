/*
 * Drives a transform from curves over a normalised life: one modifier multiplies the starting
 * scale, the other adds to the starting position and angles and can fade the materials' alpha.
 * Both capture their base pose in OnStart, evaluate at currentLife / life and only then add the
 * frame's delta. A looping curve lets time run on past the life; otherwise updating stops there.
 */
#include "graphics/effects/curve_modifiers.h"

#include <cmath>

#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/render/renderer.h"

namespace Vantrel {
namespace {

using torvo::CurveWrapMode;

bool Repeats(CurveWrapMode m) { return m == CurveWrapMode::kLoop || m == CurveWrapMode::kPingPong; }

// The first curve that loops ends the test (the rest keep their wrap modes).
template <class... Curves>
bool AnyLoops(Curves&... curves) {
  return (IsCurveLoop(curves) || ...);
}

}  // namespace

// Edits the curve as it tests it: a wrap mode that does not repeat becomes a clamp. Only the
// post-wrap mode decides the result, so a curve that repeats only before its first key counts as
// not looping.
bool IsCurveLoop(torvo::AnimationCurve& curve) {
  if (!Repeats(curve.pre_wrap_mode)) curve.pre_wrap_mode = CurveWrapMode::kClamp;
  if (Repeats(curve.post_wrap_mode)) return true;
  curve.post_wrap_mode = CurveWrapMode::kClamp;
  return false;
}

// --- ScaleModifier -------------------------------------------------------------------------------

void ScaleModifier::OnStart() {
  localScale = transform().local_scale();
  isLoop = AnyLoops(scaleX, scaleY, scaleZ);
}

void ScaleModifier::OnUpdate() {
  if (life < 0.01f) return;
  // The scale stays as last evaluated; no end pose is written here.
  if (currentLife > life && !isLoop) return;
  const float t = currentLife / life;
  curveScale = {scaleX.Evaluate(t), scaleY.Evaluate(t), scaleZ.Evaluate(t)};
  transform().set_local_scale(localScale * curveScale);
  currentLife += world().time().delta_time();
}

// --- TransformModifier ---------------------------------------------------------------------------

void TransformModifier::OnStart() {
  localPosition = transform().local_position();
  localEulerAngles = transform().local_euler_angles();
  isLoop = AnyLoops(positionX, positionY, positionZ, rotationX, rotationY, rotationZ, alpha);

  colorPropertyIDs.clear();
  bUpdateAlpha = false;
  auto renderer = object()->GetComponent<torvo::Renderer>();
  if (!renderer) return;
  bool fades = false;
  // Only key values are looked at. If they all lie within 0.01 of 1, bUpdateAlpha stays false and
  // the materials are left alone.
  for (const auto& key : alpha.keys())
    if (std::abs(key.value - 1.0f) > 0.01f) fades = true;
  if (!fades) return;
  static const int color = torvo::PropertyToID("_Color"), rim = torvo::PropertyToID("_RimColor");
  for (const auto& m : renderer->shared_materials) {
    int id = -1;
    if (!torvo::IsNull(m)) {
      if (m->render_queue() >= 3000 && m->HasProperty(color)) id = color;  // the transparent queue
      else if (m->HasProperty(rim)) id = rim;
    }
    // Materials without a usable property get -1 rather than being skipped, so index i here
    // matches index i of the list that Apply walks.
    colorPropertyIDs.push_back(id);
    if (id >= 0) bUpdateAlpha = true;
  }
}

void TransformModifier::Apply(float t) {
  transform().set_local_position(localPosition + torvo::Vec3(positionX.Evaluate(t), positionY.Evaluate(t), positionZ.Evaluate(t)));
  // Rotation curves count in turns: a value of 0.25 adds 90 degrees.
  transform().set_local_euler_angles(
      localEulerAngles + 360.0f * torvo::Vec3(rotationX.Evaluate(t), rotationY.Evaluate(t), rotationZ.Evaluate(t)));
  if (!bUpdateAlpha) return;
  auto renderer = object()->GetComponent<torvo::Renderer>();
  if (!renderer) return;
  const float a = alpha.Evaluate(t);
  const auto materials = renderer->materials();
  // A material list that changed since the start has no colour property beyond the old one's.
  for (std::size_t i = 0; i < materials.size() && i < colorPropertyIDs.size(); ++i) {
    if (colorPropertyIDs[i] < 0 || torvo::IsNull(materials[i])) continue;
    // The colour is read back each time so that only its alpha is replaced.
    torvo::Color c = materials[i]->GetColor(colorPropertyIDs[i]);
    c.a = a;
    materials[i]->SetColor(colorPropertyIDs[i], c);
  }
}

void TransformModifier::OnUpdate() {
  if (life < 0.01f) return;
  float at = currentLife;
  if (!isLoop && currentLife > life) {
    // With life 1 and updates at 0.9 and 1.1, the second applies t = 1 and stores 1.1 in lastLife,
    // so the third returns here.
    if (lastLife >= life) return;
    at = life;  // the end pose, once
  }
  Apply(at / life);
  lastLife = currentLife;
  currentLife += world().time().delta_time();
}

}  // namespace Vantrel
