#pragma once
// Timed UI animations: an object's legacy animation component, or else the toolkit tweeners on
// the object itself, registered under an int code (from 1, never reused). Play runs it forwards
// or backwards and, once its longest animation has run out in real time, calls the callback
// once with that length. The root object ticks the player every frame (Update); the end pose is
// re-applied on every later tick until the record is removed. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"
#include "engine/object/Transform.h"
#include "engine/value/Value.h"

namespace engine {
class Animation;
class UITweener;
}  // namespace engine

class AniPlayManager;

// One registered animation.
class BaseAni {
 public:
  using AniCallback = std::function<void(float delayTime)>;
  virtual ~BaseAni() = default;

  int32_t code = 0;
  bool isRemove = false;
  // Real time since start-up at which the animation counts as finished.
  float aniPlayendTime = 0;
  // Length of the animation in seconds (kept between plays; reset only by Clear).
  float delayTime = 0;
  AniCallback callback;

  // Stores the callback.
  virtual void Play(int32_t code, bool forward, AniCallback callback, const Value& param);
  // Runs the callback once (it is cleared before the call) with delayTime.
  virtual void PlayEnd();
  virtual void Clear();
};

// The object's legacy animation component; param names the clip (none: every clip).
class AnimationAni : public BaseAni {
 public:
  explicit AnimationAni(const std::shared_ptr<engine::Animation>& a);
  engine::Handle<engine::Animation> anim;
  // Clip state name -> the time it stops at (its length forwards, 0 backwards).
  std::map<std::string, float> endState;

  void Play(int32_t code, bool forward, AniCallback callback, const Value& param) override;
  void PlayEnd() override;
  void Clear() override;
};

// The toolkit tweeners on the object itself; param, when given, is a bool "replay from the
// beginning forwards". The end time is set only when a callback is given.
class TweenAni : public BaseAni {
 public:
  explicit TweenAni(const std::shared_ptr<engine::Transform>& tf);
  std::vector<engine::Handle<engine::UITweener>> tweens;

  void Play(int32_t code, bool forward, AniCallback callback, const Value& param) override;
  void Clear() override;
};

class AniPlayManager {
 public:
  using AniCallback = BaseAni::AniCallback;

  static AniPlayManager& Instance();
  static const std::shared_ptr<AniPlayManager>& InstancePtr();
  // Drops the player; the next Instance() makes a fresh one (code counter from 0).
  static void ResetForTests();

  // Registers the object's animation under a new code. A null or destroyed transform raises
  // NullReferenceException / MissingReferenceException.
  int32_t AddAni(const std::shared_ptr<engine::Transform>& aniTf);
  void RemoveAni(int32_t code);
  // Unknown codes do nothing. The record joins the watch list when its end lies ahead.
  void Play(int32_t code, bool forward, AniCallback callback, const Value& param = {});
  // The listed record of `code` loses its callback; the animation goes on.
  void RemoveCallback(int32_t code);
  // The root object's per-frame tick.
  void Update();
  // Forgets every record; listed ones are cleared at the next Update without their callback.
  void Clear();

  std::map<int32_t, std::shared_ptr<BaseAni>> aniDict;
  std::vector<std::shared_ptr<BaseAni>> aniPlayList;
  int32_t code = 0;

  bool IsListed(int32_t c) const;
};
