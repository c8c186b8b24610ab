#pragma once
// Shakes the object it sits on with random jumps of `range` around the position it had when
// the shake was triggered, every `shakeInterval` frames (0: the first frame only, -1: every
// frame) for `shakeTime` seconds, pausing the virtual-camera brain on the same object while
// it shakes. Without a shake the object is held at that position. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {
class CinemachineBrain;
}

class CameraShake : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "CameraShake"; }

  float range = 0.2f;
  float shakeTime = 0.2f;
  int32_t shakeInterval = 1;
  engine::Vector3 initPos;
  engine::Vector3 shakeDir;
  int32_t frameIndex = 0;
  float TotalTime = 0;

  void Trigger();
  void Stop();
  void UpdateShake();

  // The hold position starts as the object's own, so an object that never shook stays put.
  void Start() override;
  void LateUpdate() override { UpdateShake(); }

 private:
  std::shared_ptr<engine::CinemachineBrain> brain_;
};
