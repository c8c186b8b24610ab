#pragma once
// Animation clips and the legacy animation component. Poses are not computed headless; the
// states, their times and lengths and the play state in time are real: enabled states
// advance with game time (scaled) times their speed, once per frame after the Update pass,
// while the component is enabled on an active object.
//
// Wrap modes: Once (and Default) stops the state at its end (forwards) or its start
// (backwards) and rewinds it; Loop wraps; PingPong bounces; ClampForever stays at the end,
// still playing. A clip of length 0 ends at its first step unless it loops.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/object/Component.h"

namespace engine {

enum class WrapMode : int { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

class AnimationClip : public AssetObject {
 public:
  // A negative or NaN length counts as 0; frameRate <= 0 counts as 60.
  AnimationClip(std::string name, float length, float frameRate = 60.0f, WrapMode wrap = WrapMode::Default);
  std::string typeName() const override { return "AnimationClip"; }
  float length() const { return length_; }
  float frameRate() const { return frameRate_; }
  WrapMode wrapMode = WrapMode::Default;
  bool legacy = true;
  // Named events at clip times (kept for callers; no receiver is called by the engine).
  struct Event {
    float time = 0.0f;
    std::string functionName;
  };
  std::vector<Event> events;

 private:
  float length_;
  float frameRate_;
};

class Animation;

class AnimationState {
 public:
  const std::string& name() const { return name_; }
  const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
  float length() const { return clip_ ? clip_->length() : 0.0f; }
  float time = 0.0f;
  float speed = 1.0f;
  float weight = 0.0f;
  bool enabled = false;
  WrapMode wrapMode = WrapMode::Default;
  // time / length (0 for a clip of length 0); setting it sets time.
  float normalizedTime() const;
  void setNormalizedTime(float t);

 private:
  friend class Animation;
  AnimationState(std::string name, std::shared_ptr<AnimationClip> clip) : name_(std::move(name)), clip_(std::move(clip)) {}
  std::string name_;
  std::shared_ptr<AnimationClip> clip_;
};

class Animation : public Behaviour {
 public:
  std::string typeName() const override { return "Animation"; }

  // The default clip (played by Play()); adding one also adds its state.
  std::shared_ptr<AnimationClip> clip() const { return clip_; }
  void setClip(const std::shared_ptr<AnimationClip>& c);
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Default;

  // Adds (or replaces) the state `name` for `c`. Null clip: ArgumentNullException.
  void AddClip(const std::shared_ptr<AnimationClip>& c, const std::string& name);
  void RemoveClip(const std::string& name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  // The state of that name, or null.
  AnimationState* operator[](const std::string& name);
  AnimationState* GetState(const std::string& name) { return (*this)[name]; }
  // States in the order they were added.
  std::vector<AnimationState*> states();

  // Plays the default clip; false when there is none.
  bool Play();
  // Plays the state `name` and stops the others; false (nothing changes) when it is
  // missing. A state that is not playing starts at its start (its end when its speed is
  // negative); a playing one goes on.
  bool Play(const std::string& name);
  // Headless, a cross-fade of any length switches at once, like Play(name).
  void CrossFade(const std::string& name, float fadeLength = 0.3f);
  void Stop();
  void Stop(const std::string& name);
  void Rewind();
  // Applies the current states once (headless: counted and the times recorded).
  void Sample();
  int sampleCount() const { return sampleCount_; }

  bool isPlaying() const;
  bool IsPlaying(const std::string& name) const;

  void Tick();

 protected:
  void OnAttached() override;

 private:
  struct Entry {
    std::unique_ptr<AnimationState> state;
  };
  std::shared_ptr<AnimationClip> clip_;
  std::vector<Entry> states_;
  int sampleCount_ = 0;
  bool autoPlayed_ = false;
  int startFrame_ = -1;
};

}  // namespace engine
