/*
 * Plays one story timeline at a time: Play drops the previous one, loads the named resource if
 * needed, and Bind instantiates it under this object and starts its director. A masked Play first
 * raises the scene-change view and lifts it once the timeline is bound. Update pauses at the
 * target time and reports to the callback, after which Resume can set the next stop, and it hides
 * the timeline near its end. Loads finish late, so each carries a request number that Play, Hide
 * and OnDestroy move on, making older results stale.
 */
#include "fx/TimelinePlayer.h"

#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/VirtualCamera.h"
#include "engine/runtime/Log.h"
#include "resources/AssetType.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"

namespace {

constexpr const char* kChangeSceneView = "ChangeSceneView";
constexpr const char* kMainView = "MainView";
constexpr int32_t kBeginMask = 2;  // eChangeAnim::BeginMask
constexpr int32_t kEndMask = 3;    // eChangeAnim::EndMask
constexpr const char* kBeautyTemplates[] = {"NewTipView_PZ/NewTipView", "NewTipView_PZ/NewTipItem",
                                            "Common_PZ/ResourceItemEffect"};

engine::Handle<TimelinePlayer>& InstanceHandle() {
  static engine::Handle<TimelinePlayer> h;
  return h;
}

TimelinePlayer::Loader& LoaderForTests() {
  static TimelinePlayer::Loader l;
  return l;
}

// A new copy of the template `id` of the registered resource `package`; null when missing.
std::shared_ptr<engine::GameObject> InstantiateResource(const std::string& package, const std::string& id) {
  Value v = Services::Resources().GetResource(package, id);
  if (v.isNull() || !v.is(Value::Kind::Object)) return nullptr;
  auto o = v.asObject();
  // A resource may be a template or a plain GameObject; both give a fresh copy, so destroying the
  // copy leaves the loaded resource intact.
  if (auto t = std::dynamic_pointer_cast<engine::Template>(o)) return t->Instantiate();
  if (auto go = std::dynamic_pointer_cast<engine::GameObject>(o)) return engine::GameObject::Instantiate(go);
  return nullptr;
}

// Both tests are needed: an object can be destroyed in the engine while some shared pointer still
// keeps its memory.
bool Alive(const std::weak_ptr<engine::Object>& self) {
  auto p = self.lock();
  return p && !p->destroyed();
}

void ShowChangeSceneView() {
  if (!Services::View().IsShow(kChangeSceneView)) Services::View().Show(kChangeSceneView, Args::Empty());
}

}  // namespace

std::shared_ptr<TimelinePlayer> TimelinePlayer::Instance() {
  auto& h = InstanceHandle();
  // The handle does not own the player, so a destroyed one is noticed here and replaced by one
  // found in the scene or, failing that, a new one that survives scene loads.
  if (auto p = h.lock(); p && !p->destroyed()) return p;
  auto found = engine::Object::FindObjectOfType<TimelinePlayer>(true);
  if (!found) {
    auto go = engine::GameObject::Create("TimelinePlayer");
    engine::Object::DontDestroyOnLoad(go);
    found = go->AddComponent<TimelinePlayer>();
  }
  h = engine::Handle<TimelinePlayer>(found);
  return found;
}

void TimelinePlayer::ResetForTests() {
  InstanceHandle() = {};
  LoaderForTests() = nullptr;
}

void TimelinePlayer::SetLoaderForTests(Loader loader) { LoaderForTests() = std::move(loader); }

std::shared_ptr<engine::PlayableDirector> TimelinePlayer::Director() const {
  auto d = _playableDirector.lock();
  return d && !d->destroyed() ? d : nullptr;
}

void TimelinePlayer::Load(const std::map<std::string, std::string>& resList, std::function<void()> done) {
  if (auto& l = LoaderForTests()) return l(resList, std::move(done));
  auto& lm = LoadManager::Instance();
  if (resList.size() == 1) {
    // Load takes the type before the name, the reverse of the map's key and value order.
    lm.Load(resList.begin()->second, resList.begin()->first, std::move(done), "");
  } else {
    lm.LoadNew(resList, std::move(done), "", false);
  }
}

// The key itself is kept, because Hide still compares it afterwards. A repeated call finds no
// resource and does nothing.
void TimelinePlayer::ReleaseKey() {
  if (_resouresKey.empty()) return;
  auto& rm = ResourceManager::Instance();
  if (rm.HasResource(_resouresKey)) rm.RemoveResource(_resouresKey, true);
}

void TimelinePlayer::Play(const std::string& name, CallBack callBack, float seconds, bool pauseIsHide,
                          LoadFinishCallBack /*loadFinishCallBack: never called*/, bool isChangeSceneView) {
  // The old instance goes before its resource is released, and its callback is dropped without
  // being called.
  if (auto d = Director()) engine::Object::Destroy(d->gameObject());
  _playableDirector = {};
  ReleaseKey();
  _resouresKey = name;
  _callBack = std::move(callBack);
  _pauseIsHide = pauseIsHide;
  _targetTime = seconds;
  const uint32_t request = ++request_;
  if (!isChangeSceneView) {
    if (ResourceManager::Instance().HasResource(name)) {
      Bind(request);
    } else {
      // The lambda captures a raw `this`, so the weak pointer must be tested before any member is
      // touched.
      std::weak_ptr<engine::Object> self = weak_from_this();
      Load({{name, AssetTypeName(AssetType::TimelineAsset)}}, [self, this, request] {
        if (!Alive(self) || !Current(request)) return;
        Bind(request);
      });
    }
    return;
  }
  // Remembers which request last raised the mask, so that DropMasked can tell whether a stale load
  // may lift it.
  maskRequest_ = request;
  ShowChangeSceneView();
  Services::Root().SetChangeSceneAnimType(kBeginMask);
  std::weak_ptr<engine::Object> self = weak_from_this();
  Callback action = [self, this, request](const Args&) -> Value {
    if (Alive(self)) MaskedLoad(request);
    return Value();
  };
  // Loading starts only when the receiver of this message runs the action.
  Message::Instance().Send(MsgCMD::ChangeSceneAnimation, Args{Value(std::move(action))});
}

void TimelinePlayer::MaskedLoad(uint32_t request) {
  if (!Current(request)) return DropMasked(request);
  const std::string key = _resouresKey;
  if (ResourceManager::Instance().HasResource(key)) return BindBehindMask(request);
  std::weak_ptr<engine::Object> self = weak_from_this();
  if (key == kBeautyTimeline) {
    std::map<std::string, std::string> res{{key, AssetTypeName(AssetType::TimelineAsset)}};
    for (const char* t : kBeautyTemplates) res[t] = AssetTypeName(AssetType::GameUI);
    Load(res, [self, this, request] {
      if (!Alive(self)) return;
      if (!Current(request)) return DropMasked(request);
      // The pools are prepared only after the load has delivered their templates.
      for (const char* t : kBeautyTemplates) PoolManager::Instance().InitPreRes(AssetType::GameUI, t, 1);
      BindBehindMask(request);
    });
    return;
  }
  Load({{key, AssetTypeName(AssetType::TimelineAsset)}}, [self, this, request] {
    if (!Alive(self)) return;
    if (!Current(request)) return DropMasked(request);
    BindBehindMask(request);
  });
}

// Does not check the request itself: callers must have made sure it is current. On failure no
// director is held and the callback is not called.
bool TimelinePlayer::Bind(uint32_t request) {
  (void)request;
  auto go = InstantiateResource(_resouresKey, _resouresKey);
  if (!go) return false;
  go->transform()->SetParent(gameObject()->transform(), false);
  auto d = go->GetComponent<engine::PlayableDirector>();
  if (!d) {
    engine::Debug::LogError("TimelinePlayer: '" + _resouresKey + "' has no PlayableDirector");
    engine::Object::Destroy(go);
    return false;
  }
  _playableDirector = engine::Handle<engine::PlayableDirector>(d);
  // -1 stands for the whole timeline, whose length is known only now that the director exists.
  if (_targetTime == -1) _targetTime = static_cast<float>(d->duration());
  SetVirtualCameras(false);
  d->Play();
  return true;
}

void TimelinePlayer::BindBehindMask(uint32_t request) {
  Message::Instance().Send(MsgCMD::HideSceneNodeWhenShowBlurUI, Args::Null());
  Services::View().Hide(kMainView);
  if (!Bind(request)) return;  // the mask stays up
  LiftMask();
}

// Say masked request 5 goes stale. If Hide caused it, maskRequest_ is still 5 and the mask is
// lifted; if masked request 6 replaced it, the mask now belongs to 6 and stays.
void TimelinePlayer::DropMasked(uint32_t request) {
  if (request == maskRequest_) LiftMask();
}

void TimelinePlayer::LiftMask() {
  if (!hideChangeSceneView_) {
    hideChangeSceneView_ = [](const Args&) -> Value {
      Services::View().Hide(kChangeSceneView);
      return Value();
    };
  }
  ShowChangeSceneView();
  Services::Root().SetChangeSceneAnimType(kEndMask);
  Message::Instance().Send(MsgCMD::ChangeSceneAnimation, Args{Value(hideChangeSceneView_)});
}

void TimelinePlayer::Update() {
  // Pausing ends the Playing state, so the callback comes once per stop. It runs last because it
  // may call Resume or Play and replace the target and callback.
  if (auto d = Director(); d && d->state() == engine::PlayState::Playing && d->time() >= _targetTime) {
    SetVirtualCameras(false);
    d->Pause();
    SetScenesActive(!_pauseIsHide);
    if (_callBack) _callBack(_targetTime);
  }
  // The director is fetched again since the callback may have changed it. A 30 second timeline is
  // hidden from 29.0 on, playing or paused.
  if (auto d = Director(); d && d->duration() <= d->time() + 1.0) Hide(false);
}

void TimelinePlayer::Resume(float seconds, CallBack callBack, bool pauseIsHide) {
  auto d = Director();
  if (!d) return;
  _callBack = std::move(callBack);
  _pauseIsHide = pauseIsHide;
  // The new target must lie ahead of the current time, or the next Update pauses again at once.
  _targetTime = seconds == -1 ? static_cast<float>(d->duration()) : seconds;
  SetScenesActive(true);
  SetVirtualCameras(true);
  d->Resume();
}

void TimelinePlayer::SkipToTime(float seconds) {
  auto d = Director();
  if (!d) return;
  // The target and callback stay as they were: with a target of 10, a skip to 12 makes the next
  // Update pause and report 10.
  d->setTime(seconds == -1 ? d->duration() : static_cast<double>(seconds));
  d->Resume();
}

void TimelinePlayer::Hide(bool isEnd) {
  // Makes a load still under way stale, so it cannot bring the timeline back after it was hidden.
  ++request_;
  if (auto d = Director()) {
    d->Stop();
    engine::Object::Destroy(d->gameObject());
  }
  ReleaseKey();
  _playableDirector = {};
  // Called after the director and resource are let go, so the callback can start another timeline.
  // With isEnd true it is skipped.
  if (_callBack && !isEnd) _callBack(_targetTime);
  if (_resouresKey == kStoryTimeline) Global::IsPlayTimeLine1 = true;
}

void TimelinePlayer::SetVirtualCameras(bool enabled) {
  auto d = Director();
  if (!d) return;
  auto root = d->gameObject()->transform();
  // Covers "CM vcam1" to "CM vcam3"; a timeline with fewer cameras is fine, as missing ones are
  // passed over.
  for (int n = 1; n <= 3; ++n) {
    auto t = root->Find("Scenes/Camera/CM vcam" + std::to_string(n));
    if (!t) continue;
    if (auto cam = t->gameObject()->GetComponent<engine::CinemachineVirtualCamera>()) cam->setEnabled(enabled);
  }
}

void TimelinePlayer::SetScenesActive(bool active) {
  auto d = Director();
  if (!d) return;
  // Only the "Scenes" child is switched, so the director's own object stays active and can be
  // resumed.
  if (auto t = d->gameObject()->transform()->Find("Scenes")) t->gameObject()->SetActive(active);
}

void TimelinePlayer::OnDestroy() {
  ++request_;
  MonoBehaviour::OnDestroy();
}
