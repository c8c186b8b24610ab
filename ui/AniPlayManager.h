#pragma once
// The timed UI animation player: an animation is the set of toolkit tweeners under an object,
// registered under an int code. Play runs them forward or backward and, at the real time when
// the longest one ends (its delay plus its duration), runs the callback with how late the tick
// that noticed the end was. The player lives on a kept object of its own and is ticked by the
// engine every frame (LateUpdate), after the tweeners have moved.
//
// Objects are held by handle: a code whose object the engine has destroyed is dropped at the
// next tick without its callback. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"
#include "engine/value/Value.h"

class AniPlayManager : public engine::MonoBehaviour {
 public:
  // Receives the delay in seconds between the animation's end and the tick that ran it.
  using AniCallback = std::function<void(float delay, const Value& param)>;

  std::string typeName() const override { return "AniPlayManager"; }

  // The single player (created on a kept object "AniPlayManager" on first use).
  static AniPlayManager& Instance();
  // Destroys the player's object; the next Instance() makes a fresh one.
  static void ResetForTests();

  // Registers the tweeners under aniTf (inactive ones too) as a new animation; a null or
  // destroyed transform raises NullReferenceException.
  int32_t AddAni(const std::shared_ptr<engine::Transform>& aniTf);
  // Plays the animation of `code` forward or backward from its start; a code that names no
  // animation does nothing. A replay replaces the pending callback.
  void Play(int32_t code, bool forward, AniCallback callback, const Value& param = {});
  // Forgets the animation; one still playing is dropped at the next tick without its callback.
  void RemoveAni(int32_t code);
  // Stops and forgets every animation.
  void Clear();

  // The engine's tick: runs the callbacks of animations whose end time has passed.
  void LateUpdate() override;

  size_t count() const { return anis_.size(); }
  bool IsPlaying(int32_t code) const;

 private:
  struct Ani {
    engine::Handle<engine::Transform> tf;
    bool removed = false;
    bool playing = false;
    double endTime = 0;
    AniCallback callback;
    Value param;
  };
  std::map<int32_t, Ani> anis_;
  int32_t nextCode_ = 1;
};
