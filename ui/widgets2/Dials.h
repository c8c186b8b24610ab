#pragma once
// Prize wheels driven from Lua.
//
// DialEffect spins its object about Z (clockwise as seen from the camera) through the angle
// given plus full turns, at full speed and then slowing down linearly over the last
// cutSpeedAngle degrees, and calls its action once when it stops. The overshoot of the last
// frame is kept and taken from the next spin; the speed comes back only with Reset.
//
// DialNewEffect is a lamp wheel: a highlight steps through turnCount slots at a fixed interval,
// slows down over the last round and stops on endIndex, calling its step action with every
// slot and its end action once.
//
// Actions set before the component starts are kept: Start only takes the transform.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

class DialEffect : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "DialEffect"; }

  float TestAngle = 120;
  int32_t beforeTimeRotateCircle = 3;
  float minSpeed = 15;
  float maxSpeed = 600;
  float cutSpeedAngle = 800;
  engine::Handle<engine::Transform> rotateTf;
  float remainAngle = 0;
  float currentAngle = 0;
  float rotateSpeed = 600;
  Callback callback;

  // The object's DialEffect, added when missing. ArgumentNullException for null.
  static std::shared_ptr<DialEffect> GetDialEffect(const std::shared_ptr<engine::GameObject>& go);
  // Keeps the action; remainAngle += beforeTimeRotateCircle * 360 + angle.
  void SetDialAngle(float angle, Callback action);
  // Back to angle 0 at full speed, without the action; remainAngle is kept.
  void Reset();

  void Start() override;
  void Update() override;
};

class DialNewEffect : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "DialNewEffect"; }

  int32_t turnCount = 12;
  int32_t endIndex = 3;
  int32_t defaultCircle = 3;
  int32_t needTurnCount = 0;
  float minSpeed = 0.3f;   // longest step interval
  float maxSpeed = 0.05f;  // shortest step interval
  float rotateSpeed = 0.05f;
  float perTime = 0;
  int32_t curIndex = 0;
  Callback perCallback;  // (slot)
  Callback endCallback;

  static std::shared_ptr<DialNewEffect> GetDialEffect(const std::shared_ptr<engine::GameObject>& go);
  // Starts stepping: endIndex + allcount * defaultCircle steps (one when allcount is 1).
  // OverflowException when the step count leaves int32.
  void SetInitData(int32_t allcount, int32_t end, Callback stepAction, Callback endAction);
  // Skips to the end: the step action with endIndex, then the end action (each once).
  void Reset();

  void Update() override;
};
