#pragma once
// Audio sources: a clip played on a clock. Nothing is heard headless; what matters is the
// play state in time. A source advances with game time (scaled by Time::timeScale) times its
// pitch, once per frame at the start of the frame, while it is enabled on an active object.
//
//   Play          from the start (a paused source resumes where it was)
//   PlayDelayed   starts after `delay` seconds of game time; isPlaying is true while waiting
//   Pause/UnPause freeze and resume the clock; isPlaying is false while paused
//   Stop          back to time 0, not playing
// A one-shot stops by itself when its time reaches the clip's length (a clip of length 0
// stops at the first frame); a looping source wraps around and never stops by itself.
// Without a clip Play does nothing.
#include <memory>
#include <string>

#include "engine/assets/Assets.h"
#include "engine/object/Component.h"

namespace engine {

class AudioSource : public Behaviour {
 public:
  std::string typeName() const override { return "AudioSource"; }

  std::shared_ptr<AudioClip> clip() const { return clip_; }
  // A new clip stops the source and rewinds it.
  void setClip(const std::shared_ptr<AudioClip>& c);

  // 0..1 (clamped; NaN counts as 0).
  float volume() const { return volume_; }
  void setVolume(float v);
  // -3..3 (clamped); the clock runs at |pitch| times game time.
  float pitch() const { return pitch_; }
  void setPitch(float p);
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  // 0 (2D) .. 1 (3D), clamped.
  float spatialBlend() const { return spatialBlend_; }
  void setSpatialBlend(float v);
  // 0 (most important) .. 256 (least), clamped.
  int priority() const { return priority_; }
  void setPriority(int p);

  void Play();
  void PlayDelayed(float delaySeconds);
  void Pause();
  void UnPause();
  void Stop();

  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Playback position in seconds (0 while waiting for a delayed start). Setting it clamps
  // to 0..length of the clip (NaN counts as 0).
  float time() const { return time_; }
  void setTime(float t);
  // Seconds left before a delayed start.
  float delayRemaining() const { return delay_; }

  // Engine use: advances the clock by one frame.
  void Tick();

 protected:
  void OnAttached() override;

 private:
  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float spatialBlend_ = 0.0f;
  int priority_ = 128;
  bool playing_ = false;  // started (possibly waiting for its delay or paused)
  bool paused_ = false;
  float time_ = 0.0f;
  float delay_ = 0.0f;
  int startFrame_ = -1;
};

}  // namespace engine
