// The states that run the cover themselves: Map (3), LevelMap (10) and Sweet (11).
#include "core/DatabaseManager.h"
#include "core/GameUtils.h"
#include "core/Services.h"
#include "core/ThreadRun.h"
#include "engine/object/GameObject.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "shell/states/SceneStateSupport.h"
#include "shell/states/SceneStates.h"

using namespace scenestates;

namespace {

// Black-mask fade in, started by the state before its resources load.
void StartCover() {
  // The animation type is set before the view is shown and the message sent, so that whatever
  // reacts to them finds BeginMask in place.
  auto& csm = CSM();
  csm.animType(eChangeAnim::BeginMask);
  ShowView("ChangeSceneView", Args::Empty());
  SendCover();
}

}  // namespace

// ---- 3 Map -----------------------------------------------------------------------------

void MapSceneState::Enter(const Value&) {
  // Raised before the ForThisEntry wrappers below are made, because they carry the count. If entry
  // 1 still has its delayed call pending when the state is entered again, the count is 2, the call
  // carries 1, and it does nothing.
  ++entryCount;
  // A flag left by an entry that was abandoned before its wait ended.
  waitChangeSceneView = false;
  CSM().isChange = true;
  LoadManager::Instance().ClearLoadingRes();
  StartCover();
  // StartLoadScene begins by tearing down the previous state, so the one-second wait gives the
  // mask time to close over it first.
  CoroutineUtil::DelayTimeCall(1.0f, ForThisEntry([this] { StartLoadScene(); }));
}

void MapSceneState::StartLoadScene() {
  MaskComplete();
  auto& queue = LoadManager::Instance();
  queue.LoadGroup("Map", ForThisEntry([this] { LoadComplete(); }), "Map", false);
  const int32_t n = queue.GetWaitLoadResNum();
  // Two ways lead on from here. With 3 resources pending the flag stays false and the load
  // completion changes the scene. With 0 pending the flag is set, which makes LoadComplete return
  // early, and the delayed ChangeSceneAnimEnd clears it half a second later and calls LoadComplete
  // itself.
  if (n <= 0) waitChangeSceneView = true;
  GameUtils::Log("MapSceneState Need Load ResNum: " + std::to_string(n) + " " + queue.DGetWaitLoadRes());
  GameUtils::Log("MapSceneState ChangeSceneAnimation : " + BoolText(waitChangeSceneView));
  if (waitChangeSceneView) CoroutineUtil::DelayTimeCall(0.5f, ForThisEntry([this] { ChangeSceneAnimEnd(); }));
}

void MapSceneState::ChangeSceneAnimEnd() {
  waitChangeSceneView = false;
  GameUtils::Log("MapSceneState ChangeSceneAnimEnd ->LoadComplete");
  LoadComplete();
}

void MapSceneState::LoadComplete() {
  if (waitChangeSceneView) {
    GameUtils::Log("MapSceneState LoadComplete waitChangeSceneView");
    return;
  }
  GameUtils::Log("MapSceneState LoadComplete ChangeScene Map");
  // No mask callback, because StartLoadScene has already made the previous state's second Exit. A
  // third would flip its isExit from false back to true, and its next leave would then tear down
  // on the first call, before the screen is covered.
  CSM().ChangeScene("Map", nullptr, [this] { LoadSceneComplete(); });
}

void MapSceneState::LoadSceneComplete() {
  PlayerDatabase::CheckSceneMusic();
  auto main = engine::GameObject::Find("Main");
  auto& world = Services::WorldScenes();
  const bool added = main && world.AddMapScene(main);
  // The handle is filled just when the map scene was really added, so Exit does not dispose one
  // that was not.
  mapMain = added ? engine::Handle<engine::GameObject>(main) : engine::Handle<engine::GameObject>();
  // Shown whether or not "Main" was found, and placed between adding the map scene and
  // initialising it.
  Services::View().ShowLuaNew("MainView", Args::Empty());
  if (added) world.InitMapScene(main);
}

void MapSceneState::Exit() {
  if (isExit) {
    // The object is looked up through the handle again, since it may be gone by the time of the
    // second Exit.
    if (auto main = mapMain.lock()) Services::WorldScenes().DisposeMapScene(main);
    mapMain = {};
    for (const char* v : {"MainView", "MapOperateView", "MapMoveCityView_PZ", "MarchQueueView"}) HideView(v);
  }
  isExit = !isExit;
}

// ---- 10 LevelMap -----------------------------------------------------------------------

void LevelMapSceneState::Enter(const Value&) {
  ++entryCount;
  waitChangeSceneView = false;
  // With the config present the dictionary is left as it is: empty, unless an earlier Enter filled
  // it. LoadNew in StartLoadScene then works with that.
  if (!ResourceManager::Instance().HasResourceConfig("levelmap_1")) SetSceneNeedRes();
  LoadManager::Instance().ClearLoadingRes();
  StartCover();
  // Called directly, without the one-second wait of the map state, so the previous state's second
  // Exit happens within this Enter.
  StartLoadScene();
}

void LevelMapSceneState::SetSceneNeedRes() {
  _enterSceneNeedResDic.clear();
  AddGroupEntries(LevelMap, _enterSceneNeedResDic);
}

void LevelMapSceneState::StartLoadScene() {
  MaskComplete();
  auto& queue = LoadManager::Instance();
  queue.LoadNew(_enterSceneNeedResDic, ForThisEntry([this] { LoadComplete(); }), LevelMap, false);
  const int32_t n = queue.GetWaitLoadResNum();
  // Nothing pending means the delayed call drives the change; setting the flag holds LoadComplete
  // back until ChangeSceneAnimEnd clears it.
  if (n <= 0 || waitChangeSceneView) {
    waitChangeSceneView = true;
    CoroutineUtil::DelayTimeCall(0.5f, ForThisEntry([this] { ChangeSceneAnimEnd(); }));
  }
}

void LevelMapSceneState::ChangeSceneAnimEnd() {
  waitChangeSceneView = false;
  LoadComplete();
}

void LevelMapSceneState::LoadComplete() {
  if (waitChangeSceneView) return;
  // As in the map state, the previous state's second Exit is already done, so a mask callback here
  // would upset its isExit pairing.
  CSM().ChangeScene(LevelMap, nullptr, [this] { LoadSceneComplete(); });
}

void LevelMapSceneState::LoadSceneComplete() {
  if (IsLoadingViewShown()) HideView("LoadingView");
  PlayerDatabase::CheckSceneMusic();
}

// ---- 11 Sweet --------------------------------------------------------------------------

void SweetSceneState::Enter(const Value&) {
  ++entryCount;
  waitChangeSceneView = false;
  CSM().isChange = true;
  LoadManager::Instance().ClearLoadingRes();
  StartCover();
  StartLoadScene();
}

void SweetSceneState::StartLoadScene() {
  MaskComplete();
  auto& queue = LoadManager::Instance();
  queue.LoadGroup("Sweet", ForThisEntry([this] { LoadComplete(); }), "Sweet", false);
  const int32_t n = queue.GetWaitLoadResNum();
  if (n <= 0) waitChangeSceneView = true;
  GameUtils::Log("SweetSceneState Need Load ResNum: " + std::to_string(n) + " " + queue.DGetWaitLoadRes());
  GameUtils::Log("SweetSceneState ChangeSceneAnimation : " + BoolText(waitChangeSceneView));
  if (waitChangeSceneView) CoroutineUtil::DelayTimeCall(0.5f, ForThisEntry([this] { ChangeSceneAnimEnd(); }));
}

void SweetSceneState::ChangeSceneAnimEnd() {
  waitChangeSceneView = false;
  GameUtils::Log("SweetSceneState ChangeSceneAnimEnd ->LoadComplete");
  LoadComplete();
}

void SweetSceneState::LoadComplete() {
  if (waitChangeSceneView) {
    GameUtils::Log("SweetSceneState LoadComplete waitChangeSceneView");
    return;
  }
  GameUtils::Log("SweetSceneState LoadComplete ChangeScene SweetScene");
  // No mask callback: StartLoadScene has already made the previous state's second Exit.
  CSM().ChangeScene(SweetScene, nullptr, [this] { LoadSceneComplete(); });
}

void SweetSceneState::LoadSceneComplete() {
  if (IsLoadingViewShown()) HideView("LoadingView");
  PlayerDatabase::CheckSceneMusic();
}

void SweetSceneState::Exit() {
  // This state has no isExit flag: each Exit asks Lua instead, and Lua's answer decides whether
  // the battle is closed. No answer counts as not being in the game.
  auto inGame = ScriptCalls::CallBool(Services::Script(), "SceneManager", "IsInSweetGame", Args::Empty());
  if (inGame.value_or(false)) Services::HotFix().OnCloseBattle();
}
