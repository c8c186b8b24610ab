/*
 * Loads named animations from JSON and plays them on numbered tracks, reporting progress to
 * listeners. The component's Tick passes scaled game time to AnimationState::Update, which runs
 * Advance on the tracks in index order; Advance moves the entry's time, fires events and
 * completions, then may start a queued entry. Listeners run in the middle of this and may change
 * tracks themselves. Two things make that workable: updating_ counts the nested calls during which
 * replaced entries are parked in retired_ instead of destroyed, and Advance checks after a
 * callback that its entry is still the current one.
 */
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::skeleton {

namespace {
// NaN needs its own test, because v < 0 is false for it. Positive infinity passes through.
float NonNegative(float v) { return (std::isnan(v) || v < 0.0f) ? 0.0f : v; }

// Calls the listeners in the order they were added. Changes they make to the list take effect from
// the next call. An empty function is skipped, and a std::exception from one listener is logged so
// that the rest still run.
template <class F, class... A>
void CallAll(const std::vector<F>& list, A&... args) {
  auto copy = list;  // a listener may add or remove listeners
  for (auto& f : copy) {
    if (!f) continue;
    try {
      f(args...);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}
}  // namespace

// ---------------------------------------------------------------- data

std::shared_ptr<SkeletonData> SkeletonData::FromJson(const std::string& text) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line turns into an ArgumentException.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) errors::Argument("Skeleton data is not a JSON object");
  auto data = std::make_shared<SkeletonData>(j.value("name", std::string()));
  auto anims = j.find("animations");
  if (anims == j.end()) return data;
  if (!anims->is_object()) errors::Argument("Skeleton data: \"animations\" is not an object");
  for (auto it = anims->begin(); it != anims->end(); ++it) {
    if (!it->is_object()) errors::Argument("Skeleton data: animation '" + it.key() + "' is not an object");
    Animation a;
    a.name = it.key();
    auto d = it->find("duration");
    a.duration = (d != it->end() && d->is_number()) ? NonNegative(d->get<float>()) : 0.0f;
    // Events are read leniently: a value that is not an array, or an element that is not an
    // object, is skipped. An animation that is not an object raises instead.
    if (auto ev = it->find("events"); ev != it->end() && ev->is_array()) {
      for (auto& e : *ev) {
        if (!e.is_object()) continue;
        EventData ed;
        ed.name = e.value("name", std::string());
        ed.time = NonNegative(e.value("time", 0.0f));
        ed.intValue = e.value("int", 0);
        ed.floatValue = e.value("float", 0.0f);
        ed.stringValue = e.value("string", std::string());
        a.events.push_back(std::move(ed));
      }
    }
    data->AddAnimation(std::move(a));
  }
  return data;
}

// Keeps two rules that playback relies on: events are sorted by time, with ties in their given
// order, and names are unique. A second animation of the same name replaces the first in its old
// position. Event times must not be NaN, which would break the sort's ordering.
void SkeletonData::AddAnimation(Animation a) {
  a.duration = NonNegative(a.duration);
  std::stable_sort(a.events.begin(), a.events.end(), [](const EventData& x, const EventData& y) { return x.time < y.time; });
  for (auto& existing : animations_) {
    if (existing.name == a.name) {
      existing = std::move(a);
      return;
    }
  }
  animations_.push_back(std::move(a));
}

// The pointer refers into animations_, so a later AddAnimation may move or overwrite what it
// points to.
const Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (auto& a : animations_)
    if (a.name == name) return &a;
  return nullptr;
}

// ---------------------------------------------------------------- state

float TrackEntry::AnimationTime() const {
  const float d = animation_.duration;
  // Also keeps fmod from dividing by zero, which would give NaN.
  if (d <= 0.0f) return 0.0f;
  // With a duration of 1.0, a track time of 1.75 gives 0.75, and exactly 1.0 gives 0.
  if (loop) return std::fmod(trackTime_, d);
  return std::min(trackTime_, d);
}

// Returns a copy, so a playing entry does not depend on the data's vector staying unchanged.
Animation AnimationState::Find(const std::string& name) const {
  const Animation* a = data_ ? data_->FindAnimation(name) : nullptr;
  if (!a) errors::Argument("Animation not found: " + name);
  return *a;
}

// Creates the track and any gap below it on demand. The returned reference holds only until
// tracks_ grows again; the entries themselves are on the heap and do not move.
AnimationState::Track& AnimationState::TrackAt(int index) {
  if (index < 0) errors::ArgumentOutOfRange("trackIndex");
  if (static_cast<size_t>(index) >= tracks_.size()) tracks_.resize(static_cast<size_t>(index) + 1);
  return tracks_[static_cast<size_t>(index)];
}

// Takes ownership of a replaced entry. With no update or callback under way it is destroyed here;
// otherwise it waits in retired_.
void AnimationState::Retire(std::unique_ptr<TrackEntry> e) {
  if (!e) return;
  retired_.push_back(std::move(e));
  if (updating_ == 0) retired_.clear();
}

// In this and the next three methods, a state listener may replace the entry before the entry's
// own listeners run. The callers keep updating_ above zero, so the reference stays valid.
void AnimationState::Start(TrackEntry& e) {
  CallAll(events.Start, e);
  CallAll(e.events.Start, e);
}
void AnimationState::End(TrackEntry& e) {
  // An entry gets End at most once, however it is removed.
  if (e.ended_) return;
  e.ended_ = true;
  CallAll(events.End, e);
  CallAll(e.events.End, e);
}
void AnimationState::Complete(TrackEntry& e) {
  // Set before the listeners run, so IsComplete() is already true for them.
  e.completed_ = true;
  CallAll(events.Complete, e);
  CallAll(e.events.Complete, e);
}
void AnimationState::Fire(TrackEntry& e, const EventData& ev) {
  CallAll(events.Event, e, ev);
  CallAll(e.events.Event, e, ev);
}

TrackEntry* AnimationState::SetAnimation(int trackIndex, const std::string& animationName, bool loop) {
  // Both lookups can raise, so they come before any change to what the track is playing.
  Animation a = Find(animationName);
  Track& t = TrackAt(trackIndex);
  std::unique_ptr<TrackEntry> old = std::move(t.current);
  // Queued entries that have not started are dropped without an End event.
  for (auto& q : t.queue) Retire(std::move(q));
  t.queue.clear();
  // The new entry is installed before End is sent, so an End listener that asks for the current
  // entry gets the new one. The reference t is not used once listeners run, since they may add a
  // track and reallocate tracks_.
  t.current.reset(new TrackEntry(std::move(a), trackIndex, loop, 0.0f));
  TrackEntry* entry = t.current.get();
  ++updating_;  // keep `old` valid through its End listeners
  if (old) End(*old);
  Start(*entry);
  --updating_;
  Retire(std::move(old));
  return entry;
}

TrackEntry* AnimationState::AddAnimation(int trackIndex, const std::string& animationName, bool loop, float delay) {
  Animation a = Find(animationName);
  Track& t = TrackAt(trackIndex);
  // On an idle track there is nothing to wait for, so the animation starts at once and the delay
  // is ignored.
  if (!t.current) {
    TrackEntry* e = SetAnimation(trackIndex, animationName, loop);
    return e;
  }
  if (std::isnan(delay)) delay = 0.0f;
  t.queue.emplace_back(new TrackEntry(std::move(a), trackIndex, loop, delay));
  return t.queue.back().get();
}

TrackEntry* AnimationState::GetCurrent(int trackIndex) const {
  if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<size_t>(trackIndex)].current.get();
}

void AnimationState::ClearTrack(int trackIndex) {
  if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= tracks_.size()) return;
  Track& t = tracks_[static_cast<size_t>(trackIndex)];
  std::unique_ptr<TrackEntry> old = std::move(t.current);
  for (auto& q : t.queue) Retire(std::move(q));
  t.queue.clear();
  ++updating_;
  if (old) End(*old);
  --updating_;
  Retire(std::move(old));
}

// The size is read again on each pass, because an End listener may add tracks.
void AnimationState::ClearTracks() {
  for (size_t i = 0; i < tracks_.size(); ++i) ClearTrack(static_cast<int>(i));
}

void AnimationState::Update(float delta) {
  if (std::isnan(delta) || delta < 0.0f) return;
  ++updating_;
  // Indexes are used instead of iterators because listeners can grow tracks_. A track added at a
  // higher index during the loop is advanced in the same update.
  for (size_t i = 0; i < tracks_.size(); ++i) Advance(i, delta * NonNegative(timeScale));
  --updating_;
  // A listener may call Update again, so only the outermost call frees the parked entries.
  if (updating_ == 0) retired_.clear();
}

void AnimationState::Advance(size_t ti, float delta) {
  TrackEntry* e = tracks_[ti].current.get();
  if (!e) return;
  // Looks the track up afresh, as tracks_ may have been reallocated. Comparing addresses is
  // reliable because a replaced entry is parked, not freed, so a new entry cannot take its address
  // during the update.
  auto still = [&] { return tracks_[ti].current.get() == e; };
  const float prev = e->trackTime_;
  const float cur = prev + delta * NonNegative(e->timeScale);
  e->trackTime_ = cur;
  const float d = e->animation_.duration;
  // Without a length there are no passes to count: a non-looping entry completes once, a looping
  // one on every update, and events are not fired.
  if (d <= 0.0f) {
    if (!e->completed_ || e->loop) Complete(*e);
  } else if (!e->loop) {
    if (!e->completed_) {
      const bool reachesEnd = cur >= d;
      for (const EventData& ev : e->animation_.events) {
        if (ev.time < prev || ev.time > d) continue;
        // Events fire from prev up to but not including cur, so one lying on a frame boundary is
        // not fired twice. The final step includes the end. For a 0.5 s animation in steps of
        // 0.25, an event at 0.25 waits for the second step, where one at 0.5 fires too.
        if (reachesEnd ? ev.time > d : ev.time >= cur) continue;
        Fire(*e, ev);
        if (!still()) return;
      }
      if (reachesEnd) Complete(*e);
    }
  } else {
    const int firstCycle = static_cast<int>(std::floor(prev / d));
    // Limits one update to 64 completed passes, so a tiny duration or a huge delta cannot stall
    // the frame. The track time has already moved to cur, so passes beyond the limit are skipped,
    // not made up later.
    const int lastCycle = std::min(static_cast<int>(std::floor(cur / d)), firstCycle + 64);
    for (int k = firstCycle; k <= lastCycle; ++k) {
      // Converts the step into the local time of pass k. With duration 1, going from 0.75 to 1.75
      // covers 0.75 to 1 in pass 0, then Complete, then 0 to 0.75 in pass 1.
      const float from = std::max(prev - static_cast<float>(k) * d, 0.0f);
      const float to = std::min(cur - static_cast<float>(k) * d, d);
      for (const EventData& ev : e->animation_.events) {
        if (ev.time >= from && ev.time < to) {
          Fire(*e, ev);
          if (!still()) return;
        }
      }
      if (k < lastCycle) {
        Complete(*e);
        if (!still()) return;
      }
    }
  }
  if (!still()) return;
  // A queued entry starts once its delay has passed.
  Track& t = tracks_[ti];
  if (t.queue.empty()) return;
  TrackEntry& next = *t.queue.front();
  // A positive delay counts from the start of the current entry, otherwise from its end: with
  // duration 0.5, a delay of 0 starts the next at 0.5 and -0.2 starts it at 0.3. The comparison
  // uses track time, so the current entry's timeScale affects the wait.
  const float startAt = next.delay_ > 0.0f ? next.delay_ : std::max(d + next.delay_, 0.0f);
  if (e->trackTime_ < startAt) return;
  std::unique_ptr<TrackEntry> old = std::move(t.current);
  // The swap precedes End, as in SetAnimation. The new entry begins at time 0; any overshoot past
  // startAt is not carried over.
  t.current = std::move(t.queue.front());
  t.queue.erase(t.queue.begin());
  TrackEntry* started = t.current.get();
  End(*old);
  Retire(std::move(old));
  Start(*started);
}

// ---------------------------------------------------------------- component

void SkeletonAnimation::OnAttached() {
  TickList<SkeletonAnimation>::Add(std::static_pointer_cast<SkeletonAnimation>(shared_from_this()));
}

void SkeletonAnimation::setSkeletonData(const std::shared_ptr<SkeletonData>& d) {
  CheckAlive();
  data_ = d;
  // Drops the old state without End events, along with its listeners, and pointers earlier
  // returned by state() become invalid.
  state_.reset();
  if (!d) return;
  state_ = std::make_unique<AnimationState>(d);
  // The name is tested first because SetAnimation raises for an unknown one. AnimationName and
  // loop are read here alone, so they must be set before the data.
  if (!AnimationName.empty() && d->FindAnimation(AnimationName)) state_->SetAnimation(0, AnimationName, loop);
}

void SkeletonAnimation::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled() || !state_) return;
  // The time scales multiply: deltaTime already includes the game's, this adds the component's,
  // and the state and entry apply their own further down.
  state_->Update(Time::deltaTime() * NonNegative(timeScale));
}

void RegisterSkeletonTypes() {
  auto& r = TypeRegistry::Instance();
  // The data is a property, not a field, so that assigning it goes through setSkeletonData and
  // rebuilds the state.
  r.Register<SkeletonAnimation>("SkeletonAnimation", "Behaviour")
      .Field("AnimationName", &SkeletonAnimation::AnimationName)
      .Field("loop", &SkeletonAnimation::loop)
      .Field("timeScale", &SkeletonAnimation::timeScale)
      .Property<Handle<SkeletonData>>("skeletonData",
                                      [](const SkeletonAnimation& s) { return Handle<SkeletonData>(s.skeletonData()); },
                                      [](SkeletonAnimation& s, Handle<SkeletonData> d) { s.setSkeletonData(d.lock()); });
}

}  // namespace engine::skeleton
