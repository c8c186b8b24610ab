#pragma once
// Timeline assets: tracks holding clips, each clip with a playable asset that creates the
// clip's behaviour when the director builds its graph. Authored in code as well as loaded:
//
//   auto timeline = std::make_shared<TimelineAsset>("story");
//   auto track = timeline->CreateTrack<MyTrack>("moves");
//   auto& clip = track->CreateClip(std::make_shared<MyClipAsset>(), 1.0, 2.0);  // start, duration
//   director->setPlayableAsset(timeline);
//   director->SetGenericBinding(track, someGameObject);
#include <memory>
#include <string>
#include <deque>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/object/GameObject.h"
#include "engine/render/timeline/Playable.h"

namespace engine {

// Something a clip (or a whole timeline) plays. CreatePlayable makes the clip's behaviour,
// copying the asset's fields into it and resolving exposed references through
// graph.GetResolver(); null gives a clip without a behaviour.
class PlayableAsset : public AssetObject {
 public:
  using AssetObject::AssetObject;
  std::string typeName() const override { return "PlayableAsset"; }
  virtual std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph& graph,
                                                            const std::shared_ptr<GameObject>& owner) = 0;
  // The natural length in seconds (0 when it has none).
  virtual double duration() const { return 0.0; }
};

class TrackAsset;

class TimelineClip {
 public:
  double start = 0.0;
  double duration = 0.0;
  std::string displayName;
  std::shared_ptr<PlayableAsset> asset;
  double end() const { return start + duration; }
  // The playhead is inside the clip: start <= t < end.
  bool Contains(double t) const { return t >= start && t < end(); }
  TrackAsset* parentTrack() const { return track_; }

 private:
  friend class TrackAsset;
  TrackAsset* track_ = nullptr;
};

class TrackAsset : public PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "TrackAsset"; }
  // A negative start or duration counts as 0. The clip is named after its asset unless
  // renamed. Clips stay in creation order.
  TimelineClip& CreateClip(std::shared_ptr<PlayableAsset> asset, double start, double duration);
  std::deque<TimelineClip>& clips() { return clips_; }
  const std::deque<TimelineClip>& GetClips() const { return clips_; }
  bool muted = false;
  // The mixer behaviour of the track, whose inputs are its clips in clip order; null gives
  // a plain mixer. Called when the graph is built, before the clips create their behaviours.
  virtual std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph& graph,
                                                              const std::shared_ptr<GameObject>& owner,
                                                              int inputCount);
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, const std::shared_ptr<GameObject>&) override {
    return nullptr;
  }
  double duration() const override;

 private:
  std::deque<TimelineClip> clips_;  // references stay valid as clips are added
};

// One output of a timeline: a track by its name (the director binds objects to sourceObject).
struct PlayableBinding {
  std::string streamName;
  std::shared_ptr<TrackAsset> sourceObject;
};

class TimelineAsset : public PlayableAsset {
 public:
  enum class DurationMode : int { BasedOnClips = 0, FixedLength = 1 };
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "TimelineAsset"; }

  template <class T, class... A>
  std::shared_ptr<T> CreateTrack(const std::string& name, A&&... args) {
    auto t = std::make_shared<T>(std::forward<A>(args)...);
    t->setName(name);
    tracks_.push_back(t);
    return t;
  }
  // Appends a track made elsewhere (the timeline file reader); null is ignored.
  void AddTrack(std::shared_ptr<TrackAsset> track) {
    if (track) tracks_.push_back(std::move(track));
  }
  const std::vector<std::shared_ptr<TrackAsset>>& GetOutputTracks() const { return tracks_; }
  int outputTrackCount() const { return static_cast<int>(tracks_.size()); }
  // The outputs in track order (names may repeat).
  std::vector<PlayableBinding> outputs() const {
    std::vector<PlayableBinding> out;
    for (auto& t : tracks_) out.push_back({t->name(), t});
    return out;
  }

  DurationMode durationMode = DurationMode::BasedOnClips;
  // Used in FixedLength mode (negative counts as 0).
  double fixedDuration = 0.0;
  // The end of the last clip (BasedOnClips) or the fixed length.
  double duration() const override;
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, const std::shared_ptr<GameObject>&) override {
    return nullptr;
  }

 private:
  std::vector<std::shared_ptr<TrackAsset>> tracks_;
};

}  // namespace engine
