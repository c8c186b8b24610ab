#pragma once
// The story timeline player: holds one timeline at a time, loaded by name as a template whose
// root carries a PlayableDirector (optionally behind the scene-change mask), runs it to a
// target time, pauses there and calls back, resumes to a later target, skips ahead, and at the
// end (or when told) stops, destroys and releases it. Its object "TimelinePlayer" lives across
// scene loads; timelines are its children.
//
// Every Play and Hide takes a new request number; a load that calls back after a later Play or
// a Hide binds nothing (a dropped masked request still lifts the mask when no later masked Play
// has started). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/value/Value.h"
#include "engine/object/Component.h"
#include "engine/render/timeline/PlayableDirector.h"

class TimelinePlayer : public engine::MonoBehaviour {
 public:
  using CallBack = std::function<void(float targetTime)>;
  using LoadFinishCallBack = std::function<void()>;
  // Queues the resources (id → load type) and calls `done` once they are loaded.
  using Loader = std::function<void(const std::map<std::string, std::string>& resList, std::function<void()> done)>;

  static constexpr const char* kStoryTimeline = "story_timeline";
  static constexpr const char* kBeautyTimeline = "beauty_timeline";

  std::string typeName() const override { return "TimelinePlayer"; }

  // The player: one found in the loaded scenes, else a new object "TimelinePlayer" kept across
  // scene loads.
  static std::shared_ptr<TimelinePlayer> Instance();
  static void ResetForTests();
  // The loader used for timelines not loaded yet (default: the load queue). Empty restores it.
  static void SetLoaderForTests(Loader loader);

  // Director of the bound timeline; null while nothing is bound.
  engine::Handle<engine::PlayableDirector> _playableDirector;
  int32_t frameRate = 30;

  void Play(const std::string& name, CallBack callBack, float seconds, bool pauseIsHide,
            LoadFinishCallBack loadFinishCallBack, bool isChangeSceneView);
  void Resume(float seconds, CallBack callBack, bool pauseIsHide);
  void SkipToTime(float seconds);
  void PlayToSeconds(float seconds) { _targetTime = seconds; }
  void Hide(bool isEnd);

  float targetTime() const { return _targetTime; }
  const std::string& resouresKey() const { return _resouresKey; }

  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::PlayableDirector> Director() const;
  bool Current(uint32_t request) const { return request == request_; }
  void Load(const std::map<std::string, std::string>& resList, std::function<void()> done);
  void MaskedLoad(uint32_t request);
  // Plain binding; false when nothing could be instantiated.
  bool Bind(uint32_t request);
  void BindBehindMask(uint32_t request);
  // A masked request that will bind nothing: lifts the mask unless a later masked Play owns it.
  void DropMasked(uint32_t request);
  void LiftMask();
  void SetVirtualCameras(bool enabled);
  void SetScenesActive(bool active);
  void ReleaseKey();

  CallBack _callBack;
  float _targetTime = 0;
  bool _pauseIsHide = false;
  std::string _resouresKey;
  uint32_t request_ = 0;
  uint32_t maskRequest_ = 0;  // the request of the last masked Play (0: none)
  Callback hideChangeSceneView_;  // the end-of-mask action, made once
};

// Registers the player, the timeline clips and dialog views, the subtitles and the video
// player with their serialised fields.
void RegisterStoryTimelineTypes();
