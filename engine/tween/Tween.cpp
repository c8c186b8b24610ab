/*
 * Advances values over time and runs their callbacks. New tweens wait in a pending list; the next
 * Update moves them to the live list, adds the frame's delta to each playing one and hands the new
 * position to GotoPosition, which works out the run and the time within it and calls the virtual
 * ApplyAt. For a sequence, ApplyAt calls GotoPosition on its content in turn, so a nested tween is
 * moved by its parent and not by Update. Callbacks may kill tweens or create new ones at nearly
 * any step, which is why active_ is tested again after each of them and lists are copied before
 * they are walked.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/Engine.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"

namespace engine::tween {

namespace {

struct TweenState {
  std::vector<std::shared_ptr<Tween>> live;
  std::vector<std::shared_ptr<Tween>> pending;  // created since the last update
  bool hookInstalled = false;
};

TweenState& S() {
  static TweenState s;
  return s;
}

// Runs when a tween is created, so a program without tweens has no hook. The flag keeps a second
// tween from adding another, which would advance everything twice per frame.
void InstallHook() {
  auto& s = S();
  if (s.hookInstalled) return;
  s.hookInstalled = true;
  Engine::Instance().AddServiceHook(FramePhase::AfterUpdate, [] {
    Tweens::Update(static_cast<double>(Time::deltaTime()), static_cast<double>(Time::unscaledDeltaTime()));
  });
}

void CheckDuration(double d) {
  // Written as !(d >= 0) because any comparison with NaN is false, so NaN is refused too.
  if (!(d >= 0) || !std::isfinite(d)) errors::Argument("tween duration must be a finite number >= 0");
}

// The factor of a run at time t: exactly 0 at the start and 1 at the end, reversed on the
// backward runs of a Yoyo loop.
double Factor(double t, double duration, int loopIndex, LoopType type) {
  double f = duration > 0 ? (t >= duration ? 1.0 : (t <= 0 ? 0.0 : t / duration)) : 1.0;
  // Odd runs go backward: a quarter into run 1 the factor is 1 - 0.25 = 0.75.
  if (type == LoopType::Yoyo && (loopIndex & 1)) f = 1.0 - f;
  return f;
}

// The ends are returned as given, because the formula can miss them by rounding: from 1e16 to 1, b
// - a rounds to -1e16 and the sum would be 0.
double Lerp(double a, double b, double f) {
  if (f >= 1.0) return b;
  if (f <= 0.0) return a;
  return a + (b - a) * f;
}

}  // namespace

// ---- Tween ---------------------------------------------------------------------------------

Tween& Tween::SetId(std::string id) {
  id_ = std::move(id);
  return *this;
}

Tween& Tween::SetDelay(double seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds)) errors::Argument("tween delay must be a finite number >= 0");
  delay_ = seconds;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (loops == 0 || loops < -1) errors::ArgumentOutOfRange("loops");
  if (type == LoopType::Yoyo && isSequence_) errors::Argument("sequences loop with Restart only");
  if (nested_ && loops == -1) errors::Argument("a tween in a sequence cannot loop forever");
  loops_ = loops;
  loopType_ = type;
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}

Tween& Tween::SetUpdate(bool timeScaleIndependent) {
  independent_ = timeScaleIndependent;
  return *this;
}

Tween& Tween::OnUpdate(Callback fn) {
  onUpdate_ = std::move(fn);
  return *this;
}

Tween& Tween::OnComplete(Callback fn) {
  onComplete_ = std::move(fn);
  return *this;
}

double Tween::Duration(bool includeLoops) const {
  if (!includeLoops) return duration_;
  // An endless tween of zero length lasts 0, not infinity, so it can finish.
  if (loops_ < 0) return duration_ > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return duration_ * loops_;
}

double Tween::Elapsed() const { return std::max(0.0, position_ - delay_); }

void Tween::Play() {
  if (active_) playing_ = true;
}

void Tween::Pause() {
  if (active_) playing_ = false;
}

// Every move of a tween ends up here. The position is clamped to the timeline, split into a run
// index and a time within that run, and applied; then come the update callback, the completion
// callback and the auto-kill, in that order.
void Tween::GotoPosition(double p) {
  if (!active_) return;
  if (!(p >= 0)) p = 0;
  const double total = Duration(true);
  const double end = delay_ + total;
  if (p > end) p = end;
  position_ = p;
  // Within the delay the position is kept but no value or callback is given. A position equal to
  // the delay goes on and applies the start value.
  if (p < delay_) return;
  started_ = true;
  const double run = p - delay_;
  const bool finished = run >= total;
  int loopIndex = 0;
  double t = 0;
  if (duration_ <= 0) {
    // With no length there is nothing to divide, so the last run is taken directly; Factor yields
    // 1 for it before any Yoyo reversal.
    loopIndex = loops_ > 0 ? loops_ - 1 : 0;
  } else if (finished) {
    loopIndex = loops_ - 1;
    t = duration_;
  } else if (run < duration_) {
    t = run;  // the first run: no loop arithmetic
  } else {
    // With runs of 0.5, run = 1.25 gives k = 2 and t = 0.25. run = 1.0 gives k = 2 and t = 0,
    // which becomes k = 1 and t = 0.5.
    double k = std::floor(run / duration_);
    t = run - k * duration_;
    // A position on a run boundary is the end of the run before it.
    if (t <= 0 && k > 0) {
      k -= 1;
      t = duration_;
    }
    // Rounding in k * duration_ can put t slightly outside the run.
    t = std::clamp(t, 0.0, duration_);
    // Converting a double beyond the range of int is undefined, so a huge run count stops at the
    // largest int.
    loopIndex = k >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(k);
  }
  // A sequence finishes the runs it passed before it plays the new one.
  if (isSequence_) {
    while (completedLoops_ < loopIndex && active_) {
      ApplyAt(duration_, completedLoops_);
      ++completedLoops_;
      OnRewind();
    }
  }
  if (!active_) return;
  ApplyAt(t, loopIndex);
  // A run counts as completed once its end is applied: with runs of 1, position 2.0 is the end of
  // run 1 and gives 2, and 2.25 is inside run 2 and also gives 2.
  completedLoops_ = (duration_ <= 0 || t >= duration_) ? loopIndex + 1 : loopIndex;
  if (!active_) return;
  // Callbacks run from copies (they may replace themselves), made only when set.
  if (onUpdate_) {
    auto fn = onUpdate_;
    fn();
  }
  if (!active_ || !finished || complete_) return;
  // Set before the callback, so a callback that calls Complete returns at once and completion is
  // not reported twice.
  complete_ = true;
  if (onComplete_) {
    auto fn = onComplete_;
    fn();
  }
  // A nested tween stays active after its end, because its sequence may rewind it for another run.
  if (autoKill_ && !nested_ && active_) MarkKilled();
}

void Tween::Complete() {
  if (!active_ || nested_ || complete_) return;
  if (loops_ < 0 && duration_ > 0) {
    // Endless: the end of the current run.
    const double run = Elapsed();
    double k = std::floor(run / duration_);
    // Picks the end of the run in progress: with runs of 1, an elapsed 2.25 moves to 3, while
    // exactly 2 stays at 2, the end just reached. Before the first run has played, k becomes 1.
    if (!started_ || run - k * duration_ > 0 || k == 0) k += 1;
    GotoPosition(delay_ + k * duration_);
    if (!active_ || complete_) return;
    // GotoPosition does not see an endless tween as finished, so completion and auto-kill are done
    // here.
    complete_ = true;
    if (auto fn = onComplete_) fn();
    if (autoKill_ && active_) MarkKilled();
    return;
  }
  GotoPosition(delay_ + Duration(true));
}

bool Tween::Kill(bool complete) {
  if (!active_ || nested_) return false;
  if (complete) Complete();
  // Complete may already have killed the tween through auto-kill; the test keeps OnKilled from
  // running a second time.
  if (active_) MarkKilled();
  return true;
}

// Skips the nested test that Kill makes, which lets a sequence kill its content, and through
// OnKilled the content of sequences inside it.
void Tween::MarkKilled() {
  active_ = false;
  playing_ = false;
  OnKilled();
}

// ---- FloatTween / VectorTween ---------------------------------------------------------------

void FloatTween::ApplyAt(double t, int loopIndex) {
  // The value is stored before the setter runs, so a setter that reads value() sees the new one.
  value_ = Lerp(from_, to_, Factor(t, duration_, loopIndex, loopType()));
  if (setter_) setter_(value_);
}

void VectorTween::ApplyAt(double t, int loopIndex) {
  const double f = Factor(t, duration_, loopIndex, loopType());
  value_ = Vector3(static_cast<float>(Lerp(from_.x, to_.x, f)), static_cast<float>(Lerp(from_.y, to_.y, f)),
                   static_cast<float>(Lerp(from_.z, to_.z, f)));
  if (setter_) setter_(value_);
}

// ---- Sequence ------------------------------------------------------------------------------

bool Sequence::Contains(const Tween* t) const {
  for (auto& i : items_) {
    if (i.tween.get() == t) return true;
    if (auto* s = dynamic_cast<const Sequence*>(i.tween.get()); s && s->Contains(t)) return true;
  }
  return false;
}

// The checks come before the first change, so a refused tween leaves both it and the sequence as
// they were.
void Sequence::Add(double start, const std::shared_ptr<Tween>& t) {
  if (!t) errors::ArgumentNull("tween");
  if (!IsActive()) errors::InvalidOperation("the sequence was killed");
  if (!t->active_) errors::InvalidOperation("a killed tween cannot join a sequence");
  if (t->nested_) errors::InvalidOperation("the tween is in a sequence already");
  if (t.get() == this) errors::InvalidOperation("a sequence cannot contain itself");
  if (auto* s = dynamic_cast<Sequence*>(t.get()); s && s->Contains(this))
    errors::InvalidOperation("a sequence cannot contain a sequence that contains it");
  // The position is tested as well as started_, since a tween that has used up part of its delay
  // has not started yet.
  if (t->started_ || t->position_ > 0) errors::InvalidOperation("a tween that has played cannot join a sequence");
  if (t->loops_ < 0) errors::Argument("a tween in a sequence cannot loop forever");
  if (loops() != 1 && started_) errors::InvalidOperation("a looping sequence cannot grow once it has started");
  t->nested_ = true;
  t->playing_ = true;
  Item item{start, t};
  // Keeps the items sorted by start, with equal starts in the order they were added. ApplyAt walks
  // them in this order, so content that ends within one long frame completes along the timeline.
  auto at = std::upper_bound(items_.begin(), items_.end(), start, [](double s, const Item& i) { return s < i.start; });
  items_.insert(at, std::move(item));
  lastStart_ = start;
  // A tween at 0.5 with a delay of 0.25 and two runs of 0.5 ends at 1.75. Its delay and loops are
  // read once, here, so they have to be set before it is added.
  duration_ = std::max(duration_, start + t->delay_ + t->Duration(true));
  // The position was clamped to the old end, so content that reaches past that end leaves
  // something to play: finished at 1.0, a tween of 0.5 appended there moves the end to 1.5.
  if (IsComplete() && position_ - delay() < Duration(true)) {
    // A finished sequence plays again from where it stands.
    complete_ = false;
    completedLoops_ = 0;
  }
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& t) {
  // The content's end is where the sequence stands once it has played everything, so an
  // idle or finished sequence starts the tween at once.
  Add(duration_, t);
  return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& t) {
  Add(lastStart_, t);
  return *this;
}

Sequence& Sequence::Insert(double atPosition, const std::shared_ptr<Tween>& t) {
  if (!(atPosition >= 0) || !std::isfinite(atPosition)) errors::Argument("insert position must be a finite number >= 0");
  Add(atPosition, t);
  return *this;
}

double Sequence::StartOf(const Tween& t) const {
  for (auto& i : items_)
    if (i.tween.get() == &t) return i.start;
  return -1;
}

void Sequence::ApplyAt(double t, int /*loopIndex*/) {
  // Content added by a callback waits for the next update.
  const size_t n = items_.size();
  // The copy holds its own references, so a callback that adds content cannot invalidate the loop.
  std::vector<Item> snapshot(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
  for (auto& item : snapshot) {
    if (!IsActive()) return;
    if (item.tween->complete_ || !item.tween->active_) continue;
    // Content is reached once the sequence passes its start; content of no length is
    // reached at its start (the end of the content before it is not followed, in the same
    // update, by the start value of the next).
    const bool reached = t > item.start || (t == item.start && item.tween->delay_ + item.tween->Duration(true) <= 0);
    if (!reached) continue;
    // The child gets its own time: at 0.3125 a tween that starts at 0.25 stands at 0.0625. Time
    // beyond its end is clamped there.
    item.tween->GotoPosition(t - item.start);
  }
}

// Resets progress only; no setter is called, so values stay until the content is reached again.
void Sequence::OnRewind() {
  for (auto& i : items_) {
    i.tween->complete_ = false;
    i.tween->started_ = false;
    i.tween->position_ = 0;
    i.tween->completedLoops_ = 0;
    if (auto* s = dynamic_cast<Sequence*>(i.tween.get())) s->OnRewind();
  }
}

void Sequence::OnKilled() {
  for (auto& i : items_) i.tween->MarkKilled();
}

// ---- Tweens --------------------------------------------------------------------------------

template <class T, class V>
std::shared_ptr<T> Tweens::Start(const V& from, const V& to, double duration, typename T::Setter setter) {
  CheckDuration(duration);
  auto t = std::shared_ptr<T>(new T());
  t->from_ = from;
  t->to_ = to;
  t->value_ = from;
  t->duration_ = duration;
  t->setter_ = std::move(setter);
  InstallHook();
  // Queued rather than made live, so a tween created by a callback does not play in the same
  // update.
  S().pending.push_back(t);
  return t;
}

std::shared_ptr<FloatTween> Tweens::To(double from, double to, double duration, FloatTween::Setter setter) {
  return Start<FloatTween>(from, to, duration, std::move(setter));
}

std::shared_ptr<VectorTween> Tweens::To(const Vector3& from, const Vector3& to, double duration,
                                        VectorTween::Setter setter) {
  return Start<VectorTween>(from, to, duration, std::move(setter));
}

std::shared_ptr<Sequence> Tweens::NewSequence() {
  auto s = std::shared_ptr<Sequence>(new Sequence());
  // Makes GotoPosition treat runs the sequence's way and SetLoops refuse Yoyo. An empty sequence
  // has length 0, so with auto-kill on and no delay its first update completes and kills it.
  s->isSequence_ = true;
  InstallHook();
  S().pending.push_back(s);
  return s;
}

namespace {
template <class F>
void ForEachTopLevel(F&& fn) {
  auto& s = S();
  // Copies: kill callbacks may create or kill tweens.
  auto all = s.live;
  all.insert(all.end(), s.pending.begin(), s.pending.end());
  // The state is tested just before each call, because an earlier call may have killed this tween.
  for (auto& t : all)
    if (t->IsActive() && !t->IsNested()) fn(*t);
}
}  // namespace

int Tweens::Kill(const std::string& id, bool complete) {
  int n = 0;
  ForEachTopLevel([&](Tween& t) {
    if (t.id() == id && t.Kill(complete)) ++n;
  });
  return n;
}

int Tweens::KillAll(bool complete) {
  int n = 0;
  ForEachTopLevel([&](Tween& t) {
    if (t.Kill(complete)) ++n;
  });
  return n;
}

bool Tweens::IsTweening(const std::string& id) {
  bool found = false;
  // A paused or completed tween does not count, though ActiveCount includes it while it is active.
  ForEachTopLevel([&](Tween& t) { found = found || (t.id() == id && t.IsPlaying()); });
  return found;
}

size_t Tweens::ActiveCount() {
  size_t n = 0;
  ForEachTopLevel([&](Tween&) { ++n; });
  return n;
}

void Tweens::Update(double scaledDelta, double unscaledDelta) {
  auto& s = S();
  // Tweens killed or placed in a sequence since their creation are dropped here; a sequence holds
  // its own reference.
  for (auto& t : s.pending)
    if (t->IsActive() && !t->IsNested()) s.live.push_back(std::move(t));
  s.pending.clear();
  const size_t n = s.live.size();
  for (size_t i = 0; i < n; ++i) {
    Tween* t = s.live[i].get();
    if (!t->active_ || t->nested_ || !t->playing_ || t->complete_) continue;
    const double dt = t->independent_ ? unscaledDelta : scaledDelta;
    // A negative or NaN delta counts as 0. The tween is still applied then, so its setter and
    // update callback run even when time stands still.
    t->GotoPosition(t->position_ + (dt > 0 ? dt : 0.0));
  }
  // Removal waits until the loop is over, so the indices stay valid. Completed tweens that were
  // not killed remain.
  std::erase_if(s.live, [](const std::shared_ptr<Tween>& t) { return !t->active_ || t->nested_; });
}

// hookInstalled stays set, so the next tween does not add a second hook.
void Tweens::ResetForTests() {
  auto& s = S();
  s.live.clear();
  s.pending.clear();
}

}  // namespace engine::tween
