#pragma once
// The tween library: float and vector tweens and sequences of them, advanced once per engine
// frame (an after-update service hook) by the game's scaled delta time, or by the unscaled one
// for tweens set time-scale independent.
//
// Timeline of a tween: `delay`, then `loops` runs of `duration` (-1 loops: forever). Values
// interpolate linearly in double; the update at the end of a run reports exactly the run's end
// value (`to`, or `from` at the end of a backward Yoyo run), and a position exactly on a run
// boundary counts as the end of the run before it. A tween starts playing on the first update
// after it was created (tweens created inside an update start with the next one). When its
// last run ends it calls its update callback, then its completion callback, and is killed
// unless auto-kill is off (it then stays, complete, until killed).
//
// Sequences place tweens on their own timeline: Append after the current content (on a
// sequence that has no content left to play, empty or finished, that is its current position:
// the tween starts at once), Join at the start of the tween added last, Insert at a given
// position. A tween placed in a sequence is driven by it alone (its own delay shifts it within
// its slot; infinite loops are refused); the sequence's end is that of its last content. A
// finished sequence without auto-kill resumes playing when something is appended to it.
// Sequences loop with Restart only.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine::tween {

enum class LoopType : int { Restart = 0, Yoyo = 1 };

class Sequence;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  virtual ~Tween() = default;

  // Settings (each returns the tween for chaining).
  Tween& SetId(std::string id);
  // Negative or NaN delays raise ArgumentException.
  Tween& SetDelay(double seconds);
  // loops >= 1, or -1 for forever (anything else raises ArgumentOutOfRangeException).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetAutoKill(bool autoKill);
  // True: advanced by the unscaled delta time (the game's time scale does not apply).
  Tween& SetUpdate(bool timeScaleIndependent);
  Tween& OnUpdate(Callback fn);
  Tween& OnComplete(Callback fn);

  const std::string& id() const { return id_; }
  double delay() const { return delay_; }
  int loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  bool autoKill() const { return autoKill_; }
  bool timeScaleIndependent() const { return independent_; }

  // One run (includeLoops false), or every run (infinity for endless loops); delay excluded.
  double Duration(bool includeLoops = true) const;
  // Time played since the start, delay excluded.
  double Elapsed() const;
  int CompletedLoops() const { return completedLoops_; }
  bool IsActive() const { return active_; }
  bool IsPlaying() const { return active_ && playing_ && !complete_; }
  bool IsComplete() const { return complete_; }
  // Whether a sequence drives the tween.
  bool IsNested() const { return nested_; }

  void Play();
  void Pause();
  // Jumps to the end (endless loops: the end of the current run) with the update and
  // completion callbacks; kills the tween when auto-kill is on. Nothing for a nested tween.
  void Complete();
  // Stops the tween for good (with complete: after Complete's jump and callbacks). False when
  // it was not active or is nested (a sequence's content is killed with the sequence).
  bool Kill(bool complete = false);

  // Moves the timeline position (delay included) to `position`, applying values and callbacks.
  void GotoPosition(double position);

 protected:
  Tween() = default;
  // Applies the value at `t` in 0..duration of one run (t == duration exactly at its end).
  virtual void ApplyAt(double t, int loopIndex) = 0;
  // A new run of a sequence's loop begins: content is rewound.
  virtual void OnRewind() {}
  virtual void OnKilled() {}
  double duration_ = 0;

 private:
  friend class Sequence;
  friend class Tweens;
  void MarkKilled();
  std::string id_;
  double delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool autoKill_ = true;
  bool independent_ = false;
  Callback onUpdate_;
  Callback onComplete_;
  bool active_ = true;
  bool playing_ = true;
  bool complete_ = false;
  bool nested_ = false;
  bool isSequence_ = false;
  bool started_ = false;  // the position passed the delay at least once
  double position_ = 0;   // delay included
  int completedLoops_ = 0;
};

// A double from `from` to `to`; the setter gets every value.
class FloatTween : public Tween {
 public:
  using Setter = std::function<void(double)>;
  double from() const { return from_; }
  double to() const { return to_; }
  // The value at the last update (from before the first).
  double value() const { return value_; }

 protected:
  void ApplyAt(double t, int loopIndex) override;

 private:
  friend class Tweens;
  double from_ = 0, to_ = 0, value_ = 0;
  Setter setter_;
};

// A Vector3 from `from` to `to`, each component interpolated in double.
class VectorTween : public Tween {
 public:
  using Setter = std::function<void(const Vector3&)>;
  Vector3 from() const { return from_; }
  Vector3 to() const { return to_; }
  Vector3 value() const { return value_; }

 protected:
  void ApplyAt(double t, int loopIndex) override;

 private:
  friend class Tweens;
  Vector3 from_, to_, value_;
  Setter setter_;
};

class Sequence : public Tween {
 public:
  // Each raises ArgumentNullException for null, InvalidOperationException for a tween that is
  // killed, already nested, this sequence itself or an enclosing one, a tween that has been
  // played already, or (for a sequence that loops and has started) any addition;
  // ArgumentException for a tween that loops forever. Each returns the sequence.
  Sequence& Append(const std::shared_ptr<Tween>& t);
  Sequence& Join(const std::shared_ptr<Tween>& t);
  // ArgumentException for a negative or NaN position.
  Sequence& Insert(double atPosition, const std::shared_ptr<Tween>& t);
  size_t size() const { return items_.size(); }
  // Where a tween sits on the sequence's timeline (its own delay not included); -1 when not here.
  double StartOf(const Tween& t) const;

 protected:
  void ApplyAt(double t, int loopIndex) override;
  void OnRewind() override;
  void OnKilled() override;

 private:
  friend class Tweens;
  struct Item {
    double start;
    std::shared_ptr<Tween> tween;
  };
  void Add(double start, const std::shared_ptr<Tween>& t);
  bool Contains(const Tween* t) const;
  std::vector<Item> items_;
  double lastStart_ = 0;
};

// Creation, lookup and the per-frame update of every live tween.
class Tweens {
 public:
  // Duration must be >= 0 and finite (ArgumentException otherwise); a zero duration completes
  // on the first update.
  static std::shared_ptr<FloatTween> To(double from, double to, double duration, FloatTween::Setter setter);
  static std::shared_ptr<VectorTween> To(const Vector3& from, const Vector3& to, double duration,
                                         VectorTween::Setter setter);
  static std::shared_ptr<Sequence> NewSequence();

  // Kills every live top-level tween with this id; how many.
  static int Kill(const std::string& id, bool complete = false);
  static int KillAll(bool complete = false);
  static bool IsTweening(const std::string& id);
  // Live top-level tweens (killed ones are dropped at the next update).
  static size_t ActiveCount();

  // Advances every playing top-level tween (the frame hook calls this with Time's values).
  static void Update(double scaledDelta, double unscaledDelta);
  // Forgets every tween without callbacks.
  static void ResetForTests();

 private:
  // A new tween of `from` -> `to`, queued to start with the next update.
  template <class T, class V>
  static std::shared_ptr<T> Start(const V& from, const V& to, double duration, typename T::Setter setter);
};

}  // namespace engine::tween
