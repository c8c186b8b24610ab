/*
 * Keeps keys sorted by time with no two at the same time, which is what lets evaluation find a
 * segment by binary search.
 */
#include "ui/tween/AnimationCurve.h"

#include <algorithm>

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  for (const auto& k : keys) AddKey(k);
}

void AnimationCurve::AddKey(const Keyframe& k) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), k.time,
                             [](const Keyframe& a, float t) { return a.time < t; });
  if (it != keys_.end() && it->time == k.time) {
    *it = k;
    return;
  }
  keys_.insert(it, k);
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // With t strictly between the end times, upper_bound lands on the key after t, so a key before
  // it exists.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *hi;
  const Keyframe& a = *(hi - 1);
  const float dt = b.time - a.time;
  const float s = (t - a.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are slopes per unit of time, hence the factor dt. Flat keys (0, 0) and (2, 10) give 5
  // at t = 1.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}
