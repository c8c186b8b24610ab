// The start-up resource groups ("ResGroup", "InitRes", "ConfigList", "PlayerGuide",
// "NeedRes"), the game start into the home state, the player-login command and the two
// hooks of the background bundle download.
#include "core/DebugToolsUtils.h"
#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "resources/CPathManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/update/RemoteResourcesManager.h"
#include "shell/game/Game.h"

namespace {

// A continuation of the load queue that runs only while the root object lives.
template <class F>
std::function<void()> WhileAlive(const std::shared_ptr<Game>& game, F f) {
  // The closure holds the root weakly, so a queued load does not keep it alive. destroyed() is
  // tested as well, because a destroyed object can still exist while some shared pointer holds it.
  std::weak_ptr<Game> weak = game;
  return [weak, f] {
    if (auto g = weak.lock(); g && !g->destroyed()) f(*g);
  };
}

}  // namespace

void Game::LoadResGroup() {
  // While enterCG is set the call only leaves a mark; BackFromCGScene repeats it after clearing
  // enterCG.
  if (enterCG) {
    waitCGBackLoadResourceGroup = true;
    return;
  }
  Global::loadStep = 2;
  GameUtils::PrintConnectInfo("Game", "LoadResGroup", "http请求版本信息返回");
  Funnel("start_resgroup");
  SendGMLog(101027);
  managers_->LoadInPackageText("ResGroup", WhileAlive(self(), [](Game& g) { g.LoadResGroupCallback(); }));
}

void Game::LoadResGroupCallback() {
  managers_->SetResGroup();
  if (!Services::View().IsShow("LoadingView")) Services::View().Show("LoadingView", Args());
  Global::loadStep = 2;
  std::optional<std::string> first = managers_->FirstReportUrl();
  // The address is stored raw in R_URL, where InitAwake reads it on a later start. Only one
  // beginning with http becomes the live reportUrl and restarts the sender; another text leaves
  // reportUrl empty.
  if (first && !first->empty()) {
    engine::PlayerPrefs::SetString("R_URL", *first);
    Global::reportUrl = first->rfind("http", 0) == 0 ? *first : std::string();
    if (!Global::reportUrl->empty()) reports_->RestartReportSender();
  }
  Funnel("end_resgroup");
  SendGMLog(101028);
  LoadManifest();
}

void Game::LoadManifest() {
  LoadInitRes();
  if (Global::isTestTimeUse) DebugToolsUtils::StartRecordCostTime("LoadCostTime");
}

void Game::LoadInitRes() {
  Global::loadStep = 3;
  managers_->InitManifest();
  Funnel("end_manifest");
  managers_->LoadLanguageTable(managers_->CurrentLanguage());
  SendGMLog(101029);
  managers_->LoadGroup("InitRes", WhileAlive(self(), [](Game& g) { g.LoadConfList2(); }), "InitRes", false);
}

void Game::LoadConfList2() {
  SendGMLog(101030);
  std::optional<std::string> list = managers_->GetText("ConfigList");
  // A group "InitRes" that delivered no "ConfigList" stops the road here; the load queue's
  // continuation guard logs this error.
  if (!list) throw ScriptError("NullReferenceException", "Game.LoadConfList2: the text resource \"ConfigList\" is missing");
  TotalResNum = 0;
  CurResNum = 0;
  std::vector<std::string> names;
  size_t start = 0;
  // Splits at each bar and drops empty pieces: "a||b" yields a and b, so TotalResNum becomes 2.
  while (start <= list->size()) {
    size_t bar = list->find('|', start);
    if (bar == std::string::npos) bar = list->size();
    if (bar > start) names.push_back(list->substr(start, bar - start));
    start = bar + 1;
  }
  // The total is final before the first request goes out, so a callback that arrives during the
  // loop still compares against the full count.
  TotalResNum = static_cast<int32_t>(names.size());
  for (const auto& name : names)
    managers_->LoadConfigTable(name, WhileAlive(self(), [](Game& g) { g.LoadAssetAsyncCallBack(); }));
  managers_->LoadGroup("PlayerGuide", nullptr, "PlayerGuide", false);
  // With no table to wait for, no table callback would ever start the next group.
  if (TotalResNum == 0) LoadNeedRes();
}

void Game::LoadAssetAsyncCallBack() {
  ++CurResNum;
  // Tables may finish in any order: with three of them, the third callback makes CurResNum 3 and
  // opens the next group.
  if (CurResNum == TotalResNum) LoadNeedRes();
}

void Game::LoadNeedRes() {
  if (Global::isTestTimeUse) DebugToolsUtils::LogStepTime("LoadCostTime", std::string("Load InitRes"));
  Global::loadStep = 4;
  managers_->SetLanguage(managers_->CurrentLanguage());
  if (Global::isTestTimeUse) DebugToolsUtils::LogStepTime("LoadCostTime", std::string("SetLanguage"));
  managers_->PrefabSpriteAssetManagerInit();
  managers_->LuaManagerInit();
  if (Global::isTestTimeUse) DebugToolsUtils::LogStepTime("LoadCostTime", std::string("LuaManager Init"));
  Funnel("end_initres");
  managers_->ConnectServerManagerInit();
  SendGMLog(101031);
  managers_->SendGameLogToServer(4, "");
  managers_->LoadGroup("NeedRes", WhileAlive(self(), [](Game& g) { g.LoadNeedResCallBack(); }), "NeedRes", true);
  login_->SetResFlag();
  Funnel("needres_try_connect", "");
  // Connect is called without waiting for LoadNeedResCallBack, so the login may be reported before
  // or after StartGame. StartGame and OnPlayerLogined handle the two orders between them.
  login_->Connect();
}

void Game::LoadNeedResCallBack() {
  SendGMLog(102003);
  SendGMLog(102004);
  managers_->SendGameLogToServer(5, "");
  StartGame();
}

void Game::StartGame() {
  managers_->InitMapScenePoolRes();
  Funnel("end_needres");
  managers_->HotFixInit();
  if (Global::isTestTimeUse) DebugToolsUtils::LogStepTime("LoadCostTime", std::string("LoadNeedRes"));
  Funnel("end_update");
  Global::loadStep = 5;
  Global::isFinish = true;
  managers_->SetCustomFont("", "Arial_EN_BORD");
  // A login reported before the resources were ready was turned back by OnPlayerLogined, so the
  // home state is entered here for it. Otherwise isFinish, set above, lets OnPlayerLogined do it
  // when the login comes.
  if (managers_->HasLogin()) {
    if (Global::sceneFSM) Global::sceneFSM->SetState(2);
    managers_->InitBattleConfig();
    Funnel("enter_castle");
  } else {
    engine::Debug::Log("Not LOGIN ");
    Funnel("enter_castle_needWall");
  }
}

void Game::OnPlayerLoginSucess() {
  engine::Debug::Log("PlayerLoginSuccess");
  // Recorded before OnPlayerLogined, which may return early and leave StartGame to find this mark.
  managers_->SetHasLogin(true);
  OnPlayerLogined();
}

void Game::OnPlayerLogined() {
  Funnel("player_login");
  if (!Global::isFinish) {
    Funnel("enter_castle_needres");
    return;
  }
  // From states 3 and 9 the move to state 2 happens only if one of the two named views is showing,
  // and then all views are hidden; otherwise the state stays, yet both reports below still go out.
  if (CanSetHomeState()) {
    if (Global::sceneFSM) Global::sceneFSM->SetState(2);
    managers_->InitBattleConfig();
  } else if (Services::View().IsShow("LoadingWaitView") || Services::View().IsShow("BattleResultView_PZ")) {
    if (Global::sceneFSM) Global::sceneFSM->SetState(2);
    Services::View().HideAll();
  }
  Funnel("enter_castle");
  managers_->SendLoginAnalyticsEvent("StartEnterCaslteScene");
}

bool Game::CanSetHomeState() {
  // With no state machine the state counts as 0, so the answer is true; the caller therefore tests
  // sceneFSM again before using it.
  const int32_t state = Global::sceneFSM ? Global::sceneFSM->GetState() : 0;
  return state != 9 && state != 3;
}

void Game::OnGetClientConfigComplete(const std::string& fileListVersion) {
  if (Global::LoadMode() == LoadAssetMode::Editor) return;
  const std::string location = GlobalConstants::GetAssetUrl() + GlobalConstants::ClientVersion + "/" +
                               Singleton<CPathManager>::Instance().assetRootDir + "/";
  auto& remote = RemoteResourcesManager::Instance();
  // The versions are compared as text: "120" against a FileListVersion of 120 reads the local
  // list, while "121", "0120" or an empty string goes to InitFileList.
  if (fileListVersion.empty() || fileListVersion != std::to_string(GlobalConstants::FileListVersion)) {
    remote.InitFileList(location, fileListVersion);
  } else {
    engine::Debug::Log("Read FileList from local");
    remote.ReadLocalFileList(location);
  }
  remote.enableAutoDownLoad(RunPlatformHelper::isWIFI() ? enableAutoDownload : false);
}

void Game::OnClientStartDownLoad() { managers_->StartDownLoadWork(*this); }
