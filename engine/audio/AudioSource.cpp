/*
 * Runs the playback clock of an audio source. The play, pause and stop calls only change state,
 * and Tick, called through the frame-begin list joined in OnAttached, moves that state forward. A
 * frame's time first uses up any delay, then advances time_, which ends in a stop or a wrap at the
 * clip's length.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/render/TickList.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
float Clamp(float v, float lo, float hi) {
  // std::clamp would pass NaN through. A range around zero, such as pitch, gives 0; others give
  // their lower bound.
  if (std::isnan(v)) return lo < 0.0f && hi > 0.0f ? 0.0f : lo;
  return std::clamp(v, lo, hi);
}
}  // namespace

void AudioSource::OnAttached() {
  TickList<AudioSource, FramePhase::Begin>::Add(std::static_pointer_cast<AudioSource>(shared_from_this()));
}

void AudioSource::setClip(const std::shared_ptr<AudioClip>& c) {
  CheckAlive();
  if (c == clip_) return;
  clip_ = c;
  Stop();
}

void AudioSource::setVolume(float v) { volume_ = Clamp(v, 0.0f, 1.0f); }
void AudioSource::setPitch(float p) { pitch_ = Clamp(p, -3.0f, 3.0f); }
void AudioSource::setSpatialBlend(float v) { spatialBlend_ = Clamp(v, 0.0f, 1.0f); }
void AudioSource::setPriority(int p) { priority_ = std::clamp(p, 0, 256); }

void AudioSource::Play() {
  CheckAlive();
  if (!clip_ || clip_->destroyed()) return;
  // Only a paused source resumes; one already running falls through and restarts from 0.
  if (playing_ && paused_) {
    paused_ = false;
    return;
  }
  playing_ = true;
  paused_ = false;
  time_ = 0.0f;
  delay_ = 0.0f;
  startFrame_ = Time::frameCount();
}

void AudioSource::PlayDelayed(float delaySeconds) {
  CheckAlive();
  if (!clip_ || clip_->destroyed()) return;
  playing_ = true;
  paused_ = false;
  time_ = 0.0f;
  delay_ = (std::isnan(delaySeconds) || delaySeconds < 0.0f) ? 0.0f : delaySeconds;
  startFrame_ = Time::frameCount();
}

void AudioSource::Pause() {
  CheckAlive();
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
  CheckAlive();
  paused_ = false;
}

void AudioSource::Stop() {
  CheckAlive();
  playing_ = false;
  paused_ = false;
  time_ = 0.0f;
  delay_ = 0.0f;
}

bool AudioSource::isPlaying() const { return playing_ && !paused_; }

void AudioSource::setTime(float t) {
  CheckAlive();
  const float len = clip_ ? clip_->length() : 0.0f;
  time_ = Clamp(t, 0.0f, std::max(len, 0.0f));
}

void AudioSource::Tick() {
  if (!playing_ || paused_ || !isActiveAndEnabled()) return;
  // A source started during this frame begins to advance with the next one.
  if (startFrame_ == Time::frameCount()) return;
  if (!clip_ || clip_->destroyed()) {
    Stop();
    return;
  }
  float dt = Time::deltaTime();
  if (delay_ > 0.0f) {
    // With 0.25 of delay left and a frame of 0.4, the delay takes 0.25 and the clip advances by
    // the remaining 0.15.
    const float used = std::min(delay_, dt);
    delay_ -= used;
    dt -= used;
    if (delay_ > 0.0f) return;
  }
  const float len = clip_->length();
  time_ += dt * std::fabs(pitch_);
  if (len <= 0.0f) {
    if (loop) time_ = 0.0f;
    else Stop();
    return;
  }
  if (time_ >= len) {
    // fmod also handles a frame longer than the clip: 2.25 in a 1-second clip becomes 0.25.
    if (loop) time_ = std::fmod(time_, len);
    else Stop();
  }
}

}  // namespace engine
