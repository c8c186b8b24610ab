// Lua glue of the story timelines: TimelinePlayer (Instance, Play, Resume, SkipToTime, Hide,
// PlayToSeconds, _playableDirector, frameRate, the callback types CallBack and
// LoadFinishCallBack), VideoPlayerCtr (Instance, Play, _videoPlayer, _videoCamera, CallBack) and
// UseAssets (winAsset, loseAsset).
#include "engine/lua/Binding.h"
#include "engine/lua/LuaRef.h"
#include "engine/luaglue/BindingSets.h"
#include "fx/FxBindings.h"
#include "fx/TimelineClips.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"

namespace {

using engine::lua::LuaFunction;

// A Lua function as a callback with one number; skipped once its Lua state has closed.
template <class N>
std::function<void(N)> FromLua(const LuaFunction& fn) {
  // An empty function becomes a null callback, so the player can tell that none was given.
  if (!fn) return nullptr;
  // The function is captured by copy, so the callback can run long after the script call that
  // passed it has returned. N is float for the timeline's target time and int32_t for the video's
  // end value.
  return [fn](N v) {
    if (fn.valid()) fn.call(Args({Value(v)}));
  };
}

// Used for the load-finished callback, which carries no value; otherwise it follows the same rules
// as FromLua.
std::function<void()> FromLuaNoArgs(const LuaFunction& fn) {
  if (!fn) return nullptr;
  return [fn] {
    if (fn.valid()) fn.call(Args::Empty());
  };
}

void RegisterTimelinePlayer(engine::lua::LuaState& s) {
  using P = TimelinePlayer;
  // CallBack and LoadFinishCallBack hand back the function they are given. The wrapping happens in
  // Play and Resume, so a script may pass a bare function or one that went through these helpers.
  // PlayToSeconds moves the target time only, while Resume also passes a callback and the hide
  // flag. Writing _playableDirector changes just that handle and leaves the player's resource key
  // and request number as they were.
  engine::lua::ClassBuilder<P>(s, "TimelinePlayer")
      .base<engine::Component>()
      .staticProperty("Instance", [] { return TimelinePlayer::Instance(); })
      .function("CallBack", [](LuaFunction fn) { return fn; })
      .function("LoadFinishCallBack", [](LuaFunction fn) { return fn; })
      .method("Play", [](P& p, std::string name, LuaFunction cb, float seconds, bool pauseIsHide, LuaFunction loadCb,
                         bool isChangeSceneView) {
        // The first function is called with the target time, the second without arguments, hence
        // the two different wrappers.
        p.Play(name, FromLua<float>(cb), seconds, pauseIsHide, FromLuaNoArgs(loadCb), isChangeSceneView);
      })
      .method("Resume", [](P& p, float seconds, LuaFunction cb, bool pauseIsHide) {
        p.Resume(seconds, FromLua<float>(cb), pauseIsHide);
      })
      .method("SkipToTime", [](P& p, float seconds) { p.SkipToTime(seconds); })
      .method("PlayToSeconds", [](P& p, float seconds) { p.PlayToSeconds(seconds); })
      .method("Hide", [](P& p, bool isEnd) { p.Hide(isEnd); })
      .property("_playableDirector", [](const P& p) { return p._playableDirector.lock(); },
                [](P& p, std::shared_ptr<engine::PlayableDirector> d) { p._playableDirector = d; })
      .property("frameRate", [](const P& p) { return p.frameRate; }, [](P& p, int32_t v) { p.frameRate = v; });
}

void RegisterVideoPlayerCtr(engine::lua::LuaState& s) {
  using V = VideoPlayerCtr;
  // The two handles are static in C++ and so are static properties here; Instance fills them when
  // it builds the object, and a script can replace them. Reading one gives null when its handle no
  // longer locks. endFrame has no property here, so scripts cannot change it through this binding.
  engine::lua::ClassBuilder<V>(s, "VideoPlayerCtr")
      .base<engine::Component>()
      .staticProperty("Instance", [] { return VideoPlayerCtr::Instance(); })
      .staticProperty("_videoPlayer", [] { return VideoPlayerCtr::_videoPlayer.lock(); },
                      [](std::shared_ptr<engine::VideoPlayer> p) { VideoPlayerCtr::_videoPlayer = p; })
      .staticProperty("_videoCamera", [] { return VideoPlayerCtr::_videoCamera.lock(); },
                      [](std::shared_ptr<engine::Camera> c) { VideoPlayerCtr::_videoCamera = c; })
      .function("CallBack", [](LuaFunction fn) { return fn; })
      .method("Play", [](V& v, std::string name, LuaFunction cb) { v.Play(name, FromLua<int32_t>(cb)); });
}

void RegisterUseAssets(engine::lua::LuaState& s) {
  using U = UseAssets;
  // Both assets are held through handles: the getter locks the handle and gives null when there is
  // no asset behind it.
  engine::lua::ClassBuilder<U>(s, "UseAssets")
      .base<engine::Component>()
      .property("winAsset", [](const U& u) { return u.winAsset.lock(); },
                [](U& u, std::shared_ptr<engine::TimelineAsset> a) { u.winAsset = a; })
      .property("loseAsset", [](const U& u) { return u.loseAsset.lock(); },
                [](U& u, std::shared_ptr<engine::TimelineAsset> a) { u.loseAsset = a; });
}

}  // namespace

void AddStoryTimelineBindings(engine::lua::BindingSets& sets) {
  // The three classes are separate sets, each under the name that its registration function gives
  // the class.
  sets.Add("TimelinePlayer", RegisterTimelinePlayer);
  sets.Add("VideoPlayerCtr", RegisterVideoPlayerCtr);
  sets.Add("UseAssets", RegisterUseAssets);
}
