#pragma once
// A keyed curve as templates carry it: keys of (time, value, in tangent, out tangent), sorted
// by time, evaluated with cubic Hermite segments. Before the first key it holds the first
// value, after the last key the last value; no keys evaluate to 0.
#include <vector>

class AnimationCurve {
 public:
  struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
  };
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  // Adds a key in time order (a key at an existing time replaces it).
  void AddKey(const Keyframe& k);
  int length() const { return static_cast<int>(keys_.size()); }
  const std::vector<Keyframe>& keys() const { return keys_; }
  float Evaluate(float t) const;

 private:
  std::vector<Keyframe> keys_;
};
