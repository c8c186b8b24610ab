#pragma once
// Tweeners: components that animate one property of their object between `from` and `to`.
//
// Each frame (their Update) an enabled tweener first waits out `delay`, then moves its factor
// by delta / duration (the unscaled delta with ignoreTimeScale, else the scaled one; the delay
// spent in a frame is taken from that frame's delta). Once: the factor stops at 1 (or 0 when
// playing backwards), the value is sampled exactly there, the tweener disables itself and the
// finished callbacks run. Loop: past 1 the factor wraps to its fraction. PingPong: past 1 it
// folds back and the direction turns (and again past 0). A zero duration finishes on the first
// update. Values are sampled as from * (1 - f) + to * f, so factor 0 gives `from` and factor 1
// gives `to` exactly.
//
// Finished callbacks: Add keeps the ones there, AddOneShot ones run once and are dropped, Set
// replaces the list, Clear empties it. current() is the tweener whose callbacks are running.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

class UIWidget;

// A list of callbacks, each kept or run once.
class UIEventList {
 public:
  using Fn = std::function<void()>;
  void Add(Fn fn) { Add(std::move(fn), false); }
  void Add(Fn fn, bool oneShot);
  void AddOneShot(Fn fn) { Add(std::move(fn), true); }
  void Set(Fn fn);
  void Clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Runs the callbacks in order (those added while it runs wait for the next time); one-shot
  // callbacks are dropped once they ran.
  void Execute();

 private:
  struct Item {
    int id;
    Fn fn;
    bool oneShot;
  };
  std::vector<Item> items_;
  int nextId_ = 0;
};

class UITweener : public MonoBehaviour {
 public:
  enum class Style : int { Once = 0, Loop = 1, PingPong = 2 };
  enum class Direction : int { Reverse = -1, Toggle = 0, Forward = 1 };
  std::string typeName() const override { return "UITweener"; }

  Style style = Style::Once;
  float delay = 0;
  // Negative durations are stored as 0.
  float duration() const { return duration_; }
  void setDuration(float d);
  bool ignoreTimeScale = true;
  int tweenGroup = 0;
  UIEventList onFinished;

  // 0..1 along the way from `from` to `to`.
  float tweenFactor() const { return static_cast<float>(factor_); }
  void setTweenFactor(float f);
  // Forward or Reverse, by the sign of the current movement.
  Direction direction() const { return forward_ ? Direction::Forward : Direction::Reverse; }

  // Enables the tweener towards `to` (forward) or `from`.
  void Play(bool forward);
  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  // Turns the direction around.
  void Toggle();
  // Back to the start of the current direction (factor 0 forward, 1 backward), sampled; the
  // delay counts again.
  void ResetToBeginning();
  // Applies the value at factor f (clamped to 0..1).
  void Sample(float f, bool isFinished);

  void Update() override;
  static UITweener* current();

  // Gets or adds a T on the object, sets its duration, rewinds it to factor 0 forward, Once,
  // and enables it.
  template <class T>
  static std::shared_ptr<T> Begin(const std::shared_ptr<GameObject>& go, float duration);

 protected:
  virtual void OnUpdate(float factor, bool isFinished) = 0;

 private:
  void Advance(double delta);
  void Finish();
  float duration_ = 1;
  double factor_ = 0;
  double delayLeft_ = 0;
  bool forward_ = true;
  bool started_ = false;
};

class TweenPosition : public UITweener {
 public:
  std::string typeName() const override { return "TweenPosition"; }
  Vector3 from, to;
  bool worldSpace = false;
  Vector3 value() const;
  void setValue(const Vector3& v);

 protected:
  void OnUpdate(float f, bool) override { setValue(from * (1.0f - f) + to * f); }
};

// Euler angles in degrees, interpolated per component.
class TweenRotation : public UITweener {
 public:
  std::string typeName() const override { return "TweenRotation"; }
  Vector3 from, to;
  Vector3 value() const;
  void setValue(const Vector3& euler);

 protected:
  void OnUpdate(float f, bool) override { setValue(from * (1.0f - f) + to * f); }
};

class TweenScale : public UITweener {
 public:
  std::string typeName() const override { return "TweenScale"; }
  Vector3 from{1, 1, 1}, to{1, 1, 1};
  Vector3 value() const;
  void setValue(const Vector3& v);

 protected:
  void OnUpdate(float f, bool) override { setValue(from * (1.0f - f) + to * f); }
};

// The alpha of the widget on the object, else of its panel.
class TweenAlpha : public UITweener {
 public:
  std::string typeName() const override { return "TweenAlpha"; }
  float from = 1, to = 1;
  float value() const;
  void setValue(float a);

 protected:
  void OnUpdate(float f, bool) override { setValue(from * (1.0f - f) + to * f); }
};

// The colour of the widget on the object.
class TweenColor : public UITweener {
 public:
  std::string typeName() const override { return "TweenColor"; }
  Color from = Color::white(), to = Color::white();
  Color value() const;
  void setValue(const Color& c);

 protected:
  void OnUpdate(float f, bool) override;
};

// The width (or height) of the widget on the object, rounded to whole pixels.
class TweenWidth : public UITweener {
 public:
  std::string typeName() const override { return "TweenWidth"; }
  int from = 100, to = 100;
  int value() const;
  void setValue(int w);

 protected:
  void OnUpdate(float f, bool) override;
};

class TweenHeight : public UITweener {
 public:
  std::string typeName() const override { return "TweenHeight"; }
  int from = 100, to = 100;
  int value() const;
  void setValue(int h);

 protected:
  void OnUpdate(float f, bool) override;
};

// Plays the tweeners of a group on a target (its children too with includeChildren) and runs
// its own finished callbacks once every tweener it started has finished.
class UIPlayTween : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UIPlayTween"; }
  Handle<GameObject> tweenTarget;  // empty: this object
  int tweenGroup = 0;
  bool includeChildren = false;
  UITweener::Direction playDirection = UITweener::Direction::Forward;
  bool resetOnPlay = false;
  UIEventList onFinished;

  // forward true plays in playDirection, false against it (Toggle toggles either way). A
  // target without matching tweeners finishes at once.
  void Play(bool forward);

 private:
  int running_ = 0;
  int generation_ = 0;
};

// ---- template ------------------------------------------------------------------------------

template <class T>
std::shared_ptr<T> UITweener::Begin(const std::shared_ptr<GameObject>& go, float duration) {
  static_assert(std::is_base_of_v<UITweener, T>, "Begin<T>: T must be a tweener");
  if (!go) errors::ArgumentNull("go");
  auto t = go->GetComponent<T>();
  if (!t) t = go->AddComponent<T>();
  t->started_ = false;
  t->setDuration(duration);
  t->factor_ = 0;
  t->forward_ = true;
  t->style = Style::Once;
  t->delayLeft_ = t->delay;
  t->setEnabled(true);
  return t;
}

}  // namespace engine
