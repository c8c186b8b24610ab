#pragma once
// The 2D skeletal animation surface: skeleton data (named animations with durations and
// events), an animation state with tracks, and the component that advances it with game
// time (scaled), once per frame after the Update pass, while it is enabled on an active
// object. Bones and meshes are not posed headless.
//
// Skeleton data text (our own JSON form):
//   {"name": "hero", "animations": {"idle": {"duration": 1.0,
//                                            "events": [{"name": "step", "time": 0.5}]}}}
// A missing or negative duration counts as 0.
//
// Animation state: SetAnimation replaces a track's entry (the old one gets End, the new one
// Start, at once); AddAnimation queues an entry that starts `delay` seconds after the current
// one started (delay <= 0: at the current one's end plus delay). Update advances every track:
// events whose time is passed fire Event, each pass over an animation's end fires Complete (a
// non-looping entry completes once and then holds its last pose). Listeners of the state and
// of the entry are both called (state first).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/object/Component.h"

namespace engine::skeleton {

struct EventData {
  std::string name;
  float time = 0.0f;
  int intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
};

struct Animation {
  std::string name;
  float duration = 0.0f;
  std::vector<EventData> events;  // by time
};

class SkeletonData : public AssetObject {
 public:
  using AssetObject::AssetObject;
  std::string typeName() const override { return "SkeletonData"; }
  // ArgumentException for text that is not the form above.
  static std::shared_ptr<SkeletonData> FromJson(const std::string& text);
  void AddAnimation(Animation a);
  // Null when missing.
  const Animation* FindAnimation(const std::string& name) const;
  const std::vector<Animation>& animations() const { return animations_; }

 private:
  std::vector<Animation> animations_;
};

class TrackEntry;
class AnimationState;

using TrackEntryDelegate = std::function<void(TrackEntry&)>;
using TrackEntryEventDelegate = std::function<void(TrackEntry&, const EventData&)>;

struct TrackEntryEvents {
  std::vector<TrackEntryDelegate> Start, End, Complete;
  std::vector<TrackEntryEventDelegate> Event;
};

class TrackEntry {
 public:
  const Animation& animation() const { return animation_; }
  int trackIndex() const { return track_; }
  bool loop = false;
  float timeScale = 1.0f;
  // Seconds since the entry started (after its delay).
  float trackTime() const { return trackTime_; }
  // Time within the animation: wraps when looping, holds at the end otherwise.
  float AnimationTime() const;
  float delay() const { return delay_; }
  bool IsComplete() const { return completed_; }
  TrackEntryEvents events;

 private:
  friend class AnimationState;
  TrackEntry(Animation a, int track, bool loop_, float delay) : loop(loop_), animation_(std::move(a)), track_(track), delay_(delay) {}
  Animation animation_;
  int track_;
  float delay_;
  float trackTime_ = 0.0f;
  bool completed_ = false;
  bool ended_ = false;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}
  // ArgumentException for an animation that is not in the data, ArgumentOutOfRangeException
  // for a negative track.
  TrackEntry* SetAnimation(int trackIndex, const std::string& animationName, bool loop);
  TrackEntry* AddAnimation(int trackIndex, const std::string& animationName, bool loop, float delay);
  // Null for a track without an entry (or out of range).
  TrackEntry* GetCurrent(int trackIndex) const;
  void ClearTrack(int trackIndex);
  void ClearTracks();
  // Negative or NaN delta: nothing.
  void Update(float delta);
  float timeScale = 1.0f;
  TrackEntryEvents events;
  const std::shared_ptr<const SkeletonData>& data() const { return data_; }

 private:
  struct Track {
    std::unique_ptr<TrackEntry> current;
    std::vector<std::unique_ptr<TrackEntry>> queue;
  };
  Animation Find(const std::string& name) const;
  Track& TrackAt(int index);
  void Start(TrackEntry& e);
  void End(TrackEntry& e);
  void Complete(TrackEntry& e);
  void Fire(TrackEntry& e, const EventData& ev);
  void Advance(size_t track, float delta);
  void Retire(std::unique_ptr<TrackEntry> e);
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Track> tracks_;
  // Entries replaced during an update stay alive until it ends (a listener may hold one).
  std::vector<std::unique_ptr<TrackEntry>> retired_;
  int updating_ = 0;
};

// The component: its data, the initial animation and the state.
class SkeletonAnimation : public Behaviour {
 public:
  std::string typeName() const override { return "SkeletonAnimation"; }
  std::shared_ptr<SkeletonData> skeletonData() const { return data_; }
  // A new data makes a new state and starts AnimationName on track 0 when it is set.
  void setSkeletonData(const std::shared_ptr<SkeletonData>& d);
  // Null without data.
  AnimationState* state() const { return state_.get(); }
  std::string AnimationName;
  bool loop = false;
  float timeScale = 1.0f;
  void Tick();

 protected:
  void OnAttached() override;

 private:
  std::shared_ptr<SkeletonData> data_;
  std::unique_ptr<AnimationState> state_;
};

// Registers SkeletonAnimation with its fields. Calling it again is harmless.
void RegisterSkeletonTypes();

}  // namespace engine::skeleton
