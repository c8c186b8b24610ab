/*
 * Keeps a component's named animation states and moves their times on. Play starts one state and
 * switches the others off; Tick then advances the enabled states and applies the wrap mode when
 * one reaches its end. Two fields tie these together: a flag that limits automatic play to one
 * attempt, and the frame in which a state was started, which Tick skips so that the state is first
 * seen at its starting time.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Time.h"

namespace engine {

// NaN is tested separately because it fails every ordered comparison and would otherwise be
// stored.
AnimationClip::AnimationClip(std::string name, float length, float frameRate, WrapMode wrap)
    : AssetObject(std::move(name)),
      wrapMode(wrap),
      length_((std::isnan(length) || length < 0.0f) ? 0.0f : length),
      frameRate_((std::isnan(frameRate) || frameRate <= 0.0f) ? 60.0f : frameRate) {}

float AnimationState::normalizedTime() const {
  const float len = length();
  return len > 0.0f ? time / len : 0.0f;
}

void AnimationState::setNormalizedTime(float t) { time = std::isnan(t) ? 0.0f : t * length(); }

void Animation::OnAttached() { TickList<Animation>::Add(std::static_pointer_cast<Animation>(shared_from_this())); }

// A state already registered under the clip's name is left as it is. Null clears the default clip
// but removes no state.
void Animation::setClip(const std::shared_ptr<AnimationClip>& c) {
  CheckAlive();
  clip_ = c;
  if (c && !(*this)[c->name()]) AddClip(c, c->name());
}

void Animation::AddClip(const std::shared_ptr<AnimationClip>& c, const std::string& name) {
  CheckAlive();
  if (!c) errors::ArgumentNull("clip");
  for (auto& e : states_) {
    if (e.state->name() == name) {
      // Swaps the clip in place, so the state's time, speed, wrap mode and address survive; a new
      // state takes its wrap mode from the clip instead.
      e.state->clip_ = c;
      return;
    }
  }
  // States live on the heap so that pointers handed out by operator[] stay valid when the vector
  // grows. The constructor is private, which rules out make_unique.
  states_.push_back({std::unique_ptr<AnimationState>(new AnimationState(name, c))});
  states_.back().state->wrapMode = c->wrapMode;
}

// Pointers to the removed state obtained earlier dangle after this.
void Animation::RemoveClip(const std::string& name) {
  CheckAlive();
  std::erase_if(states_, [&](const Entry& e) { return e.state->name() == name; });
}

AnimationState* Animation::operator[](const std::string& name) {
  for (auto& e : states_)
    if (e.state->name() == name) return e.state.get();
  return nullptr;
}

std::vector<AnimationState*> Animation::states() {
  std::vector<AnimationState*> out;
  for (auto& e : states_) out.push_back(e.state.get());
  return out;
}

bool Animation::Play() {
  CheckAlive();
  autoPlayed_ = true;
  if (!clip_) return false;
  return Play(clip_->name());
}

bool Animation::Play(const std::string& name) {
  CheckAlive();
  autoPlayed_ = true;
  AnimationState* s = (*this)[name];
  if (!s) return false;
  for (auto& e : states_) {
    if (e.state.get() == s) continue;
    e.state->enabled = false;
    e.state->weight = 0.0f;
    e.state->time = 0.0f;
  }
  if (!s->enabled) {
    s->time = s->speed < 0.0f ? s->length() : 0.0f;
    s->enabled = true;
    startFrame_ = Time::frameCount();
  }
  s->weight = 1.0f;
  return true;
}

void Animation::CrossFade(const std::string& name, float) { Play(name); }

void Animation::Stop() {
  CheckAlive();
  for (auto& e : states_) {
    e.state->enabled = false;
    e.state->weight = 0.0f;
    e.state->time = 0.0f;
  }
}

void Animation::Stop(const std::string& name) {
  CheckAlive();
  if (AnimationState* s = (*this)[name]) {
    s->enabled = false;
    s->weight = 0.0f;
    s->time = 0.0f;
  }
}

void Animation::Rewind() {
  CheckAlive();
  for (auto& e : states_) e.state->time = 0.0f;
}

void Animation::Sample() {
  CheckAlive();
  ++sampleCount_;
}

bool Animation::isPlaying() const {
  for (auto& e : states_)
    if (e.state->enabled) return true;
  return false;
}

bool Animation::IsPlaying(const std::string& name) const {
  for (auto& e : states_)
    if (e.state->name() == name) return e.state->enabled;
  return false;
}

void Animation::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled()) return;
  if (!autoPlayed_) {
    autoPlayed_ = true;
    if (playAutomatically && clip_) Play();
    // The first active tick is used up here even without a clip, so a default clip set later does
    // not start by itself.
    return;
  }
  if (startFrame_ == Time::frameCount()) return;
  const float dt = Time::deltaTime();
  for (auto& e : states_) {
    AnimationState& s = *e.state;
    if (!s.enabled) continue;
    const float len = s.length();
    WrapMode mode = s.wrapMode == WrapMode::Default ? wrapMode : s.wrapMode;
    s.time += dt * s.speed;
    const bool past = s.speed >= 0.0f ? s.time >= len : s.time <= 0.0f;
    if (!past) continue;
    switch (mode) {
      case WrapMode::Loop:
        // Works in both directions: with length 2, 4.5 becomes 0.5 and -0.5 becomes 1.5.
        s.time = len > 0.0f ? s.time - std::floor(s.time / len) * len : 0.0f;
        break;
      case WrapMode::PingPong:
        if (len > 0.0f) {
          // Reflects the overshoot: with length 2, 2.3 becomes 1.7. A step longer than the clip
          // could land outside, as 4.5 gives -0.5, hence the clamp.
          s.time = s.speed >= 0.0f ? 2.0f * len - s.time : -s.time;
          s.time = std::clamp(s.time, 0.0f, len);
          // The direction is kept in the sign of speed, so callers see it negated after a bounce.
          s.speed = -s.speed;
        }
        break;
      case WrapMode::ClampForever:
        s.time = std::clamp(s.time, 0.0f, len);
        break;
      default:
        s.enabled = false;
        s.weight = 0.0f;
        s.time = 0.0f;
        break;
    }
  }
}

}  // namespace engine
