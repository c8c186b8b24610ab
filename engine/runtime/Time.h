#pragma once
// Engine time, as the frame loop publishes it. Every value is fixed for the duration of a
// frame (except realtimeSinceStartup, read from the clock). Game time and the frame count
// are atomics so that other threads can read them.
#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

  static float deltaTime();             // scaled, capped at maximumDeltaTime * timeScale
  static float unscaledDeltaTime();     // uncapped frame-to-frame real time
  static float smoothDeltaTime();
  static float fixedDeltaTime();        // 0.02 by default
  static void setFixedDeltaTime(float v);
  static float time();                  // scaled game time at the start of this frame
  // Game time of the latest fixed step: it advances in whole fixedDeltaTime steps up to time().
  static float fixedTime();
  static double timeAsDouble();
  static float unscaledTime();
  static float realtimeSinceStartup();  // from the clock, now
  static double realtimeSinceStartupAsDouble();
  static int frameCount();
  static float timeScale();
  static void setTimeScale(float v);    // negative values raise ArgumentException
  static float maximumDeltaTime() { return kMaximumDeltaTime; }

  // Frame loop use: publishes the values of a new frame from the clock reading `clockNow`.
  static void BeginFrame(double clockNow);
  // Back to start-up: frame 0, time 0, scale 1, fixed step 0.02, real time measured from
  // `clockNow`.
  static void Reset(double clockNow);
};

}  // namespace engine
