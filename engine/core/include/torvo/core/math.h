#pragma once
// Math value types. Vectors, quaternions and matrices are glm's; the rest are small structs of
// our own. Conventions: left-handed world (x right, y up, z forward), angles in degrees at the
// API, Euler angles applied Z first, then X, then Y (so a rotation is Ry * Rx * Rz).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace torvo {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // w, x, y, z; glm's constructor takes w first.
using Mat4 = glm::mat4;  // column-major.

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kEpsilon = 1e-6f;

// --- scalar helpers ---------------------------------------------------------------------------
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
/// Where `v` lies between a and b, clamped to 0..1; 0 when a == b.
inline float InverseLerp(float a, float b, float v) {
  return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}
inline float MoveTowards(float current, float target, float max_delta) {
  return std::abs(target - current) <= max_delta
             ? target
             : current + (target > current ? max_delta : -max_delta);
}
/// Smooth Hermite interpolation between a and b.
float SmoothStep(float a, float b, float t);
/// Repeats t over 0..length.
float Repeat(float t, float length);
float PingPong(float t, float length);
/// The shortest signed difference between two angles in degrees.
float DeltaAngle(float current, float target);
float LerpAngle(float a, float b, float t);
inline bool Approximately(float a, float b) {
  return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1.1920929e-7f * 8);
}
inline int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
inline int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
/// Rounds halves to even, as banker's rounding does.
int RoundToInt(float v);
bool IsPowerOfTwo(int v);
int NextPowerOfTwo(int v);

// --- vectors ----------------------------------------------------------------------------------
inline Vec3 LerpVec(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
/// The angle in degrees between two directions; 0 for a zero vector.
float Angle(const Vec3& from, const Vec3& to);
Vec3 ClampMagnitude(const Vec3& v, float max_length);
/// v scaled to length 1, or zero when it is (nearly) zero.
Vec3 Normalized(const Vec3& v);

// --- rotations --------------------------------------------------------------------------------
inline const Quat kIdentityQuat{1.0f, 0.0f, 0.0f, 0.0f};
/// Rotation from Euler angles in degrees, applied Z, then X, then Y.
Quat FromEuler(const Vec3& degrees);
/// Euler angles in degrees (each in 0..360) whose FromEuler gives q.
Vec3 ToEuler(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
/// Rotation that turns +z to `forward` with +y as close as possible to `up`.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
Quat Slerp(const Quat& a, const Quat& b, float t);
/// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
/// Translation, rotation, scale.
Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s);

// --- colour -----------------------------------------------------------------------------------
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  /// From 8-bit channels.
  static constexpr Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Blue() { return {0, 0, 1, 1}; }

  /// sRGB-encoded to linear, alpha unchanged.
  Color Linear() const;
  /// Linear to sRGB-encoded, alpha unchanged.
  Color Gamma() const;
  Vec4 ToVec4() const { return {r, g, b, a}; }
  float Grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }

  friend bool operator==(const Color&, const Color&) = default;
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Color operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
};
Color LerpColor(const Color& a, const Color& b, float t);
/// A float channel 0..1 to a byte with rounding and clamping.
std::uint8_t ToByte(float channel);

// --- shapes -----------------------------------------------------------------------------------
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 size() const { return {width, height}; }
  bool Contains(const Vec2& p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  bool Overlaps(const Rect& o) const {
    return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax();
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// Axis-aligned box by centre and half size.
struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};

  static Bounds FromMinMax(const Vec3& min, const Vec3& max) {
    return {(min + max) * 0.5f, (max - min) * 0.5f};
  }
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool Contains(const Vec3& p) const;
  bool Intersects(const Bounds& o) const;
  /// Grows the box to hold p.
  void Encapsulate(const Vec3& p);
  void Encapsulate(const Bounds& o);
  /// Squared distance from p to the box; 0 inside.
  float SqrDistance(const Vec3& p) const;
  Vec3 ClosestPoint(const Vec3& p) const;
};

struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// Distance along a ray to the box, if the ray hits it.
bool IntersectRay(const Bounds& b, const Ray& ray, float* distance);

/// n · p + d = 0, n unit length.
struct Plane {
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;

  static Plane FromNormalPoint(const Vec3& n, const Vec3& p);
  static Plane FromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
  float GetDistanceToPoint(const Vec3& p) const { return glm::dot(normal, p) + distance; }
  bool GetSide(const Vec3& p) const { return GetDistanceToPoint(p) > 0.0f; }
  Vec3 ClosestPointOnPlane(const Vec3& p) const { return p - normal * GetDistanceToPoint(p); }
  /// Distance along the ray to the plane when it crosses it in front of its origin.
  bool Raycast(const Ray& ray, float* enter) const;
};

}  // namespace torvo
