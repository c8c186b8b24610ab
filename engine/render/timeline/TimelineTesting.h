#pragma once
// Timelines authored in code for tests: clip assets and a track whose behaviours write every
// callback they get into one shared log ("<name>:<callback>"), with optional hooks that run
// inside the callbacks (to set the director's time, stop it, ...).
//
//   auto log = std::make_shared<engine::testing::TimelineLog>();
//   auto tl = std::make_shared<engine::TimelineAsset>("tl");
//   auto track = tl->CreateTrack<engine::testing::RecordingTrack>("t", log);
//   track->CreateClip(std::make_shared<engine::testing::RecordingClip>("a", log), 0.0, 1.0);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/timeline/PlayableDirector.h"

namespace engine::testing {

struct TimelineLog {
  std::vector<std::string> lines;
  void Add(const std::string& s) { lines.push_back(s); }
  // The lines since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
};

class RecordingBehaviour : public PlayableBehaviour {
 public:
  using Hook = std::function<void(const Playable&, const FrameData&, const std::shared_ptr<Object>&)>;
  RecordingBehaviour(std::string name, std::shared_ptr<TimelineLog> log) : name_(std::move(name)), log_(std::move(log)) {}
  void OnGraphStart(const Playable&) override { log_->Add(name_ + ":GraphStart"); }
  void OnGraphStop(const Playable&) override { log_->Add(name_ + ":GraphStop"); }
  void OnBehaviourPlay(const Playable&, const FrameData&) override { log_->Add(name_ + ":Play"); }
  void OnBehaviourPause(const Playable&, const FrameData&) override { log_->Add(name_ + ":Pause"); }
  void PrepareFrame(const Playable&, const FrameData&) override { log_->Add(name_ + ":Prepare"); }
  void ProcessFrame(const Playable& p, const FrameData& fd, const std::shared_ptr<Object>& binding) override {
    log_->Add(name_ + ":Process");
    lastDelta = fd.deltaTime;
    lastBinding = binding;
    if (onProcess) onProcess(p, fd, binding);
  }
  float lastDelta = -1.0f;
  std::shared_ptr<Object> lastBinding;
  Hook onProcess;

 private:
  std::string name_;
  std::shared_ptr<TimelineLog> log_;
};

// Creates a RecordingBehaviour named after the clip; `created` keeps every behaviour made.
class RecordingClip : public PlayableAsset {
 public:
  RecordingClip(std::string name, std::shared_ptr<TimelineLog> log) : PlayableAsset(name), log_(std::move(log)) {}
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, const std::shared_ptr<GameObject>&) override {
    auto b = std::make_shared<RecordingBehaviour>(name(), log_);
    b->onProcess = onProcess;
    created.push_back(b);
    return b;
  }
  RecordingBehaviour::Hook onProcess;
  std::vector<std::shared_ptr<RecordingBehaviour>> created;

 private:
  std::shared_ptr<TimelineLog> log_;
};

// A track whose mixer records as "<track name>.mixer".
class RecordingTrack : public TrackAsset {
 public:
  explicit RecordingTrack(std::shared_ptr<TimelineLog> log) : log_(std::move(log)) {}
  std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph&, const std::shared_ptr<GameObject>&, int) override {
    return std::make_shared<RecordingBehaviour>(name() + ".mixer", log_);
  }

 private:
  std::shared_ptr<TimelineLog> log_;
};

}  // namespace engine::testing
