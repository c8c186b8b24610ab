// The battle scene states: Battle (6), CityOutBattle (8), BattleMatch3 (9), SLGPVEBattle (12),
// and the roots of the battle scenes that hand the scene to Lua.
#include <algorithm>

#include "core/DatabaseManager.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "resources/GameSceneManager.h"
#include "resources/LoadManager.h"
#include "scripting/hotfix/HotFixManager.h"
#include "shell/states/SceneStateSupport.h"
#include "shell/states/SceneStates.h"
#include "ui/UIHelper.h"

using namespace scenestates;

namespace {

void AppendUnique(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// The entries of a group taken as text: a plain id as it is, any other entry as its JSON text.
std::vector<std::string> GroupAsText(const std::string& group) {
  std::vector<std::string> out;
  auto entries = LoadManager::Instance().GetResGroup(group);
  if (!entries) return out;
  // Strings take the first branch because dump() would keep the JSON quotes: an entry a has to
  // come out as the bare letter, without quotes around it, to serve as an id.
  for (const auto& e : *entries) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  return out;
}

// A missing result and a null one both give nullopt. Lua is asked afresh at every call, so the
// name Enter queues and the one LoadComplete changes to come from two separate questions.
std::optional<std::string> BattleSceneName() {
  auto v = Services::Script().CallFunction("LuaHelper", "GetBattleSceneName", Args::Empty());
  if (!v || v->isNull()) return std::nullopt;
  return v->toString();
}

}  // namespace

// ---- scene roots -----------------------------------------------------------------------

void BattleNewScene::Init() {
  // Copy: re-binding touches no roots, but Lua may add some.
  const auto roots = engine::World::Instance().roots();
  for (const auto& root : roots) {
    if (root && !root->dontDestroyOnLoad()) GameUtils::ResetShader(root, "", true);
  }
  // shared_from_this needs the component to be held by a shared_ptr already, so Init cannot be
  // called from a constructor. The call comes last so that Lua takes over a scene whose shaders
  // are already re-bound.
  Services::Script().CallFunctionNoNeedReturnValue(
      "SceneManager", "EnterBattleNewScene",
      Args{Value(shared_from_this())});
}

void BattleNewScene::Dispose() {
  // Lua is told before the clean-up, so whatever its exit function lets go of can be collected in
  // the same pass.
  Services::Script().CallFunctionNoNeedReturnValue("SceneManager", "ExitBattleNewScene", Args::Empty());
  GameUtils::GC(true);
}

void CityOutBattleScene::Init() {
  Services::Script().CallFunctionNoNeedReturnValue(
      "SceneManager", "EnterCityOutBattleScene",
      Args{Value(shared_from_this())});
}

void CityOutBattleScene::Dispose() {
  Services::Script().CallFunctionNoNeedReturnValue("SceneManager", "ExitCityOutBattleScene", Args::Empty());
  GameUtils::GC(true);
}

// ---- 6 Battle --------------------------------------------------------------------------

void BattleNewSceneState::Enter(const Value&) {
  GameSceneManager::ClearAllAb();
  auto& queue = LoadManager::Instance();
  queue.ClearLoadingRes();
  CSM().isChange = true;
  // The list outlives a visit, hence the duplicate test for group ids. With group a, b, gathered c
  // and scene s it holds a, b, c, s after one visit and a, b, c, s, c, s after two.
  for (const auto& id : GroupAsText("Battle")) AppendUnique(enterSceneNeedResList, id);
  const std::string fn = "SceneManager.GatherBattleNeedRes";
  if (auto gathered = Services::Script().CallFunction("SceneManager", "GatherBattleNeedRes", Args::Empty())) {
    for (const auto& e : ListResult(*gathered, fn)) enterSceneNeedResList.push_back(e.toString());
  }
  if (auto name = BattleSceneName()) enterSceneNeedResList.push_back(*name);
  queue.LoadWithResult(enterSceneNeedResList, [this](bool result) { LoadComplete(result); }, "Battle", false);
  CSM().animType(eChangeAnim::BeginMask);
  ShowChangeSceneView(ChangeSceneViewMode::switchInBattle);
  // With nothing left to wait for, the flag marks that the change is to follow the cover
  // animation; ChangeSceneAnimEnd clears it.
  if (queue.GetWaitLoadResNum() <= 0) waitChangeSceneView = true;
  SendCover();
}

// Reached from the load with its outcome, and from ChangeSceneAnimEnd with true, the case in which
// Enter found nothing to wait for.
void BattleNewSceneState::LoadComplete(bool result) {
  if (result) {
    Services::Script().CallFunction("LuaHelper", "IsDayOrNight", Args::Empty());
    // MaskComplete tears the previous state down behind the mask. LoadSceneComplete looks up an
    // object of the new scene, so that work cannot move into the first callback.
    CSM().ChangeScene(BattleSceneName().value_or(""), [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
    return;
  }
  // The player stays where he was: the id goes back without a switch.
  if (FSM* fsm = CurrentFSM()) fsm->StateId(fsm->PrevState());
  // Enter put this view up, and with no scene change to come nothing later on this path would take
  // it down.
  HideView("ChangeSceneView");
  UIHelper::TipLan("connection_internet_unstable_title_try_again", true);
  // The next switch exits this state once more without a second call: make that call the
  // one that completes the pair (the battle scene never loaded, so there is nothing to undo).
  isExit = true;
}

void BattleNewSceneState::ChangeSceneAnimEnd() {
  waitChangeSceneView = false;
  LoadComplete(true);
}

void BattleNewSceneState::LoadSceneComplete() {
  PlayerDatabase::CheckSceneMusic();
  // The root component is attached at run time to an object found by name. Without an object
  // called BattleNewScene, Lua is not told of the entry and Exit finds nothing to dispose.
  if (auto go = engine::GameObject::Find("BattleNewScene")) {
    if (auto root = go->AddComponent<BattleNewScene>()) root->Init();
  }
}

void BattleNewSceneState::Exit() {
  // A leave makes two calls. The first finds false and just flips it to true; the second, from the
  // next state's MaskComplete, finds true, disposes the root and flips back to false, ready for
  // the next visit.
  if (isExit) {
    if (auto go = engine::GameObject::Find("BattleNewScene")) {
      if (auto root = go->GetComponent<BattleNewScene>()) root->Dispose();
    }
  }
  isExit = !isExit;
}

// ---- 8 CityOutBattle -------------------------------------------------------------------

void CityOutBattleSceneState::Enter(const Value&) {
  auto& csm = CSM();
  csm.isChange = true;
  for (const auto& id : GroupAsText("CityOutBattle")) AppendUnique(enterSceneNeedResList, id);
  LoadManager::Instance().Load(enterSceneNeedResList, [this] { LoadComplete(); }, "CityOutBattle", false);
  csm.animType(eChangeAnim::BeginMask);
  ShowChangeSceneView(ChangeSceneViewMode::switchInBattle);
  SendCover();
}

void CityOutBattleSceneState::LoadComplete() {
  CSM().ChangeScene("worldmap_battle_a", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void CityOutBattleSceneState::LoadSceneComplete() {
  PlayerDatabase::CheckSceneMusic();
  if (auto go = engine::GameObject::Find("CityOutBattleScene")) {
    if (auto root = go->AddComponent<CityOutBattleScene>()) root->Init();
  }
}

void CityOutBattleSceneState::Exit() {
  if (isExit) {
    if (auto go = engine::GameObject::Find("CityOutBattleScene")) {
      if (auto root = go->GetComponent<CityOutBattleScene>()) root->Dispose();
    }
  }
  isExit = !isExit;
}

// ---- 9 BattleMatch3 --------------------------------------------------------------------

void BattleMatch3SceneState::InstallHotFixSources() {
  // The lambdas read the statics when they are called, not now, so installing once is enough and
  // later assignments are seen.
  HotFixManager::SetBattleTypeSource([] { return BattleType; });
  HotFixManager::SetMatch3DataSource([](const std::string& field) -> Value {
    if (field == "argData") return argData;
    if (field == "BattleStartResponseData") return BattleStartResponseData;
    if (field == "BattleStartPvpResponseData") return BattleStartPvpResponseData;
    if (field == "BattleStartBeautyResponseData") return BattleStartBeautyResponseData;
    // An unknown field gives an empty Value rather than an error. LevelId is among those: it is
    // not served by this function.
    return Value();
  });
}

void BattleMatch3SceneState::ResetStaticsForTests() {
  // These two repeat the initialisers in the class and have to be changed together with them.
  LevelId = 10303;
  BattleType = 1;
  BattleStartResponseData = BattleStartPvpResponseData = BattleStartBeautyResponseData = argData = Value();
}

void BattleMatch3SceneState::Enter(const Value&) {
  auto& csm = CSM();
  csm.isChange = true;
  auto& queue = LoadManager::Instance();
  queue.ClearLoadingRes();
  queue.LoadGroup("Battle", [this] { LoadComplete(); }, "Battle", false);
  csm.animType(eChangeAnim::BeginMask);
  ShowChangeSceneView(ChangeSceneViewMode::switchInBattle);
  if (queue.GetWaitLoadResNum() <= 0) waitChangeSceneView = true;
  SendCover();
}

void BattleMatch3SceneState::LoadComplete() {
  // A second loading stage: the group is in, and now the battle code fetches what BattleType calls
  // for. BattleType is read at this moment, so it must be set before the group load ends. The
  // scene change waits for the callback.
  Services::HotFix().PreLoadRes(BattleType, [this](const Args&) -> Value {
    BattleResCallBack();
    return Value();
  });
}

void BattleMatch3SceneState::BattleResCallBack() {
  CSM().ChangeScene("BattleInit", [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void BattleMatch3SceneState::ChangeSceneAnimEnd() {
  waitChangeSceneView = false;
  LoadComplete();
}

void BattleMatch3SceneState::Exit() {
  // This stands outside the isExit pairing, so it runs on both calls of a leave.
  Services::HotFix().OnCloseBattle();
  isExit = !isExit;
}

// ---- 12 SLGPVEBattle -------------------------------------------------------------------

void SLGPVEBattleSceneState::Enter(const Value&) {
  CSM().isChange = true;
  auto& queue = LoadManager::Instance();
  queue.ClearLoadingRes();
  queue.LoadGroup(SLGPVEBattle, [this] { LoadComplete(); }, SLGPVEBattle, false);
}

void SLGPVEBattleSceneState::LoadComplete() {
  auto& csm = CSM();
  // A loading view already covers the screen, so no mask is needed; it stays up through the
  // change, and LoadSceneComplete hides it. Without one the mask has to fade in first.
  if (IsLoadingViewShown()) {
    Global::loadStep = 100;
    csm.animType(eChangeAnim::None);
  } else {
    csm.animType(eChangeAnim::BeginMask);
  }
  csm.ChangeScene(SLGPVEBattle, [this] { MaskComplete(); }, [this] { LoadSceneComplete(); });
}

void SLGPVEBattleSceneState::LoadSceneComplete() {
  if (IsLoadingViewShown()) HideView("LoadingView");
  PlayerDatabase::CheckSceneMusic();
}
