#pragma once
// TableDestruction: a damage area the scripts start with one of three shapes. Starting applies
// the area damage (Destruction) at once at the object's position (and rotation for the box and
// sector); from then on it is applied again every frame, after the optional move forward, until
// the scripts destroy the area. Main thread.

#include "torvo/core/component.h"

class TableDestruction final : public torvo::Component {
 public:
  const char* type_name() const override { return "TableDestruction"; }

  /// Sphere damage; type 1.
  void Radius(float radius, float force);
  /// Box damage (Destruction's half extents); type 2.
  void Rect(float x, float y, float z, float force);
  /// Sector damage, `angle` in degrees; type 3.
  void Sector(float radius, float angle, float force);
  /// Moves forward along the object's own z at `s` units per second until `d` units are
  /// covered. A speed that is not finite and positive, or a distance that is not finite, is
  /// refused with an error line and the area stands still.
  void Move(float s, float d);
  /// Destroys the area's scene object; later calls do nothing.
  void Destroy();

  void OnUpdate() override;

  int _type = 0;  // 0 not started, 1 sphere, 2 box, 3 sector
  float _radius = 0, _angle = 0, _x = 0, _y = 0, _z = 0, _force = 0;
  bool _playing = false;
  float _speed = 0, _distance = 0;
  bool _isDestroy = false;

 private:
  void Apply();
};
