#pragma once
// The video player. Nothing is decoded headless: a clip is its frame count and frame rate,
// and the player's frame advances with real time (unscaled delta time, as video plays on
// the wall clock) times its playback speed, once per frame after the Update pass, while the
// player is enabled on an active object.
//
//   Play    frame 0 at once, then advancing; a paused player resumes
//   Pause   freezes the frame
//   Stop    frame -1, time 0
// Reaching the clip's last frame raises loopPointReached once per pass through the clip;
// a looping player starts over, another one stops there (frame stays at the last frame,
// isPlaying false). A clip without frames (or with frame rate 0) reaches its loop point at
// the first step. Without a clip Play does nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/object/Component.h"
#include "engine/render/Camera.h"

namespace engine {

class VideoClip : public AssetObject {
 public:
  // A negative frame count or a negative/NaN frame rate counts as 0.
  VideoClip(std::string name, uint64_t frameCount, double frameRate);
  std::string typeName() const override { return "VideoClip"; }
  uint64_t frameCount() const { return frameCount_; }
  double frameRate() const { return frameRate_; }
  // Seconds (0 when the frame rate is 0).
  double length() const { return frameRate_ > 0.0 ? static_cast<double>(frameCount_) / frameRate_ : 0.0; }

 private:
  uint64_t frameCount_;
  double frameRate_;
};

enum class VideoRenderMode : int { CameraFarPlane = 0, CameraNearPlane = 1, RenderTexture = 2, MaterialOverride = 3,
                                   APIOnly = 4 };
enum class VideoAspectRatio : int { NoScaling = 0, FitVertically = 1, FitHorizontally = 2, FitInside = 3,
                                    FitOutside = 4, Stretch = 5 };
enum class VideoAudioOutputMode : int { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

class VideoPlayer : public Behaviour {
 public:
  using EventHandler = std::function<void(VideoPlayer&)>;
  std::string typeName() const override { return "VideoPlayer"; }

  std::shared_ptr<VideoClip> clip() const { return clip_; }
  // A new clip stops the player.
  void setClip(const std::shared_ptr<VideoClip>& c);
  bool playOnAwake = true;
  bool waitForFirstFrame = true;
  bool isLooping = false;
  bool skipOnDrop = true;
  // Negative or NaN counts as 0 (frozen).
  float playbackSpeed() const { return speed_; }
  void setPlaybackSpeed(float s);
  VideoRenderMode renderMode = VideoRenderMode::CameraFarPlane;
  VideoAspectRatio aspectRatio = VideoAspectRatio::FitHorizontally;
  VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
  Handle<Camera> targetCamera;

  void Play();
  void Pause();
  void Stop();
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isPrepared() const { return clip_ != nullptr; }
  // The current frame, -1 before Play and after Stop.
  int64_t frame() const { return frame_; }
  // Seeks to a frame (clamped to the clip); ignored before Play.
  void setFrame(int64_t f);
  double time() const { return time_; }
  uint64_t frameCount() const { return clip_ ? clip_->frameCount() : 0; }
  double frameRate() const { return clip_ ? clip_->frameRate() : 0.0; }

  // Handlers run in the order added; returns an id for RemoveLoopPointReached.
  int AddLoopPointReached(EventHandler h);
  void RemoveLoopPointReached(int id);
  void ClearLoopPointReached() { loopHandlers_.clear(); }

  void Tick();

 protected:
  void OnAttached() override;

 private:
  void RaiseLoopPoint();
  std::shared_ptr<VideoClip> clip_;
  float speed_ = 1.0f;
  bool playing_ = false;
  bool paused_ = false;
  bool started_ = false;
  int64_t frame_ = -1;
  double time_ = 0.0;
  int startFrame_ = -1;
  int nextHandler_ = 0;
  std::vector<std::pair<int, EventHandler>> loopHandlers_;
};

// Registers VideoPlayer with its fields and enumerations. Calling it again is harmless.
void RegisterVideoTypes();

}  // namespace engine
