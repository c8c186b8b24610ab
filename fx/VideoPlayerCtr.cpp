/*
 * Plays one clip at a time on its own player and camera and turns the end of the clip into a
 * callback. Instance finds or builds the object, Start hooks the player's end event, and Play
 * releases the previous clip, sets the new one and shows the camera. Update watches for the end
 * frame; that and the end event both lead to EndStep, which stops the player, hides the camera,
 * calls back and then releases the clip. The player and camera handles are static, so they are
 * shared by whichever component is in use.
 */
#include "fx/VideoPlayerCtr.h"

#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "resources/ResourceManager.h"

namespace {
engine::Handle<VideoPlayerCtr>& InstanceHandle() {
  static engine::Handle<VideoPlayerCtr> h;
  return h;
}
}  // namespace

std::shared_ptr<VideoPlayerCtr> VideoPlayerCtr::Instance() {
  auto& h = InstanceHandle();
  // A handle may still lock after its object has been destroyed, so both are tested before the
  // cached component is reused.
  if (auto p = h.lock(); p && !p->destroyed()) return p;
  auto found = engine::Object::FindObjectOfType<VideoPlayerCtr>(true);
  if (!found) {
    auto go = engine::GameObject::Create("VideoPlayer");
    engine::Object::DontDestroyOnLoad(go);
    auto player = go->AddComponent<engine::VideoPlayer>();
    player->playOnAwake = false;
    player->waitForFirstFrame = true;
    player->isLooping = false;
    player->skipOnDrop = true;
    player->setPlaybackSpeed(1);
    player->renderMode = engine::VideoRenderMode::CameraFarPlane;
    player->aspectRatio = engine::VideoAspectRatio::FitHorizontally;
    player->audioOutputMode = engine::VideoAudioOutputMode::Direct;
    auto camGo = engine::GameObject::Create("VideoCamera");
    camGo->transform()->SetParent(go->transform(), false);
    auto cam = camGo->AddComponent<engine::Camera>();
    cam->setClearFlags(engine::CameraClearFlags::SolidColor);
    cam->setBackgroundColor(engine::Color::black());
    const int layer = engine::LayerMask::NameToLayer("Timeline");
    // The mask has one bit per layer, so layer 8 would give 1 << 8 = 256. A negative layer cannot
    // be shifted by, and the camera then draws no layer at all.
    cam->setCullingMask(layer >= 0 ? (1 << layer) : 0);
    cam->setFieldOfView(60);
    cam->setDepth(100);
    camGo->SetActive(false);
    player->targetCamera = engine::Handle<engine::Camera>(cam);
    // Start reads these handles, so they are set before the component is added.
    _videoPlayer = engine::Handle<engine::VideoPlayer>(player);
    _videoCamera = engine::Handle<engine::Camera>(cam);
    found = go->AddComponent<VideoPlayerCtr>();
  }
  h = engine::Handle<VideoPlayerCtr>(found);
  return found;
}

void VideoPlayerCtr::ResetForTests() {
  InstanceHandle() = {};
  _videoPlayer = {};
  _videoCamera = {};
}

void VideoPlayerCtr::SetCameraActive(bool active) {
  if (auto c = _videoCamera.lock(); c && !c->destroyed()) c->gameObject()->SetActive(active);
}

void VideoPlayerCtr::Start() {
  auto p = _videoPlayer.lock();
  if (p && !p->destroyed()) {
    p->playOnAwake = false;
    // The listener belongs to the video player and may outlive this component; the weak pointer
    // neither keeps the component alive nor lets a late event reach a destroyed one.
    std::weak_ptr<engine::Object> weak = weak_from_this();
    p->AddLoopPointReached([weak](engine::VideoPlayer&) {
      auto self = weak.lock();
      if (self && !self->destroyed()) static_cast<VideoPlayerCtr*>(self.get())->EndStep();
    });
  }
  SetCameraActive(false);
}

void VideoPlayerCtr::Play(const std::string& name, CallBack callBack) {
  auto& rm = ResourceManager::Instance();
  // Play remembers a single key, so the previous clip is released before the key can be replaced.
  // HasResource skips a key that is already gone.
  if (!_resouresKey.empty() && rm.HasResource(_resouresKey)) rm.RemoveResource(_resouresKey, true);
  Value v = Services::Resources().GetResource(name, name);
  auto clip = v.is(Value::Kind::Object) ? v.asObjectOf<engine::VideoClip>() : nullptr;
  if (!clip) return;
  auto p = _videoPlayer.lock();
  if (!p || p->destroyed()) return;
  _resouresKey = name;
  _callBack = std::move(callBack);
  p->setClip(clip);
  p->Play();
  SetCameraActive(true);
  _isCompelet = false;
}

void VideoPlayerCtr::Update() {
  auto p = _videoPlayer.lock();
  if (!p || p->destroyed()) return;
  // An endFrame of -1 leaves the ending to the player's own event. With the default 300, the first
  // update that sees frame 300 or later ends the clip.
  if (endFrame != -1 && p->frame() >= endFrame) return EndStep();
  // If Start runs after Play, it hides the camera that Play has just shown; this shows it again as
  // soon as the player reports a frame.
  if (p->frame() != -1 && !_isCompelet) SetCameraActive(true);
}

void VideoPlayerCtr::EndStep() {
  _isCompelet = true;
  if (auto p = _videoPlayer.lock(); p && !p->destroyed()) p->Stop();
  SetCameraActive(false);
  // The clip that ended is released, even when the callback has started another one.
  const std::string key = _resouresKey;
  if (_callBack) _callBack(-1);
  // If the callback called Play with another clip, Play has released this key already: HasResource
  // then skips a second removal, and _resouresKey holds the new name and is kept.
  auto& rm = ResourceManager::Instance();
  if (!key.empty() && rm.HasResource(key)) rm.RemoveResource(key, true);
  // Released: a later Play must not release the clip again once it has been loaded anew.
  if (_resouresKey == key) _resouresKey.clear();
}
