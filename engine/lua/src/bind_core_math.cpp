// Native.Torvo value types: Vector2, Vector3, Vector4, Quaternion, Color.
//
// They are value userdata: every read from C++ (t.position) makes a fresh copy, and every pass
// to C++ copies the value out, so changing a vector a script holds never moves an object until
// it is assigned back. Two names for the same userdata do share it (`local a = b; a.x = 1`).
#include <cstdio>
#include <string>

#include "bind_core.h"

namespace torvo::lua::core_binding {
namespace {

// Two- and three-component callers leave the rest at 0. All four values go to snprintf regardless,
// which ignores arguments the format doesn't use; fmt must therefore hold at most four
// conversions, all for floating point.
std::string Format(const char* fmt, float a, float b, float c = 0, float d = 0) {
  char buf[128];
  // The size bound matters: a float near its maximum takes about 42 characters with two decimals,
  // so four of them exceed the buffer. snprintf then cuts the text at 127 characters and still
  // ends it with a null.
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

// Adds the operations that the three vector types share, so a change here reaches all of them. The
// V(...) around the results makes each lambda return the bound type itself.
template <class V>
void BindVectorOps(ClassBinder<V>& b) {
  // Lua passes operands in the order written, so v * 2 and 2 * v need an overload each. Two
  // vectors have no `*`; Scale multiplies them component by component. Lerp limits t to 0..1 and
  // LerpUnclamped doesn't: from 0 to 10 with t = 1.5 they give 10 and 15.
  b.Meta("__add", [](const V& a, const V& c) { return V(a + c); })
      .Meta("__sub", [](const V& a, const V& c) { return V(a - c); })
      .Meta("__unm", [](const V& a) { return V(-a); })
      .Meta("__mul", [](const V& a, float f) { return V(a * f); })
      .Meta("__mul", [](float f, const V& a) { return V(a * f); })
      .Meta("__div", [](const V& a, float f) { return V(a / f); })
      .Meta("__eq", [](const V& a, const V& c) { return a == c; })
      .Property("magnitude", [](const V& v) { return glm::length(v); })
      .Property("sqrMagnitude", [](const V& v) { return glm::dot(v, v); })
      .Property("normalized", [](const V& v) {
        const float n = glm::length(v);
        // A vector no longer than kEpsilon becomes zero, as dividing by its length would give huge
        // or undefined components. (3, 4) has length 5 and gives (0.6, 0.8). A NaN length fails
        // the comparison too and gives zero.
        return n > kEpsilon ? V(v / n) : V(0.0f);
      })
      .Function("Normalize", [](V& v) {
        // Same rule as the normalized property, but this overwrites the vector it is called on, so
        // every Lua name for that userdata sees the change.
        const float n = glm::length(v);
        v = n > kEpsilon ? V(v / n) : V(0.0f);
      })
      .StaticFunction("Dot", [](const V& a, const V& c) { return glm::dot(a, c); })
      .StaticFunction("Distance", [](const V& a, const V& c) { return glm::length(a - c); })
      .StaticFunction("Lerp", [](const V& a, const V& c, float t) { return V(a + (c - a) * Clamp01(t)); })
      .StaticFunction("LerpUnclamped", [](const V& a, const V& c, float t) { return V(a + (c - a) * t); })
      .StaticFunction("Scale", [](const V& a, const V& c) { return V(a * c); })
      .StaticFunction("Min", [](const V& a, const V& c) { return V(glm::min(a, c)); })
      .StaticFunction("Max", [](const V& a, const V& c) { return V(glm::max(a, c)); });
}

}  // namespace

void BindMath(State& state) {
  // Kept in a variable, unlike Quaternion and Color below, because BindVectorOps takes the binder
  // by reference and adds to the same class.
  ClassBinder<Vec2> v2(state, "Torvo.Vector2");
  // zero, one and the directions build a new vector at each read, so a script that changes the one
  // it got doesn't alter the constant for others. Set changes the vector in place and, like
  // Normalize, shows through every name for it.
  v2.Field("x", &Vec2::x)
      .Field("y", &Vec2::y)
      .Constructor([] { return Vec2(0.0f); })
      .Constructor([](float x, float y) { return Vec2(x, y); })
      .StaticProperty("zero", [] { return Vec2(0.0f); })
      .StaticProperty("one", [] { return Vec2(1.0f); })
      .StaticProperty("up", [] { return Vec2(0, 1); })
      .StaticProperty("right", [] { return Vec2(1, 0); })
      .Function("Set", [](Vec2& v, float x, float y) { v = Vec2(x, y); })
      .Meta("__tostring", [](const Vec2& v) { return Format("(%.2f, %.2f)", v.x, v.y); });
  BindVectorOps(v2);

  ClassBinder<Vec3> v3(state, "Torvo.Vector3");
  // The two-argument constructor puts z at 0. forward is +z, up is +y and right is +x, and code
  // that builds directions has to agree with these. Angle is wrapped in a lambda to choose the
  // vector overload, since the same name also serves quaternions.
  v3.Field("x", &Vec3::x)
      .Field("y", &Vec3::y)
      .Field("z", &Vec3::z)
      .Constructor([] { return Vec3(0.0f); })
      .Constructor([](float x, float y) { return Vec3(x, y, 0.0f); })
      .Constructor([](float x, float y, float z) { return Vec3(x, y, z); })
      .StaticProperty("zero", [] { return Vec3(0.0f); })
      .StaticProperty("one", [] { return Vec3(1.0f); })
      .StaticProperty("up", [] { return Vec3(0, 1, 0); })
      .StaticProperty("down", [] { return Vec3(0, -1, 0); })
      .StaticProperty("left", [] { return Vec3(-1, 0, 0); })
      .StaticProperty("right", [] { return Vec3(1, 0, 0); })
      .StaticProperty("forward", [] { return Vec3(0, 0, 1); })
      .StaticProperty("back", [] { return Vec3(0, 0, -1); })
      .Function("Set", [](Vec3& v, float x, float y, float z) { v = Vec3(x, y, z); })
      .StaticFunction("Cross", [](const Vec3& a, const Vec3& b) { return glm::cross(a, b); })
      .StaticFunction("Angle", [](const Vec3& a, const Vec3& b) { return Angle(a, b); })
      .StaticFunction("ClampMagnitude", &ClampMagnitude)
      .Meta("__tostring", [](const Vec3& v) { return Format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z); });
  BindVectorOps(v3);

  ClassBinder<Vec4> v4(state, "Torvo.Vector4");
  // There are constructors for no arguments and for all four, but none for two or three, so a
  // script has to give w itself.
  v4.Field("x", &Vec4::x)
      .Field("y", &Vec4::y)
      .Field("z", &Vec4::z)
      .Field("w", &Vec4::w)
      .Constructor([] { return Vec4(0.0f); })
      .Constructor([](float x, float y, float z, float w) { return Vec4(x, y, z, w); })
      .StaticProperty("zero", [] { return Vec4(0.0f); })
      .StaticProperty("one", [] { return Vec4(1.0f); })
      .Meta("__tostring",
            [](const Vec4& v) { return Format("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w); });
  BindVectorOps(v4);

  // Scripts give the components as x, y, z, w while the C++ constructor takes w first, hence the
  // reordering: Quaternion(0, 0, 0, 1) becomes Quat(1, 0, 0, 0), the identity. `*` chooses by its
  // right operand, composing two rotations or rotating a vector; in a * b, b is applied first. The
  // one-argument LookRotation leaves the up direction to the C++ default. `==` compares
  // components, so q and its negation differ although they describe the same rotation.
  ClassBinder<Quat>(state, "Torvo.Quaternion")
      .Field("x", &Quat::x)
      .Field("y", &Quat::y)
      .Field("z", &Quat::z)
      .Field("w", &Quat::w)
      .Constructor([] { return kIdentityQuat; })
      .Constructor([](float x, float y, float z, float w) { return Quat(w, x, y, z); })
      .StaticProperty("identity", [] { return kIdentityQuat; })
      .StaticFunction("Euler", [](float x, float y, float z) { return FromEuler(Vec3(x, y, z)); })
      .StaticFunction("Euler", [](const Vec3& degrees) { return FromEuler(degrees); })
      .StaticFunction("AngleAxis", &AngleAxis)
      .StaticFunction("LookRotation", [](const Vec3& forward) { return LookRotation(forward); })
      .StaticFunction("LookRotation", &LookRotation)
      .StaticFunction("Slerp", &Slerp)
      .StaticFunction("Angle", [](const Quat& a, const Quat& b) { return Angle(a, b); })
      .StaticFunction("Inverse", [](const Quat& q) { return glm::inverse(q); })
      .Property("eulerAngles", [](const Quat& q) { return ToEuler(q); })
      .Meta("__mul", [](const Quat& a, const Quat& b) { return Quat(a * b); })
      .Meta("__mul", [](const Quat& q, const Vec3& v) { return Vec3(q * v); })
      .Meta("__eq", [](const Quat& a, const Quat& b) { return a == b; })
      .Meta("__tostring",
            [](const Quat& q) { return Format("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w); });

  // Doesn't use BindVectorOps, so colours have no length, Dot, negation or division. Unlike
  // vectors, two colours can be multiplied with `*`, and a number may stand on either side. The
  // three-argument constructor leaves alpha to Color's own default. linear and gamma are read-only
  // properties, so a converted colour has to be assigned where it is wanted.
  ClassBinder<Color>(state, "Torvo.Color")
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Constructor([] { return Color(); })
      .Constructor([](float r, float g, float b) { return Color(r, g, b); })
      .Constructor([](float r, float g, float b, float a) { return Color(r, g, b, a); })
      .StaticProperty("white", [] { return Color::White(); })
      .StaticProperty("black", [] { return Color::Black(); })
      .StaticProperty("red", [] { return Color::Red(); })
      .StaticProperty("green", [] { return Color::Green(); })
      .StaticProperty("blue", [] { return Color::Blue(); })
      .StaticProperty("clear", [] { return Color::Clear(); })
      .StaticFunction("Lerp", &LerpColor)
      .Property("grayscale", &Color::Grayscale)
      .Property("linear", &Color::Linear)
      .Property("gamma", &Color::Gamma)
      .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
      .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
      .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
      .Meta("__mul", [](const Color& a, float f) { return a * f; })
      .Meta("__mul", [](float f, const Color& a) { return a * f; })
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Meta("__tostring",
            [](const Color& c) { return Format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a); });
}

}  // namespace torvo::lua::core_binding
