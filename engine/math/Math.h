/*
 * Defines small value types for geometry and colour, with short operations inline and longer ones
 * only declared. Rotations typically start as degrees, become quaternions through AngleAxis or
 * Euler, are combined with the product operator, and end up in a matrix through TRS. Normalising a
 * near-zero vector gives zero and a near-zero quaternion gives identity, so neither divides by
 * nothing. Fields are public and nothing restores unit length after a write, so code that edits a
 * quaternion, a ray direction or a plane normal must keep it normalised.
 */
#pragma once
// Small vector, quaternion, matrix, colour and rectangle types used across the engine layer.
// Conventions follow a left-handed, Y-up world: Euler angles in degrees, applied Z, then X,
// then Y; screen and viewport origins at the bottom left.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// Serves as a limit for lengths in the normalized methods but for squared lengths in
// Quaternion::Inverse and LookRotation, so changing it shifts those limits differently.
constexpr float kEpsilon = 1e-5f;

// Equality is exact, component by component; results of arithmetic are better compared by
// distance. Division has no zero check and follows floating-point rules, giving infinity or NaN.
struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vector2& o) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const {
    float m = magnitude();
    // Vectors no longer than kEpsilon come back as zero, so a caller can test the result instead
    // of checking the input first.
    return m > kEpsilon ? *this / m : Vector2{};
  }
  static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
  static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
  static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    // Clamping t keeps the result between a and b: t = 1.5 gives b.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
};
constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  // With z defaulting to 0, a flat point can be written with two numbers.
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vector3(const Vector2& v) : x(v.x), y(v.y), z(0) {}
  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vector3& o) const = default;
  // Drops z. Explicit in both directions, so depth is never lost or invented by an unnoticed
  // conversion.
  constexpr explicit operator Vector2() const { return {x, y}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {
    float m = magnitude();
    return m > kEpsilon ? *this / m : Vector3{};
  }
  static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, as swapping the arguments flips the sign. Cross(right, up) is forward, and
  // LookRotation depends on this to build its axes.
  static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  // Without the clamp, t outside 0..1 extrapolates: from 0 to 10, t = 1.5 gives 15.
  static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
};
constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vector4& o) const = default;
  constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
};

struct Quaternion {
  // Defaults to identity, so a fresh quaternion means no rotation, not an invalid zero value.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Quaternion& o) const = default;
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  // Combines rotations so that a * b applies b first and then a. It isn't commutative.
  constexpr Quaternion operator*(const Quaternion& r) const {
    return {w * r.x + x * r.w + y * r.z - z * r.y,
            w * r.y + y * r.w + z * r.x - x * r.z,
            w * r.z + z * r.w + x * r.y - y * r.x,
            w * r.w - x * r.x - y * r.y - z * r.z};
  }
  // Doesn't divide by the length, so the quaternion must be unit length for a pure rotation. TRS
  // uses it to rotate its three axes.
  Vector3 operator*(const Vector3& v) const {
    // v' = q v q^-1, expanded.
    float x2 = x * 2, y2 = y * 2, z2 = z * 2;
    float xx = x * x2, yy = y * y2, zz = z * z2, xy = x * y2, xz = x * z2, yz = y * z2;
    float wx = w * x2, wy = w * y2, wz = w * z2;
    return {(1 - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1 - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1 - (xx + yy)) * v.z};
  }
  // Equals the inverse only for a unit quaternion; use Inverse when the length isn't known to be
  // 1.
  constexpr Quaternion conjugate() const { return {-x, -y, -z, w}; }
  Quaternion normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < kEpsilon) return identity();
    return {x / m, y / m, z / m, w / m};
  }
  static Quaternion Inverse(const Quaternion& q) {
    // The squared length is the right divisor: for (0, 0, 0, 2) it is 4, giving w = 0.5, and 2 *
    // 0.5 is 1.
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n < kEpsilon) return identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
  }
  // The axis may have any length but zero. A quaternion stores half the angle: 90 degrees about Y
  // gives h = 45 degrees and about (0, 0.707, 0, 0.707).
  static Quaternion AngleAxis(float degrees, const Vector3& axis) {
    Vector3 a = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // Rotation by z degrees about Z, then x about X, then y about Y.
  static Quaternion Euler(float ex, float ey, float ez) {
    // The rightmost factor acts first, so this product order is what produces Z, X, Y; eulerAngles
    // reverses exactly this order.
    return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
  }
  static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
  // Euler angles in [0, 360), the inverse of Euler().
  Vector3 eulerAngles() const;
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  // For unit quaternions this is the cosine of half the angle between them. A negative value means
  // the two lie on opposite signs, which Angle and Slerp both allow for.
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Angle(const Quaternion& a, const Quaternion& b);
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
};

// Column-major 4x4 matrix; m[col][row].
struct Matrix4x4 {
  // A new matrix is identity, not zero. Ortho builds on that, while Perspective clears it first.
  // m[3] holds the translation.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix4x4 identity() { return {}; }
  // Swaps the indices so that formulas can be written row first; at(0, 3) is m[3][0], the X
  // translation.
  float& at(int row, int col) { return m[col][row]; }
  float at(int row, int col) const { return m[col][row]; }
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(const Vector4& v) const;
  Vector3 MultiplyPoint(const Vector3& p) const;      // with perspective divide
  Vector3 MultiplyPoint3x4(const Vector3& p) const;   // affine
  Vector3 MultiplyVector(const Vector3& v) const;
  Matrix4x4 inverse() const;                          // identity-free; singular gives all zero
  static Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
  static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
};

// Channels are floats, normally 0 to 1, but nothing clamps them. Alpha defaults to opaque.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color& o) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
};

// Byte channels from 0 to 255, with 255 as the opaque default.
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color32& o) const = default;
};

// Stored as the lower-left corner plus a size, so moving x or y shifts the whole rectangle and
// keeps its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr bool operator==(const Rect& o) const = default;
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
  // The low edges are inside and the high edges outside, so a point on the border of two adjoining
  // rectangles belongs to just one. A zero-sized rectangle contains nothing.
  constexpr bool Contains(const Vector2& p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
};

struct Ray {
  Vector3 origin;
  Vector3 direction;  // normalised
  Ray() = default;
  // Normalising here makes distances along the ray real lengths, as GetPoint and the intersection
  // tests report them. A default ray has a zero direction and doesn't move.
  Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The plane of points p with Dot(normal, p) + distance == 0; the normal is unit length.
struct Plane {
  Vector3 normal{0, 1, 0};
  float distance = 0;
  Plane() = default;
  // Only the normal is rescaled, so d must already be measured for a unit normal.
  Plane(const Vector3& inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
  // Accepts a normal of any non-zero length: (0, 2, 0) through (0, 3, 0) gives normal (0, 1, 0)
  // and distance -3.
  Plane(const Vector3& inNormal, const Vector3& inPoint)
      : normal(inNormal.normalized()), distance(-Vector3::Dot(inNormal.normalized(), inPoint)) {}
  // Signed: positive on the side the normal points to. For the plane y = 3 facing up, the point
  // (0, 5, 0) gives 5 - 3 = 2.
  float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
  // Distance along the ray to the plane in `enter`; true only for a hit in front of the
  // origin. A ray parallel to the plane misses with `enter` 0; a plane behind the ray misses
  // with `enter` negative.
  bool Raycast(const Ray& ray, float& enter) const;
};

// An axis-aligned box kept as centre and half-size; min and max are computed on each call, so
// there are no stored corners to go stale.
struct Bounds {
  Vector3 center;
  Vector3 extents;
  Bounds() = default;
  // Takes the full size and stores half: size 2 gives extents 1. Negative sizes would put min
  // above max, and Contains would then reject every point.
  Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void Encapsulate(const Vector3& p);
  // Points on the faces count as inside, on the high side too, unlike Rect::Contains.
  bool Contains(const Vector3& p) const;
  // Distance along the ray to the first hit, or negative when it misses.
  bool IntersectRay(const Ray& ray, float* distance) const;
};

namespace mathf {
// Expects lo <= hi. A NaN fails both comparisons and passes through unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The reverse of Lerp: between 10 and 20, 15 gives 0.5. It also works with a above b, and equal
// ends give 0 instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
inline bool Approximately(float a, float b) {
  // The tolerance grows with the values, about 0.001 at 1000. The fixed floor, about 1e-6, lets
  // values near zero still match it.
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::epsilon() * 8);
}
// Rounds half to even, as the engine's Mathf.Round does.
inline float Round(float v) { return std::nearbyint(v); }
float Repeat(float t, float length);
float DeltaAngle(float current, float target);
float MoveTowards(float current, float target, float maxDelta);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
}  // namespace mathf

// Defined down here because it needs mathf::Approximately, which is declared after the struct.
// From (0, 5, 0) straight down to the plane y = 3, along is -1 and toPlane is -2, so enter is 2.
inline bool Plane::Raycast(const Ray& ray, float& enter) const {
  const float along = Vector3::Dot(ray.direction, normal);
  const float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
  // A ray almost parallel would divide by nearly zero and report a huge distance.
  if (mathf::Approximately(along, 0.0f)) {
    enter = 0;
    return false;
  }
  enter = toPlane / along;
  // A ray that starts exactly on the plane has enter 0 and counts as a miss.
  return enter > 0;
}

// Text for people to read: decimals are rounded, so parsing it back doesn't restore the exact
// value.
std::string ToString(const Vector2& v);
std::string ToString(const Vector3& v);
std::string ToString(const Quaternion& q);
std::string ToString(const Color& c);

}  // namespace engine
