/*
 * Registers the scene states with the state machine and implements the login, home, mini map,
 * server list and alliance war ones. Control runs from Enter, through a resource load where there
 * is one, to a scene change with two callbacks: one makes the previous state's second Exit, the
 * other sets up the loaded scene. Leaving thus takes two Exit calls, which isExit tells apart. The
 * loading view links states: Login's Exit raises it, and Home, finding it shown, skips the mask
 * and hides it after its scene has loaded.
 */
#include "shell/states/SceneStates.h"

#include "core/DatabaseManager.h"
#include "core/DebugToolsUtils.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Services.h"
#include "core/TimerManager.h"
#include "engine/render/Camera.h"
#include "engine/runtime/PlayerPrefs.h"
#include "net/NetServices.h"
#include "resources/LoadManager.h"
#include "shell/states/SceneStateSupport.h"

using namespace scenestates;

void RegisterSceneStates(FSM& fsm) {
  fsm.Add<LoginSceneState>(SceneState::Login);
  fsm.Add<HomeSceneState>(SceneState::Home);
  fsm.Add<MapSceneState>(SceneState::Map);
  fsm.Add<MiniMapSceneState>(SceneState::MiniMap);
  fsm.Add<BattleNewSceneState>(SceneState::Battle);
  fsm.Add<ServerListSceneState>(SceneState::ServerList);
  fsm.Add<AllianceWarSceneState>(SceneState::AllianceWarMap);
  fsm.Add<CityOutBattleSceneState>(SceneState::CityOutBattle);
  fsm.Add<BattleMatch3SceneState>(SceneState::BattleMatch3);
  fsm.Add<LevelMapSceneState>(SceneState::LevelMap);
  fsm.Add<SweetSceneState>(SceneState::Sweet);
  fsm.Add<SLGPVEBattleSceneState>(SceneState::SLGPVEBattle);
  // The hot-fix battle code reads the match-3 start data of state 9 from here on.
  BattleMatch3SceneState::InstallHotFixSources();
}

// ---- common ----------------------------------------------------------------------------

void SceneStateBase::MaskComplete() {
  FSM* fsm = CurrentFSM();
  if (!fsm) return;
  // At the very first state there may be no previous one, and then there is nothing to tear down.
  if (auto prev = fsm->GetPrevState()) prev->Exit();
}

bool SceneStateBase::IsEntry(const SceneStateBase* self, int32_t entry) {
  FSM* fsm = CurrentFSM();
  // The cast brings self to the pointer type the machine holds, so the addresses compare properly.
  // entryCount is read after this test, since self may point to a state that no longer exists.
  if (!fsm || fsm->nowState.get() != static_cast<const IFSMState*>(self)) return false;
  return self->entryCount == entry;
}


// ---- 1 Login ---------------------------------------------------------------------------

void LoginSceneState::Enter(const Value&) {
  auto& csm = CSM();
  csm.animType(eChangeAnim::None);
  if (isFirst) PlayerDatabase::CheckSceneMusic();
  csm.ChangeScene("Login", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void LoginSceneState::LoadSceneComplete() {
  if (IsLoadingViewShown()) {
    Login(0);
    return;
  }
  ShowView("LoadingView", Args::Empty());
  TimerManager::Instance().Add([this](int32_t count) { Login(count); }, 0.1f, 1, false);
}

void LoginSceneState::Login(int32_t) {
  // With isFinish false, the first visit just clears isFirst and the second reconnects. With
  // isFinish true the first visit reconnects at once and isFirst stays true.
  if (!isFirst || Global::isFinish) {
    NetServices::ConnectServer().ReStartGameCallback();
  } else {
    // The first entry during start-up: the start-up chain drives that login.
    isFirst = false;
  }
}

void LoginSceneState::Exit() {
  // Outside the isExit guard, so the view is up from the first call on and covers the login scene
  // until the next state deals with it. The login view itself survives until the second call.
  if (!IsLoadingViewShown()) ShowView("LoadingView", Args::Empty());
  if (isExit) Services::View().Destroy("LoginView");
  isExit = !isExit;
}

// ---- 2 Home ----------------------------------------------------------------------------

void HomeSceneState::Enter(const Value&) {
  ++entryCount;
  Global::loadStep = 6;
  CSM().isChange = true;
  // Must come before LoadNew below, which takes the dictionary this fills.
  SetSceneNeedRes();
  DebugToolsUtils::StartRecordCostTime("EnterHome");
  auto& queue = LoadManager::Instance();
  queue.ClearLoadingRes();
  GM(102007);
  queue.LoadNew(_enterSceneNeedResDic, ForThisEntry([this] { LoadComplete(); }), Home, false);
  FSM* fsm = CurrentFSM();
  const int32_t prev = fsm ? fsm->PrevState() : 0;
  if (prev == SceneState::Login) ShowView("LoadingView", Args::Empty());
  if (prev == SceneState::BattleMatch3 || prev == SceneState::CityOutBattle)
    ShowChangeSceneView(ChangeSceneViewMode::switchOutBattle);
  if (prev == SceneState::BattleMatch3) {
    // The battle state's second Exit waits for MaskComplete, so its camera can still exist while
    // Home loads; it is switched off here already.
    if (auto camera = Services::HotFix().GetBattleCamera()) camera->setEnabled(false);
  }
}

void HomeSceneState::SetSceneNeedRes() {
  _enterSceneNeedResDic.clear();
  AddGroupEntries(Home, _enterSceneNeedResDic);
  auto& script = Services::Script();
  const std::string fn = "SceneManager.GatherHomeNeedRes";
  auto gathered = script.CallFunction("SceneManager", "GatherHomeNeedRes", Args::Empty());
  if (gathered) {
    // emplace does not overwrite, so the order of sources decides. If the Home group lists a name
    // with one type and Lua gives it another, the group's type stays; the Timeline entries added
    // last yield to both.
    for (const auto& e : ListResult(*gathered, fn))
      _enterSceneNeedResDic.emplace(Field(e, "name", fn).toString(), Field(e, "type", fn).toString());
  }
  const int32_t openTrigger = engine::PlayerPrefs::GetInt("openTriggerSystem", 0);
  const int32_t guide = ScriptFunctions::GetTimelineServerGuideValueStr(script);
  // A guide value above 0 rules the Timeline group out. At 0 or below it is added if the stored
  // setting is 1 or this is a release build: guide 0 and setting 0 add it in release, but not
  // otherwise.
  if (guide <= 0 && (openTrigger == 1 || Global::isRelease())) AddGroupEntries("Timeline", _enterSceneNeedResDic);
}

void HomeSceneState::LoadComplete() {
  GM(102008);
  GM(102009);
  GM(103001);
  auto& csm = CSM();
  // The loading view is kept up through the change in place of a mask, and LoadSceneComplete takes
  // it down once the scene is there.
  if (IsLoadingViewShown()) {
    Global::loadStep = 100;
    csm.animType(eChangeAnim::None);
  } else {
    csm.animType(eChangeAnim::BeginMask);
  }
  GM(103003);
  GameLog(6);
  csm.ChangeScene(Home, [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void HomeSceneState::LoadSceneComplete() {
  GM(103004);
  GameLog(7);
  if (IsLoadingViewShown()) HideView("LoadingView");
  PlayerDatabase::CheckSceneMusic();
  DebugToolsUtils::LogTime("EnterHome", std::nullopt);
}

// ---- 4 MiniMap -------------------------------------------------------------------------

void MiniMapSceneState::Enter(const Value&) {
  GameUtils::Log("enter MiniMap");
  auto& csm = CSM();
  csm.animType(eChangeAnim::BeginMask);
  csm.ChangeScene("MiniMap", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void MiniMapSceneState::LoadSceneComplete() { ShowView("MiniMapView", Args::Empty()); }

void MiniMapSceneState::Exit() {
  GameUtils::Log("exit MiniMap");
  isExit = !isExit;
}

// ---- 5 ServerList ----------------------------------------------------------------------

void ServerListSceneState::Enter(const Value&) { LoadComplete(); }

void ServerListSceneState::LoadComplete() {
  auto& csm = CSM();
  // Unlike Home, this hides the loading view before the change and lets the mask cover the screen
  // instead.
  HideLoadingOrBeginMask(csm);
  csm.ChangeScene("ServerList", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

// ---- 7 AllianceWarMap ------------------------------------------------------------------

void AllianceWarSceneState::Enter(const Value&) {
  ++entryCount;
  CSM().isChange = true;
  const bool mustLoad =
      LoadManager::Instance().LoadGroup("Map", ForThisEntry([this] { LoadComplete(); }), "Map", false);
  // The view is raised just when the group really has to load. LoadComplete checks for it again,
  // so both cases end in a suitable cover.
  if (mustLoad) ShowView("LoadingView", Args::Empty());
}

void AllianceWarSceneState::LoadComplete() {
  auto& csm = CSM();
  HideLoadingOrBeginMask(csm);
  csm.ChangeScene("AllianceWar", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void AllianceWarSceneState::Exit() {
  // The war views stay up through the first call and go on the second, when the next state's mask
  // covers them.
  if (isExit) {
    HideView("AllianceWarMainView");
    HideView("WarMarchQueueView");
  }
  isExit = !isExit;
}
