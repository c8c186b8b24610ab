/*
 * Runs a shake as a countdown: Trigger fills TotalTime, UpdateShake jumps and counts down once per
 * LateUpdate, and when the time is used up it calls Stop on each further frame.
 */
#include "scenes/CameraShake.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/VirtualCamera.h"
#include "engine/runtime/Random.h"
#include "engine/runtime/Time.h"

void CameraShake::Start() {
  brain_ = gameObject() ? gameObject()->GetComponent<engine::CinemachineBrain>() : nullptr;
  TotalTime = 0;
  if (transform()) initPos = transform()->localPosition();
}

void CameraShake::Trigger() {
  if (brain_) brain_->setEnabled(false);
  if (transform()) initPos = transform()->localPosition();
  shakeDir = engine::Vector3(0, range, 0);
  frameIndex = 0;
  TotalTime = shakeTime;
}

void CameraShake::Stop() {
  if (brain_) brain_->setEnabled(true);
  TotalTime = 0;
  if (transform()) transform()->setLocalPosition(initPos);
}

void CameraShake::UpdateShake() {
  if (TotalTime <= 0) {
    Stop();
    return;
  }
  bool jump;
  // An interval of 3 jumps on frames 0, 3 and 6 and keeps the last offset in between. Zero is
  // handled apart because it cannot divide.
  if (shakeInterval == 0) jump = frameIndex == 0;
  else if (shakeInterval == -1) jump = true;
  else jump = frameIndex % shakeInterval == 0;
  if (jump && transform()) {
    // Turning shakeDir changes only its direction, so a jump lands exactly `range` away from
    // initPos.
    const engine::Vector3 euler(static_cast<float>(engine::Random::Range(0, 360)),
                                static_cast<float>(engine::Random::Range(0, 360)),
                                static_cast<float>(engine::Random::Range(0, 360)));
    transform()->setLocalPosition(initPos + engine::Quaternion::Euler(euler) * shakeDir);
  }
  TotalTime -= engine::Time::deltaTime();
  frameIndex += 1;
}
