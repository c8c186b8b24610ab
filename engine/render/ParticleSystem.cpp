/*
 * Simulates particles on the CPU and keeps the point lists of trails and lines. Play, Pause and
 * Stop set the play state, and Step does the advancing for both the per-frame Tick and a manual
 * Simulate: it ages live particles, uses up the start delay, then emits cycle by cycle. New
 * particles come from EmitOne, which enforces the cap. Trails sample their object's position in
 * their own Tick, while lines change when a caller writes them.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
// Says nothing about the component's own enabled flag; the trail tests that separately.
bool LiveInScene(const Component& c) {
  auto go = c.ownerUnchecked();
  return go && !go->destroyed() && go->isInScene() && go->activeInHierarchy();
}
// NaN becomes 0 too, so a bad setting cannot spread into the timers.
float NonNegative(float v) { return (std::isnan(v) || v < 0.0f) ? 0.0f : v; }
}  // namespace

// ---------------------------------------------------------------- ParticleSystem

void ParticleSystem::OnAttached() {
  TickList<ParticleSystem>::Add(std::static_pointer_cast<ParticleSystem>(shared_from_this()));
}

std::vector<std::shared_ptr<ParticleSystem>> ParticleSystem::Family(bool withChildren) {
  CheckAlive();
  auto self = std::static_pointer_cast<ParticleSystem>(shared_from_this());
  if (!withChildren) return {self};
  auto go = ownerUnchecked();
  if (!go) return {self};
  auto all = go->GetComponentsInChildren<ParticleSystem>(true);
  // Guarantees that the system the call was made on is part of the result, even if the child
  // search did not return it.
  if (std::find(all.begin(), all.end(), self) == all.end()) all.insert(all.begin(), self);
  return all;
}

void ParticleSystem::Play(bool withChildren) {
  for (auto& ps : Family(withChildren)) {
    ps->started_ = true;
    // Resuming keeps the time, delay, carry and burst position, so the system goes on from where
    // it froze.
    if (ps->paused_) {
      ps->paused_ = false;
      continue;
    }
    // A non-looping system that has finished emitting still counts as playing while particles
    // live, so Play leaves it alone until the last one dies.
    if (ps->playing_) continue;
    ps->playing_ = true;
    ps->emittingDone_ = false;
    ps->time_ = 0.0f;
    ps->delayLeft_ = NonNegative(ps->main_.startDelay.Evaluate());
    ps->emitCarry_ = 0.0f;
    ps->nextBurst_ = 0;
    // Tick skips this frame, so the first step comes in a later one.
    ps->startFrame_ = Time::frameCount();
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  for (auto& ps : Family(withChildren)) {
    // Marks the system as started, so that its first Tick does not launch it through playOnAwake
    // after an explicit Stop.
    ps->started_ = true;
    ps->playing_ = false;
    ps->paused_ = false;
    ps->emittingDone_ = true;
    ps->time_ = 0.0f;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps->particles_.clear();
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (auto& ps : Family(withChildren)) {
    ps->started_ = true;
    // With nothing playing and no particles alive there is nothing to freeze, and the flag stays
    // as it was.
    if (ps->playing_ || !ps->particles_.empty()) ps->paused_ = true;
  }
}

void ParticleSystem::Clear(bool withChildren) {
  for (auto& ps : Family(withChildren)) ps->particles_.clear();
}

bool ParticleSystem::isEmitting() const {
  return playing_ && !paused_ && !emittingDone_ && delayLeft_ <= 0.0f && emission_.enabled;
}

void ParticleSystem::EmitOne() {
  // At the cap the particle is dropped, not postponed. A negative maxParticles counts as 0.
  if (static_cast<int>(particles_.size()) >= std::max(main_.maxParticles, 0)) return;
  Particle p;
  Vector3 dir = Vector3::forward();
  switch (main_.simulationSpace) {
    case ParticleSystemSimulationSpace::Local:
      break;
    // The emitter's pose is baked in at birth, so particles already emitted do not follow when it
    // moves later.
    case ParticleSystemSimulationSpace::World: {
      auto tr = transform();
      p.position = tr->position();
      dir = tr->forward();
      break;
    }
    case ParticleSystemSimulationSpace::Custom: {
      auto tr = transform();
      // The custom space is held by a handle and may be gone; world coordinates are then used
      // instead.
      if (auto space = main_.customSimulationSpace.lock()) {
        p.position = space->InverseTransformPoint(tr->position());
        dir = space->InverseTransformDirection(tr->forward());
      } else {
        p.position = tr->position();
        dir = tr->forward();
      }
      break;
    }
  }
  p.velocity = dir * (main_.startSpeed.Evaluate() * main_.startSpeedMultiplier);
  p.startLifetime = NonNegative(main_.startLifetime.Evaluate());
  p.remainingLifetime = p.startLifetime;
  p.startSize = main_.startSize.Evaluate() * main_.startSizeMultiplier;
  p.startColor = main_.startColor;
  particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
  CheckAlive();
  for (int i = 0; i < count; ++i) EmitOne();
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
  const size_t n = std::min(out.size(), particles_.size());
  std::copy_n(particles_.begin(), n, out.begin());
  return static_cast<int>(n);
}

void ParticleSystem::SetParticles(const std::vector<Particle>& in, int size) {
  CheckAlive();
  // A negative size takes the whole input. With 10 particles given, size 4 and maxParticles 3,
  // three are kept.
  size_t n = size < 0 ? in.size() : std::min(in.size(), static_cast<size_t>(size));
  n = std::min(n, static_cast<size_t>(std::max(main_.maxParticles, 0)));
  particles_.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
}

void ParticleSystem::Simulate(float seconds) {
  CheckAlive();
  if (std::isnan(seconds) || seconds < 0.0f) return;
  // Calls Step directly, so it advances a paused system or one on an inactive object as well.
  Step(seconds * NonNegative(main_.simulationSpeed));
}

void ParticleSystem::Step(float dt) {
  if (dt <= 0.0f) return;
  // Age and move the live particles; the dead ones leave (order is not kept).
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.0f) {
      // The last particle fills the gap and has not been aged yet, so i stays put to process it
      // next.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.position += p.velocity * dt;
    ++i;
  }
  // Reached with playing_ still set once a non-looping system is done emitting; the death of its
  // last particle ends play here.
  if (!playing_ || emittingDone_) {
    if (playing_ && particles_.empty()) playing_ = false;
    return;
  }
  if (delayLeft_ > 0.0f) {
    // Time left over from the delay goes to emission in the same step: a delay of 0.3 and a dt of
    // 0.5 leave 0.2.
    const float used = std::min(delayLeft_, dt);
    delayLeft_ -= used;
    dt -= used;
    if (delayLeft_ > 0.0f || dt <= 0.0f) return;
  }
  const float duration = std::max(main_.duration, 0.0f);
  float left = dt;
  // One pass per cycle crossed (bounded: a zero duration cannot loop forever).
  for (int guard = 0; left > 0.0f && guard < 64; ++guard) {
    const float cycleLeft = duration - time_;
    // Cuts the step at the cycle's end. With duration 5, time 4.9 and 0.3 to spend, the passes
    // take 0.1 and then 0.2.
    const float step = std::min(left, std::max(cycleLeft, 0.0f));
    const float end = time_ + step;
    if (emission_.enabled) {
      for (; nextBurst_ < emission_.bursts.size(); ++nextBurst_) {
        const Burst& b = emission_.bursts[nextBurst_];
        // The walk stops at the first burst not yet due, so bursts need ascending times or a later
        // one holds back those after it. A burst at or past a positive duration does not fire.
        if (b.time > end || (b.time >= duration && duration > 0.0f)) break;
        for (int k = 0; k < b.count; ++k) EmitOne();
      }
      // The fraction is carried between steps. At rate 10 and steps of 0.016 each adds 0.16, so
      // the first particle appears on the seventh step.
      emitCarry_ += NonNegative(emission_.rateOverTime.Evaluate()) * step;
      while (emitCarry_ >= 1.0f) {
        emitCarry_ -= 1.0f;
        EmitOne();
      }
    }
    time_ = end;
    left -= step;
    if (time_ >= duration) {
      if (main_.loop && duration > 0.0f) {
        time_ = 0.0f;
        nextBurst_ = 0;
      } else {
        emittingDone_ = true;
        time_ = duration;
        if (particles_.empty()) playing_ = false;
        break;
      }
    }
  }
}

void ParticleSystem::Tick() {
  if (!LiveInScene(*this)) return;
  // The first Tick in an active scene object settles playOnAwake and does not advance time. An
  // object that starts inactive gets this when it becomes active.
  if (!started_) {
    started_ = true;
    if (main_.playOnAwake) Play(false);
    return;
  }
  if (paused_ || startFrame_ == Time::frameCount()) return;
  if (!playing_ && particles_.empty()) return;
  Step(Time::deltaTime() * NonNegative(main_.simulationSpeed));
}

// ---------------------------------------------------------------- TrailRenderer

void TrailRenderer::OnAttached() {
  TickList<TrailRenderer>::Add(std::static_pointer_cast<TrailRenderer>(shared_from_this()));
}

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) errors::ArgumentOutOfRange("index");
  return points_[static_cast<size_t>(index)].position;
}

void TrailRenderer::Tick() {
  if (!LiveInScene(*this) || !enabled()) return;
  const float now = Time::time();
  // Here time is the trail's lifespan in seconds, not the clock. Points expire even when emitting
  // is off, so the trail fades out.
  std::erase_if(points_, [&](const Point& p) { return now - p.bornAt > time; });
  if (!emitting) return;
  const Vector3 pos = transform()->position();
  // Distance is taken from the last stored point, so slow movement adds up: at 0.04 per frame and
  // a minimum of 0.1, the third frame adds a point.
  if (points_.empty() || Vector3::Distance(points_.back().position, pos) >= minVertexDistance)
    points_.push_back({pos, now});
}

// ---------------------------------------------------------------- LineRenderer

void LineRenderer::setPositionCount(int n) {
  CheckAlive();
  positions_.resize(static_cast<size_t>(std::max(n, 0)));
}

void LineRenderer::SetPosition(int index, const Vector3& p) {
  CheckAlive();
  if (index < 0 || index >= positionCount()) errors::ArgumentOutOfRange("index");
  positions_[static_cast<size_t>(index)] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) errors::ArgumentOutOfRange("index");
  return positions_[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(const std::vector<Vector3>& positions) {
  CheckAlive();
  // The count has to be set first; on a line with no points this copies nothing.
  const size_t n = std::min(positions.size(), positions_.size());
  std::copy_n(positions.begin(), n, positions_.begin());
}

int LineRenderer::GetPositions(std::vector<Vector3>& out) const {
  const size_t n = std::min(out.size(), positions_.size());
  std::copy_n(positions_.begin(), n, out.begin());
  return static_cast<int>(n);
}

}  // namespace engine
