#pragma once
// The game's own timed components. AutoPlay decides when a component starts by itself (when it
// wakes, is enabled or first starts); AutoRun is a clock with a delay, a duration and a repeat
// style; AutoExecute runs an action at the start and at the end of a run; AutoDestroy destroys
// its object when a run ends.
//
// Clock (every frame while the component is enabled and running): the time grows by the frame
// time (unscaled with m_ignoreTimeScale); once it reaches the delay the run is playing
// (OnPlayStart, once per Play); OnUpdate runs every running frame, during the delay too; at
// delay + duration Loop and PingPong start the next cycle at 0 (so every cycle waits the delay
// again; PingPong turns the direction), Once ends with PlayEnd (OnPlayEnd, then Stop). Stop
// disables the component unless it starts on enable.
#include <functional>
#include <string>
#include <type_traits>

#include "engine/object/Component.h"

class AutoPlay : public engine::MonoBehaviour {
 public:
  enum class PlayMoment : int { None = 0, OnAwake = 1, OnEnable = 2, OnStart = 3 };
  std::string typeName() const override { return "AutoPlay"; }

  PlayMoment m_playMoment = PlayMoment::None;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  // Starts the component; AutoPlay's own does nothing.
  virtual void Play() {}
};

class AutoRun : public AutoPlay {
 public:
  enum class Style : int { Once = 0, Loop = 1, PingPong = 2 };
  std::string typeName() const override { return "AutoRun"; }

  Style m_style = Style::Once;
  bool m_reverse = false;
  bool m_ignoreTimeScale = false;
  float m_delay = 0;
  float m_duration = 1;
  float m_time = 0;
  bool m_bPlaying = false;
  bool m_bRunning = false;
  bool m_bBackward = false;

  void Play() override;
  virtual void Stop();
  virtual void Pause() { m_bRunning = false; }
  virtual void Resume() { m_bRunning = true; }
  virtual void PlayEnd();
  virtual void OnPlayStart() {}
  virtual void OnPlayEnd() {}
  virtual void OnUpdate() {}

  // Marks the run as playing and runs OnPlayStart.
  void PlayStart();
  void SetReverse(bool reverse) { m_reverse = reverse; }
  bool IsInverse() const { return m_bBackward != m_reverse; }

  // One clock step of dt seconds (the frame loop passes the frame time).
  void Tick(float dt) { TickAs(*this, dt); }
  void Update() override;

 protected:
  // The clock step for a class known at compile time: a final class gets its OnUpdate called
  // directly (and inlined), without a virtual call per frame.
  template <class Self>
  static void TickAs(Self& self, float dt);
  // The frame time this clock advances by (unscaled with m_ignoreTimeScale).
  float FrameTime() const;

 private:
  // Step 4 of the clock: the end of a cycle.
  void EndCycle();
};

template <class Self>
void AutoRun::TickAs(Self& self, float dt) {
  static_assert(std::is_base_of_v<AutoRun, Self>);
  if (!self.m_bRunning) return;
  self.m_time += dt;
  if (!self.m_bPlaying && self.m_time >= self.m_delay) self.PlayStart();
  self.OnUpdate();
  if (!self.m_bRunning) return;  // OnUpdate (or a callback it ran) stopped the run
  if (self.m_time >= self.m_delay + self.m_duration) self.EndCycle();
}

class AutoExecute : public AutoRun {
 public:
  std::string typeName() const override { return "AutoExecute"; }
  std::function<void()> m_startAction;
  std::function<void()> m_finishAction;

  using AutoRun::Play;
  void Play(std::function<void()> onStart, std::function<void()> onFinish);
  void OnPlayStart() override;
  void OnPlayEnd() override;
};

class AutoDestroy : public AutoRun {
 public:
  std::string typeName() const override { return "AutoDestroy"; }
  void OnPlayEnd() override;
};
