/*
 * Bobs an object along y or turns it about y, adding a curve over scaled time to the pose captured
 * in OnStart.
 */
#include "graphics/effects/smooth_motion.h"

#include "torvo/core/transform.h"
#include "torvo/core/world.h"

void SmoothYMove::OnStart() { _basePosition = transform().local_position(); }

void SmoothYMove::OnUpdate() {
  _time += world().time().delta_time() * ScaleTime;
  torvo::Vec3 p = _basePosition;
  p.y += Curve.Evaluate(_time);
  transform().set_local_position(p);
}

void SmoothYRotate::OnStart() {
  _baseEulerAngles = transform().local_euler_angles();
  baseRoatateY = _baseEulerAngles.y;
}

void SmoothYRotate::OnUpdate() {
  _time += world().time().delta_time() * ScaleTime;
  // The curve counts in turns, so 0.5 adds 180 degrees.
  transform().set_local_euler_angles({_baseEulerAngles.x, baseRoatateY + Curve.Evaluate(_time) * 360.0f, _baseEulerAngles.z});
}
