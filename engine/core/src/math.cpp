/*
 * Supplies the engine's scalar, vector, rotation, color and bounds arithmetic on top of glm.
 * Public angles are in degrees and become radians only around trigonometric calls. Rotations share
 * one convention, Z then X then Y, which the Euler conversions in both directions must keep.
 * Degenerate input such as a zero-length vector mostly gets a fixed fallback result instead of a
 * division by zero.
 */
#include "torvo/core/math.h"

#include <glm/gtc/matrix_transform.hpp>

namespace torvo {

// Eases with 3t² - 2t³, flat at both ends: t = 0.25 gives a weight of 0.15625.
float SmoothStep(float a, float b, float t) {
  t = Clamp01(t);
  t = t * t * (3.0f - 2.0f * t);
  return a + (b - a) * t;
}

// Using floor keeps negative input in range: Repeat(-30, 360) is -30 + 360 = 330. The clamp
// absorbs rounding at the ends.
float Repeat(float t, float length) {
  return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Folds a sawtooth of twice the length: t = 5 with length 3 gives 3 - |5 - 3| = 1.
float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::abs(t - length);
}

// Signed shortest turn, in (-180, 180]: from 10 to 350 the repeat gives 340, hence -20.
float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  return delta > 180.0f ? delta - 360.0f : delta;
}

// The result is not wrapped: going from 350 to 10 ends at 370.
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

float Angle(const Vec3& from, const Vec3& to) {
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  return std::acos(std::clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

Vec3 ClampMagnitude(const Vec3& v, float max_length) {
  float len2 = glm::dot(v, v);
  if (len2 <= max_length * max_length) return v;
  return v * (max_length / std::sqrt(len2));
}

Vec3 Normalized(const Vec3& v) {
  float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3(0.0f);
}

Quat AngleAxis(float degrees, const Vec3& axis) {
  return glm::angleAxis(degrees * kDeg2Rad, Normalized(axis));
}

Quat FromEuler(const Vec3& degrees) {
  // Z first, then X, then Y: q = qy * qx * qz.
  return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) *
         AngleAxis(degrees.z, {0, 0, 1});
}

namespace {
// fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
float Wrap360(float deg) {
  float w = std::fmod(deg, 360.0f);
  if (w < 0.0f) w += 360.0f;
  // fmod can give exactly 360 after the addition for tiny negative inputs.
  return w >= 360.0f ? 0.0f : w;
}
}  // namespace

Vec3 ToEuler(const Quat& q) {
  // R = Ry * Rx * Rz; m(row, col) is glm's m[col][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  auto at = [&m](int row, int col) { return m[col][row]; };
  // In this product the element at row 1, column 2 is -sin(x).
  float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sx);
  float y;
  float z;
  if (std::abs(sx) < 0.9999f) {
    // Both arguments carry the same factor cos(x), which cancels in atan2; near ±90 degrees it
    // vanishes, hence the other branch.
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Gimbal lock: only y ± z is defined; put it all in y.
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  Vec3 f = Normalized(forward);
  // Normalized returns either a unit or a zero vector, so this catches only a missing direction.
  if (glm::dot(f, f) < 0.5f) return kIdentityQuat;
  Vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-10f) {
    // forward parallel to up: pick any perpendicular right axis.
    r = glm::cross(std::abs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

// q and -q are the same rotation, hence the absolute value. Differences below roughly 0.16 degrees
// read as zero.
float Angle(const Quat& a, const Quat& b) {
  float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

// Scaling the rotation's columns equals T * R * S: scale applies first, then rotation, then
// translation.
Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s) {
  Mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vec4(t, 1.0f);
  return m;
}

namespace {
// The sRGB transfer curve: linear near black, a power curve above. Alpha never passes through it.
float ToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float ToGamma(float c) {
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
}  // namespace

Color Color::Linear() const { return {ToLinear(r), ToLinear(g), ToLinear(b), a}; }
Color Color::Gamma() const { return {ToGamma(r), ToGamma(g), ToGamma(b), a}; }

Color LerpColor(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

std::uint8_t ToByte(float channel) {
  return static_cast<std::uint8_t>(std::lround(Clamp01(channel) * 255.0f));
}

bool Bounds::Contains(const Vec3& p) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z &&
         a1.z >= b0.z;
}

void Bounds::Encapsulate(const Vec3& p) { *this = FromMinMax(glm::min(min(), p), glm::max(max(), p)); }

void Bounds::Encapsulate(const Bounds& o) {
  *this = FromMinMax(glm::min(min(), o.min()), glm::max(max(), o.max()));
}

Vec3 Bounds::ClosestPoint(const Vec3& p) const { return glm::clamp(p, min(), max()); }

float Bounds::SqrDistance(const Vec3& p) const {
  Vec3 d = p - ClosestPoint(p);
  return glm::dot(d, d);
}

// Slab test: intersects the ray's entry and exit intervals over the three axes. Starting tmin at 0
// rejects boxes behind the origin and reports 0 from inside. The distance is in multiples of the
// direction's length and is written only on a hit.
bool IntersectRay(const Bounds& b, const Ray& ray, float* distance) {
  float tmin = 0.0f;
  float tmax = std::numeric_limits<float>::infinity();
  Vec3 lo = b.min(), hi = b.max();
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this slab never crosses its faces, so only the origin's position matters.
    if (std::abs(ray.direction[i]) < 1e-12f) {
      if (ray.origin[i] < lo[i] || ray.origin[i] > hi[i]) return false;
      continue;
    }
    float inv = 1.0f / ray.direction[i];
    float t0 = (lo[i] - ray.origin[i]) * inv;
    float t1 = (hi[i] - ray.origin[i]) * inv;
    // A negative direction meets the far face first: slab 2..4 from origin 10 gives 8 and 6,
    // swapped to 6 and 8.
    if (t0 > t1) std::swap(t0, t1);
    tmin = std::max(tmin, t0);
    tmax = std::min(tmax, t1);
    if (tmin > tmax) return false;
  }
  if (distance) *distance = tmin;
  return true;
}

// Points on the plane satisfy dot(normal, p) + distance = 0, so normal (0, 1, 0) through height 3
// stores -3.
Plane Plane::FromNormalPoint(const Vec3& n, const Vec3& p) {
  Vec3 nn = Normalized(n);
  return {nn, -glm::dot(nn, p)};
}

Plane Plane::FromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
  return FromNormalPoint(glm::cross(b - a, c - a), a);
}

// From height 5 straight down onto the plane at height 3: -2 / -1 = 2. A plane behind the origin
// returns false but still writes its negative distance.
bool Plane::Raycast(const Ray& ray, float* enter) const {
  float denom = glm::dot(ray.direction, normal);
  float num = -glm::dot(ray.origin, normal) - distance;
  if (std::abs(denom) < 1e-12f) {
    if (enter) *enter = 0.0f;
    return false;
  }
  float t = num / denom;
  if (enter) *enter = t;
  return t > 0.0f;
}

}  // namespace torvo
