/*
 * Converts rotations to and from other forms, builds and inverts matrices, tests boxes against
 * points and rays, and steps scalar values toward a target. Matrices act on column vectors, so in
 * a product the right-hand matrix applies first, and the Multiply methods all go through the
 * Vector4 product with w set to 1 or 0. Several degenerate inputs get a fixed answer, such as
 * identity for a zero look direction. No state is kept here between calls; SmoothDamp's velocity
 * lives with the caller.
 */
#include "engine/math/Math.h"

#include <algorithm>
#include <cstdio>

namespace engine {

// Reads the angles from the matrix elements. For Euler(30, 0, 0), m12 is -0.5, so sx is 0.5 and
// the X angle is 30.
Vector3 Quaternion::eulerAngles() const {
  // Rotation matrix of this quaternion, then the Y*X*Z decomposition.
  Quaternion q = normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // Row-major elements used below.
  float m02 = 2 * (xz + wy);
  float m10 = 2 * (xy + wz);
  float m11 = 1 - 2 * (xx + zz);
  float m12 = 2 * (yz - wx);
  float m22 = 1 - 2 * (xx + yy);
  float m00 = 1 - 2 * (yy + zz);
  float m01 = 2 * (xy - wz);
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  // Within about a quarter degree of X = ±90 the Y and Z axes line up, and both atan2 calls would
  // work on values near zero.
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: fold the Z rotation into Y.
    ey = std::atan2(-(2 * (xz - wy)), m00);
    ez = 0;
    (void)m01;
  }
  // fmod keeps the sign, so -90 is lifted to 270. Values within 1e-4 of 360 become 0, which keeps
  // rounding noise around zero from showing as 359.9999.
  auto wrap = [](float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f - 1e-4f) r = 0;
    return r;
  };
  return {wrap(ex * kRad2Deg), wrap(ey * kRad2Deg), wrap(ez * kRad2Deg)};
}

// Builds an orthonormal right, up, forward basis whose Z axis is the given direction, then
// converts it. The up vector is only a hint: the final up is recomputed perpendicular to forward.
Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() < kEpsilon) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() < kEpsilon) {
    // forward parallel to up: pick any perpendicular right vector.
    r = Vector3::Cross(Vector3::forward(), f).normalized();
    // Reached when forward also lies along the Z axis, so the second cross product is zero too.
    if (r.sqrMagnitude() < kEpsilon) r = Vector3::right();
  }
  Vector3 u = Vector3::Cross(f, r);
  // Matrix with columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times one quaternion component and picks one that is large enough,
  // so the divisor stays away from zero. Turning 180 degrees about Y gives diagonal -1, 1, -1 and
  // trace -1; the third branch then has s = 4 and yields (0, 1, 0, 0).
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // The absolute value is needed because q and -q are the same rotation; the cap at 1 keeps acos
  // in its domain.
  float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  // Angles below roughly 0.16 degrees are reported as exactly 0.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b0, float t) {
  t = mathf::Clamp01(t);
  Quaternion b = b0;
  float d = Dot(a, b);
  // Negating b leaves its rotation unchanged but makes the blend take the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(th) is close to zero, so a normalised linear blend replaces the
  // division below.
  if (d > 0.9995f) {
    Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    return r.normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  // Halfway through a 90 degree turn th is 45 degrees, so both weights are 0.3827 / 0.7071, about
  // 0.541.
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
      r.at(row, col) = s;
    }
  return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
  float in[4] = {v.x, v.y, v.z, v.w};
  float out[4];
  for (int row = 0; row < 4; ++row) {
    out[row] = 0;
    for (int k = 0; k < 4; ++k) out[row] += at(row, k) * in[k];
  }
  return {out[0], out[1], out[2], out[3]};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
  // A point with w near zero has no finite projection; it is returned undivided.
  if (std::fabs(r.w) < 1e-12f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
  return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
  // With w at 0 the translation column drops out, as a direction needs.
  Vector4 r = *this * Vector4{v.x, v.y, v.z, 0};
  return {r.x, r.y, r.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Gauss-Jordan elimination with partial pivoting in double precision.
  double a[4][8];
  // The left half starts as this matrix and the right half as identity; the row steps that reduce
  // the left to identity turn the right into the inverse.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = at(r, c);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // No usable pivot means the matrix is singular. Callers can recognise the all-zero result.
    if (std::fabs(a[pivot][col]) < 1e-20) {
      Matrix4x4 zero;
      for (auto& c : zero.m)
        for (float& e : c) e = 0;
      return zero;
    }
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col];
      if (f == 0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  Matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(a[r][c + 4]);
  return out;
}

// Scales first, then rotates, then translates. The point (1, 0, 0) with scale 2, a 90 degree turn
// about Y and translation (10, 0, 0) becomes (2, 0, 0), (0, 0, -2), then (10, 0, -2). The
// quaternion must be unit length.
Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& q, const Vector3& s) {
  Matrix4x4 r;
  Vector3 cx = q * Vector3{s.x, 0, 0};
  Vector3 cy = q * Vector3{0, s.y, 0};
  Vector3 cz = q * Vector3{0, 0, s.z};
  r.m[0][0] = cx.x; r.m[0][1] = cx.y; r.m[0][2] = cx.z; r.m[0][3] = 0;
  r.m[1][0] = cy.x; r.m[1][1] = cy.y; r.m[1][2] = cy.z; r.m[1][3] = 0;
  r.m[2][0] = cz.x; r.m[2][1] = cz.y; r.m[2][2] = cz.z; r.m[2][3] = 0;
  r.m[3][0] = t.x;  r.m[3][1] = t.y;  r.m[3][2] = t.z;  r.m[3][3] = 1;
  return r;
}

// The camera looks down -Z and depth maps to -1..1. With n = 1 and f = 3, z = -1 gives -1 / 1 and
// z = -3 gives 3 / 3. n and f must differ, and aspect must not be 0.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float n, float f) {
  Matrix4x4 r;
  float cot = 1.0f / std::tan(fovDeg * kDeg2Rad * 0.5f);
  for (auto& c : r.m)
    for (float& e : c) e = 0;
  r.at(0, 0) = cot / aspect;
  r.at(1, 1) = cot;
  r.at(2, 2) = -(f + n) / (f - n);
  r.at(2, 3) = -2.0f * f * n / (f - n);
  r.at(3, 2) = -1.0f;
  return r;
}

// Relies on the new matrix being identity: the bottom row stays 0, 0, 0, 1, so w remains 1 and no
// perspective arises.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
  Matrix4x4 r;
  r.at(0, 0) = 2.0f / (rt - l);
  r.at(1, 1) = 2.0f / (t - b);
  r.at(2, 2) = -2.0f / (f - n);
  r.at(0, 3) = -(rt + l) / (rt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

// Works on corners, then converts back: a box from -1 to 1 extended to x = 3 gets centre x 1 and
// extent x 2. A default box already contains the origin, so start from a first point.
void Bounds::Encapsulate(const Vector3& p) {
  Vector3 mn = min(), mx = max();
  mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
  mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
  center = (mn + mx) * 0.5f;
  extents = (mx - mn) * 0.5f;
}

bool Bounds::Contains(const Vector3& p) const {
  Vector3 mn = min(), mx = max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// Intersects the ray's entry and exit distances over the three axes. From x = -5 along +X, a box
// from -1 to 1 gives 4 and 6, so the result is 4; a start inside gives 0. On a miss distance isn't
// written, and it may be null.
bool Bounds::IntersectRay(const Ray& ray, float* distance) const {
  Vector3 mn = min(), mx = max();
  float tmin = -std::numeric_limits<float>::infinity();
  float tmax = std::numeric_limits<float>::infinity();
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const float lo[3] = {mn.x, mn.y, mn.z};
  const float hi[3] = {mx.x, mx.y, mx.z};
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: dividing would blow up, so only the origin's position
    // decides.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i];
    float t2 = (hi[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (tmax < 0) return false;
  if (distance) *distance = tmin >= 0 ? tmin : 0.0f;
  return true;
}

namespace mathf {
float Repeat(float t, float length) {
  // The floor makes negative input wrap upward: -30 over 360 gives 330. The clamp absorbs rounding
  // at the ends.
  if (length == 0) return 0;
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// The shortest signed turn, in (-180, 180]: from 350 to 10 is 20, from 10 to 350 is -20.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}
float MoveTowards(float current, float target, float maxDelta) {
  // Returning the target itself avoids overshoot and makes the value arrive exactly.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
// A damped spring step. The caller must keep velocity between calls and pass the same variable
// back.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  // Limits speed by pulling the target nearer: with maxSpeed 10 and smoothTime 0.5, a gap of 100
  // is treated as 5.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Passing the real target stops the motion there, so it doesn't oscillate.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0.0f;
  }
  return output;
}
}  // namespace mathf

// Shorter formats ignore the surplus arguments. Output beyond 127 characters is cut off.
static std::string fmt(const char* f, float a, float b, float c = 0, float d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}
std::string ToString(const Vector2& v) { return fmt("(%.2f, %.2f)", v.x, v.y); }
std::string ToString(const Vector3& v) { return fmt("(%.2f, %.2f, %.2f)", v.x, v.y, v.z); }
std::string ToString(const Quaternion& q) { return fmt("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w); }
std::string ToString(const Color& c) { return fmt("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a); }

}  // namespace engine
