/*
 * Plays a clip by turning elapsed time into a frame number and reporting when the last frame is
 * reached. Once attached, a player sits on a tick list; Tick adds to time_ and derives frame_ from
 * it, while the public controls change the state that the next Tick works from. playing_ and
 * paused_ are kept apart so that Play can tell a resume from a fresh start. The registration at
 * the end exposes the player by name and adds the decoder that builds clips from bundle JSON.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

// NaN needs its own test because it compares false with everything, so "< 0.0" alone would let it
// through.
VideoClip::VideoClip(std::string name, uint64_t frameCount, double frameRate)
    : AssetObject(std::move(name)),
      frameCount_(frameCount),
      frameRate_((std::isnan(frameRate) || frameRate < 0.0) ? 0.0 : frameRate) {}

void VideoPlayer::OnAttached() {
  // Done here and not in a constructor because shared_from_this needs a shared_ptr that already
  // owns the object.
  TickList<VideoPlayer>::Add(std::static_pointer_cast<VideoPlayer>(shared_from_this()));
}

void VideoPlayer::setClip(const std::shared_ptr<VideoClip>& c) {
  CheckAlive();
  // Setting the same clip again leaves playback running; Stop below would reset it to frame -1.
  if (c == clip_) return;
  Stop();
  clip_ = c;
}

void VideoPlayer::setPlaybackSpeed(float s) { speed_ = (std::isnan(s) || s < 0.0f) ? 0.0f : s; }

void VideoPlayer::Play() {
  CheckAlive();
  // Set even without a clip, so an explicit Play uses up the automatic start in Tick.
  started_ = true;
  if (!clip_) return;
  if (playing_ && paused_) {
    paused_ = false;
    return;
  }
  if (playing_) return;
  playing_ = true;
  paused_ = false;
  time_ = 0.0;
  frame_ = 0;
  // Remembered so that a Tick within this same engine frame does not move past frame 0.
  startFrame_ = Time::frameCount();
}

void VideoPlayer::Pause() {
  CheckAlive();
  if (playing_) paused_ = true;
}

void VideoPlayer::Stop() {
  CheckAlive();
  playing_ = false;
  paused_ = false;
  time_ = 0.0;
  frame_ = -1;
}

void VideoPlayer::setFrame(int64_t f) {
  CheckAlive();
  if (!clip_ || frame_ < 0) return;
  // A clip without frames gives last = 0, which keeps the clamp range valid.
  const int64_t last = clip_->frameCount() > 0 ? static_cast<int64_t>(clip_->frameCount()) - 1 : 0;
  frame_ = std::clamp<int64_t>(f, 0, last);
  // Time follows the frame, or the next Tick would jump back: frame 5 at 10 frames per second sets
  // 0.5 s.
  time_ = clip_->frameRate() > 0.0 ? static_cast<double>(frame_) / clip_->frameRate() : 0.0;
}

int VideoPlayer::AddLoopPointReached(EventHandler h) {
  loopHandlers_.emplace_back(++nextHandler_, std::move(h));
  return nextHandler_;
}

void VideoPlayer::RemoveLoopPointReached(int id) {
  std::erase_if(loopHandlers_, [id](const auto& e) { return e.first == id; });
}

void VideoPlayer::RaiseLoopPoint() {
  // Working on the copy also means that a handler removed by an earlier one still runs in this
  // round.
  auto handlers = loopHandlers_;  // a handler may add or remove handlers
  // Holds the player alive even if a handler drops the last outside reference to it.
  auto self = std::static_pointer_cast<VideoPlayer>(shared_from_this());
  for (auto& [id, h] : handlers) {
    if (!h) continue;
    // Caught per handler, so a std::exception from one does not keep the later ones from running.
    try {
      h(*self);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}

void VideoPlayer::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled()) return;
  if (!started_) {
    started_ = true;
    // The first active Tick only decides about the automatic start and returns, so time begins to
    // count on a later one.
    if (playOnAwake && clip_) Play();
    return;
  }
  if (!playing_ || paused_ || startFrame_ == Time::frameCount() || !clip_) return;
  const double rate = clip_->frameRate();
  const int64_t count = static_cast<int64_t>(clip_->frameCount());
  time_ += static_cast<double>(Time::unscaledDeltaTime()) * speed_;
  // Must come before the arithmetic below: a clip of zero length would make fmod return NaN.
  if (rate <= 0.0 || count <= 0) {
    frame_ = 0;
    time_ = 0.0;
    if (!isLooping) playing_ = false;
    RaiseLoopPoint();
    return;
  }
  const int64_t f = static_cast<int64_t>(std::floor(time_ * rate));
  // With 10 frames at 20 per second the last frame, 9, is reached at 0.45 s, not at the full
  // length of 0.5 s.
  if (f < count - 1) {
    frame_ = f;
    return;
  }
  // The last frame is reached: the loop point.
  if (isLooping) {
    // Keeps the overshoot: at length 1.0 s and 10 frames per second, a time of 1.2 s becomes 0.2
    // s, frame 2.
    time_ = std::fmod(time_, clip_->length());
    frame_ = static_cast<int64_t>(std::floor(time_ * rate));
  } else {
    frame_ = count - 1;
    time_ = static_cast<double>(frame_) / rate;
    playing_ = false;
  }
  // Raised after the state is final, so a handler may call Play to restart a player that has just
  // ended.
  RaiseLoopPoint();
}

void RegisterVideoTypes() {
  // Values with rules go through their setters as properties, and a null setter makes isPlaying
  // read-only. The numbers of the enum entries must match the enum classes in the header.
  auto& r = TypeRegistry::Instance();
  r.Register<VideoPlayer>("VideoPlayer", "Behaviour")
      .Field("playOnAwake", &VideoPlayer::playOnAwake)
      .Field("waitForFirstFrame", &VideoPlayer::waitForFirstFrame)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("skipOnDrop", &VideoPlayer::skipOnDrop)
      .EnumField("renderMode", "VideoRenderMode", &VideoPlayer::renderMode)
      .EnumField("aspectRatio", "VideoAspectRatio", &VideoPlayer::aspectRatio)
      .EnumField("audioOutputMode", "VideoAudioOutputMode", &VideoPlayer::audioOutputMode)
      .Field("targetCamera", &VideoPlayer::targetCamera)
      .Property<float>("playbackSpeed", [](const VideoPlayer& v) { return v.playbackSpeed(); },
                       [](VideoPlayer& v, float s) { v.setPlaybackSpeed(s); })
      .Property<Handle<VideoClip>>("clip", [](const VideoPlayer& v) { return Handle<VideoClip>(v.clip()); },
                                   [](VideoPlayer& v, Handle<VideoClip> c) { v.setClip(c.lock()); })
      .Property<int64_t>("frame", [](const VideoPlayer& v) { return v.frame(); },
                         [](VideoPlayer& v, int64_t f) { v.setFrame(f); })
      .Property<bool>("isPlaying", [](const VideoPlayer& v) { return v.isPlaying(); }, nullptr)
      .Method("Play", &VideoPlayer::Play)
      .Method("Pause", &VideoPlayer::Pause)
      .Method("Stop", &VideoPlayer::Stop);
  r.RegisterEnum("VideoRenderMode")
      .Entry("CameraFarPlane", 0).Entry("CameraNearPlane", 1).Entry("RenderTexture", 2).Entry("MaterialOverride", 3)
      .Entry("APIOnly", 4);
  r.RegisterEnum("VideoAspectRatio")
      .Entry("NoScaling", 0).Entry("FitVertically", 1).Entry("FitHorizontally", 2).Entry("FitInside", 3)
      .Entry("FitOutside", 4).Entry("Stretch", 5);
  r.RegisterEnum("VideoAudioOutputMode").Entry("None", 0).Entry("AudioSource", 1).Entry("Direct", 2).Entry("APIOnly", 3);
  // A video clip entry of a bundle: {"frameCount": integer >= 0, "frameRate": number > 0}.
  RegisterAssetDecoder(bundle::AssetKind::VideoClip,
                       [](const std::string& name, const nlohmann::ordered_json& j, const TextureResolver&,
                          std::string* error) -> std::shared_ptr<AssetObject> {
                         // A missing key becomes a null JSON value, which then fails the type test
                         // like a wrong type.
                         const auto& count = j.contains("frameCount") ? j["frameCount"] : nlohmann::ordered_json();
                         const auto& rate = j.contains("frameRate") ? j["frameRate"] : nlohmann::ordered_json();
                         // A count above the int64 range turns negative in this conversion and is
                         // refused too, so the signed cast in Tick keeps its value.
                         if (!count.is_number_integer() || count.get<int64_t>() < 0)
                           return *error = "video clip '" + name + "': \"frameCount\" must be an integer >= 0", nullptr;
                         if (!rate.is_number() || !(rate.get<double>() > 0) || !std::isfinite(rate.get<double>()))
                           return *error = "video clip '" + name + "': \"frameRate\" must be a number > 0", nullptr;
                         return std::make_shared<VideoClip>(name, count.get<uint64_t>(), rate.get<double>());
                       });
}

}  // namespace engine
