#pragma once
// The full-screen video player: plays a preloaded video clip on its own camera (black, layer
// "Timeline", depth 100) and calls back with -1 when the clip ends or reaches endFrame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/render/Camera.h"
#include "engine/video/VideoPlayer.h"

class VideoPlayerCtr : public engine::MonoBehaviour {
 public:
  using CallBack = std::function<void(int32_t)>;
  std::string typeName() const override { return "VideoPlayerCtr"; }

  // One found in the loaded scenes, else a new object "VideoPlayer" kept across scene loads.
  static std::shared_ptr<VideoPlayerCtr> Instance();
  static void ResetForTests();

  static inline engine::Handle<engine::VideoPlayer> _videoPlayer;
  static inline engine::Handle<engine::Camera> _videoCamera;
  CallBack _callBack;
  bool _isCompelet = true;
  int64_t endFrame = 300;
  std::string _resouresKey;

  // Plays the loaded clip `name`; nothing (and no callback) when it is not loaded.
  void Play(const std::string& name, CallBack callBack);

  void Start() override;
  void Update() override;

 private:
  void EndStep();
  void SetCameraActive(bool active);
};
