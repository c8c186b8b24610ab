/*
 * Spins two kinds of dial frame by frame and runs an action at the end. DialEffect turns a
 * transform through a remaining angle and slows near the end. DialNewEffect moves no transform: it
 * counts steps over numbered slots and reports the slot to a callback, with longer waits on the
 * last lap.
 */
#include "ui/widgets2/Dials.h"

#include <algorithm>
#include <limits>

#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"

using namespace engine;

namespace {
template <class T>
std::shared_ptr<T> GetOrAdd(const std::shared_ptr<GameObject>& go) {
  if (!go) errors::ArgumentNull("go");
  if (auto c = go->GetComponent<T>()) return c;
  return go->AddComponent<T>();
}
// Runs an action once: it is dropped before it runs.
void RunOnce(Callback& slot, const Args& args = Args::Empty()) {
  if (!slot) return;
  // Emptying the slot before the call lets the action store a new one without losing it.
  Callback fn = std::move(slot);
  slot = nullptr;
  fn(args);
}
}  // namespace

// ---- DialEffect --------------------------------------------------------------------------------

std::shared_ptr<DialEffect> DialEffect::GetDialEffect(const std::shared_ptr<GameObject>& go) {
  return GetOrAdd<DialEffect>(go);
}

void DialEffect::SetDialAngle(float angle, Callback action) {
  callback = std::move(action);
  const int64_t turns = static_cast<int64_t>(beforeTimeRotateCircle) * 360;
  // Adds to what is still left to turn. Three circles and an angle of 90 add 1170 degrees.
  remainAngle += static_cast<float>(turns) + angle;
}

void DialEffect::Reset() {
  currentAngle = 0;
  if (auto t = rotateTf.lock()) t->setLocalEulerAngles({0, 0, 0});
  // The pending action is dropped without being run.
  callback = nullptr;
  rotateSpeed = maxSpeed;
}

void DialEffect::Start() { rotateTf = transform(); }

void DialEffect::Update() {
  auto t = rotateTf.lock();
  if (!t || !(remainAngle > 0)) return;
  const float step = Time::deltaTime() * rotateSpeed;
  currentAngle -= step;
  t->setLocalEulerAngles({0, 0, currentAngle});
  remainAngle -= step;
  // With maxSpeed 400 and cutSpeedAngle 200, 50 degrees left give a speed of 100; minSpeed is the
  // floor.
  if (remainAngle < cutSpeedAngle) rotateSpeed = std::max(remainAngle * maxSpeed / cutSpeedAngle, minSpeed);
  if (remainAngle <= 0) RunOnce(callback);
}

// ---- DialNewEffect -----------------------------------------------------------------------------

std::shared_ptr<DialNewEffect> DialNewEffect::GetDialEffect(const std::shared_ptr<GameObject>& go) {
  return GetOrAdd<DialNewEffect>(go);
}

void DialNewEffect::SetInitData(int32_t allcount, int32_t end, Callback stepAction, Callback endAction) {
  // With 8 slots, end 3 and defaultCircle 2 this is 19 steps: two laps, then slots 1 to 3.
  const int64_t steps = allcount == 1 ? 1 : static_cast<int64_t>(end) + static_cast<int64_t>(allcount) * defaultCircle;
  if (steps < std::numeric_limits<int32_t>::min() || steps > std::numeric_limits<int32_t>::max()) errors::Overflow();
  turnCount = allcount;
  endIndex = end;
  needTurnCount = static_cast<int32_t>(steps);
  perCallback = std::move(stepAction);
  endCallback = std::move(endAction);
  rotateSpeed = maxSpeed;
  perTime = 0;
}

void DialNewEffect::Reset() {
  // Cleared before the callbacks, which report endIndex as the slot reached and then the end.
  needTurnCount = 0;
  perTime = 0;
  curIndex = 0;
  rotateSpeed = maxSpeed;
  RunOnce(perCallback, Args{Value(endIndex)});
  RunOnce(endCallback);
}

void DialNewEffect::Update() {
  if (needTurnCount <= 0) return;
  perTime += Time::deltaTime();
  if (needTurnCount <= turnCount) {
    // rotateSpeed is the wait between steps, so larger is slower and minSpeed is the longest wait.
    // With maxSpeed 0.05, 8 slots and 4 steps left it is 0.2 before that cap.
    rotateSpeed = std::min(maxSpeed * 2 * static_cast<float>(turnCount) / static_cast<float>(needTurnCount), minSpeed);
  }
  if (perTime >= rotateSpeed) {
    needTurnCount -= 1;
    perTime = 0;
    // Slots count from 1; the 0 set at rest makes the first step land on 1.
    curIndex = curIndex >= turnCount ? 1 : curIndex + 1;
    if (perCallback) {
      Callback fn = perCallback;  // the action may replace itself
      fn(Args{Value(curIndex)});
    }
  }
  // Read again because the step action may have changed the count, for example through Reset.
  if (needTurnCount <= 0) {
    perTime = 0;
    curIndex = 0;
    RunOnce(endCallback);
  }
}
