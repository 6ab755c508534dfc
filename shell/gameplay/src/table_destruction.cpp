/*
 * Keeps one area of damage running: a start call stores the shape's numbers and applies the damage
 * at once, then OnUpdate moves the object while distance remains and applies it again. The shapes
 * share their fields, so a new start replaces the earlier shape, while a move in progress carries
 * on.
 */
#include "gameplay/table_destruction.h"

#include <cmath>
#include <string>

#include "gameplay/destruction.h"
#include "launch/l.h"
#include "torvo/core/world.h"

void TableDestruction::Radius(float radius, float force) {
  _radius = radius;
  _force = force;
  _type = 1;
  _playing = true;
  Apply();
}

void TableDestruction::Rect(float x, float y, float z, float force) {
  _x = x;
  _y = y;
  _z = z;
  _force = force;
  _type = 2;
  _playing = true;
  Apply();
}

void TableDestruction::Sector(float radius, float angle, float force) {
  _radius = radius;
  _angle = angle;
  _force = force;
  _type = 3;
  _playing = true;
  Apply();
}

void TableDestruction::Move(float s, float d) {
  // A speed of zero or less (or NaN) would move the area backwards with a distance that only
  // grows: it would never stop.
  if (!std::isfinite(s) || s <= 0.0f || !std::isfinite(d)) {
    L::LogError("TableDestruction.Move: speed " + std::to_string(s) + " and distance " + std::to_string(d) +
                " do not make a move; the area stands still");
    _speed = 0.0f;
    _distance = 0.0f;
    return;
  }
  _speed = s;
  // A negative distance becomes 0, which OnUpdate takes as nothing left to cover.
  _distance = d > 0.0f ? d : 0.0f;
}

void TableDestruction::Destroy() {
  if (_isDestroy) return;
  _isDestroy = true;
  world().Destroy(SharedFrom(object()));
}

void TableDestruction::OnUpdate() {
  // Move may be called before a start; its distance is not used up until a shape has been started.
  if (!_playing) return;
  if (_distance > 0.0f) {
    const float step = _speed * world().time().delta_time();
    // The last step is cut to what is left: speed 10 over 0.1 s gives a step of 1, but with 0.4
    // remaining the object moves 0.4 and the distance becomes 0.
    const float move = std::min(_distance, step);
    transform().Translate(transform().forward() * move);
    _distance = step > _distance ? 0.0f : _distance - step;
  }
  Apply();
}

void TableDestruction::Apply() {
  const torvo::Vec3 at = transform().position();
  switch (_type) {
    case 1: Destruction::ApplyDamage(at, _radius, _force); break;
    case 2: Destruction::ApplyDamage(at, transform().rotation(), _x, _y, _z, _force); break;
    case 3: Destruction::ApplyDamage(at, transform().rotation(), _radius, _angle, _force); break;
    default: break;
  }
}
