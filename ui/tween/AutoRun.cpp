/*
 * Starts, ends and repeats timed runs. The wake, enable and start hooks lead to Play, which resets
 * the clock; Tick then advances it and calls EndCycle when a cycle is over. Subclasses hook in
 * through OnPlayStart and OnPlayEnd.
 */
#include "ui/tween/AutoRun.h"

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"

void AutoPlay::Awake() {
  if (m_playMoment == PlayMoment::OnAwake) Play();
}

void AutoPlay::OnEnable() {
  if (m_playMoment == PlayMoment::OnEnable) Play();
}

void AutoPlay::Start() {
  if (m_playMoment == PlayMoment::OnStart) Play();
}

void AutoRun::Play() {
  m_time = 0;
  m_bPlaying = false;
  m_bRunning = true;
  m_bBackward = false;
  setEnabled(true);
  // Without a delay the run starts inside Play; m_bPlaying then keeps the next tick from starting
  // it again.
  if (m_delay < 0.00001f) PlayStart();
}

void AutoRun::PlayStart() {
  m_bPlaying = true;
  OnPlayStart();
}

void AutoRun::Stop() {
  m_bPlaying = false;
  m_bRunning = false;
  if (m_playMoment != PlayMoment::OnEnable) setEnabled(false);
}

void AutoRun::PlayEnd() {
  // The hook runs before Stop, so a Play made inside it is stopped again.
  OnPlayEnd();
  Stop();
}

// m_bPlaying stays set on a repeat, so OnPlayStart does not fire again.
void AutoRun::EndCycle() {
  switch (m_style) {
    case Style::PingPong:
      m_time = 0;
      m_bBackward = !m_bBackward;
      break;
    case Style::Loop:
      m_time = 0;
      break;
    case Style::Once:
      PlayEnd();
      break;
  }
}

float AutoRun::FrameTime() const {
  return m_ignoreTimeScale ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
}

void AutoRun::Update() { Tick(FrameTime()); }

void AutoExecute::Play(std::function<void()> onStart, std::function<void()> onFinish) {
  m_startAction = std::move(onStart);
  m_finishAction = std::move(onFinish);
  AutoRun::Play();
}

void AutoExecute::OnPlayStart() {
  if (m_startAction) m_startAction();
}

void AutoExecute::OnPlayEnd() {
  if (m_finishAction) m_finishAction();
}

void AutoDestroy::OnPlayEnd() {
  if (auto go = ownerUnchecked(); go && !go->destroyed()) engine::Object::Destroy(go);
}
