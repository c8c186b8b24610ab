#include "engine/runtime/Time.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Engine.h"

namespace engine {

namespace {

// Published per frame by the main thread; readable from any thread.
struct TimeState {
  std::atomic<float> deltaTime{0};
  std::atomic<float> unscaledDeltaTime{0};
  std::atomic<float> smoothDeltaTime{0};
  std::atomic<float> fixedDeltaTime{0.02f};
  std::atomic<double> time{0};
  std::atomic<double> fixedTime{0};
  std::atomic<double> unscaledTime{0};
  std::atomic<int> frameCount{0};
  std::atomic<float> timeScale{1};
  std::atomic<double> startClock{0};  // clock reading at start-up
  std::atomic<double> lastClock{0};   // clock reading of the previous frame
};

TimeState& T() {
  static TimeState t;
  return t;
}

// Weight of the newest frame in smoothDeltaTime.
constexpr float kSmoothing = 0.2f;

}  // namespace

float Time::deltaTime() { return T().deltaTime.load(); }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime.load(); }
float Time::smoothDeltaTime() { return T().smoothDeltaTime.load(); }
float Time::fixedDeltaTime() { return T().fixedDeltaTime.load(); }
void Time::setFixedDeltaTime(float v) {
  if (!(v > 0) || !std::isfinite(v)) errors::Argument("Time.fixedDeltaTime must be a positive number");
  T().fixedDeltaTime.store(v);
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime.load()); }
float Time::time() { return static_cast<float>(T().time.load()); }
double Time::timeAsDouble() { return T().time.load(); }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime.load()); }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
  auto clock = Engine::Instance().clockPtr();
  return std::max(0.0, clock->Now() - T().startClock.load());
}
int Time::frameCount() { return T().frameCount.load(); }
float Time::timeScale() { return T().timeScale.load(); }
void Time::setTimeScale(float v) {
  if (!(v >= 0) || !std::isfinite(v)) errors::Argument("Time.timeScale must be a finite number >= 0");
  T().timeScale.store(v);
}

void Time::BeginFrame(double clockNow) {
  // Only the frame loop writes these, so it reads its own values back relaxed; the stores
  // publish with release (each value stands alone, other threads need no order across them).
  constexpr auto kOwn = std::memory_order_relaxed;
  constexpr auto kPublish = std::memory_order_release;
  auto& t = T();
  const double last = t.lastClock.load(kOwn);
  const double unscaled = std::max(0.0, clockNow - last);
  const double lastClock = std::max(last, clockNow);
  t.lastClock.store(lastClock, kPublish);
  const float unscaledF = static_cast<float>(unscaled);
  const float scale = t.timeScale.load(kOwn);
  const float delta = std::min(unscaledF, kMaximumDeltaTime) * scale;
  t.unscaledDeltaTime.store(unscaledF, kPublish);
  t.deltaTime.store(delta, kPublish);
  const int frame = t.frameCount.load(kOwn) + 1;
  const float prevSmooth = t.smoothDeltaTime.load(kOwn);
  const float smooth = frame == 1 ? delta : prevSmooth + (delta - prevSmooth) * kSmoothing;
  t.smoothDeltaTime.store(smooth, kPublish);
  const double now = t.time.load(kOwn) + static_cast<double>(delta);
  t.time.store(now, kPublish);
  // Fixed steps catch up with game time (the step may have changed since the last frame).
  const double step = t.fixedDeltaTime.load(kOwn);
  double fixed = t.fixedTime.load(kOwn);
  if (now - fixed >= step) fixed += std::floor((now - fixed) / step) * step;
  t.fixedTime.store(fixed, kPublish);
  t.unscaledTime.store(std::max(0.0, lastClock - t.startClock.load(kOwn)), kPublish);
  t.frameCount.store(frame, kPublish);
}

void Time::Reset(double clockNow) {
  auto& t = T();
  t.deltaTime.store(0);
  t.unscaledDeltaTime.store(0);
  t.smoothDeltaTime.store(0);
  t.fixedDeltaTime.store(0.02f);
  t.time.store(0);
  t.fixedTime.store(0);
  t.unscaledTime.store(0);
  t.frameCount.store(0);
  t.timeScale.store(1);
  t.startClock.store(clockNow);
  t.lastClock.store(clockNow);
}

}  // namespace engine
