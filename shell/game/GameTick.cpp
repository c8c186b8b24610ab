// The root object's per-frame and after-frame blocks, its bus commands, the repair, and the
// application's pause, resume and quit.
#include <chrono>
#include <ctime>

#include "core/DotNetFormat.h"
#include "core/Global.h"
#include "engine/il/IlRuntime.h"
#include "engine/lua/LuaRef.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"
#include "shell/ArgsReader.h"
#include "shell/game/Game.h"

namespace {

// Local time in whole seconds counted from 0001-01-01 (local ticks of 100 ns / 10^7).
int64_t LocalSecondsSinceYearOne() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  constexpr int64_t kUnixEpochFromYearOne = 62135596800;  // seconds from 0001-01-01 to 1970-01-01
  return static_cast<int64_t>(now) + static_cast<int64_t>(local.tm_gmtoff) + kUnixEpochFromYearOne;
}

}  // namespace

// {1} is the exception's full text and {2} its stack: the Lua traceback of a Lua error, the
// managed stack of a hot-fix exception. Native exceptions carry no stack, so {2} is empty
// for them and {1} is their type and message.
std::pair<std::string, std::string> Game::Describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const engine::lua::LuaError& ex) {
    return {ex.describe(), ex.traceback()};
  } catch (const engine::il::ManagedException& ex) {
    return {ex.fullTypeName() + ": " + ex.what() + (ex.stackTrace().empty() ? "" : "\n" + ex.stackTrace()),
            ex.stackTrace()};
  } catch (const ScriptError& ex) {
    return {ex.describe(), ""};
  } catch (const std::exception& ex) {
    return {std::string("Exception: ") + ex.what(), ""};
  } catch (...) {
    return {"Exception: unknown", ""};
  }
}

// Global.packageVersion; a client version that is not a decimal integer is shown as it is,
// so that the guard itself never throws.
std::string Game::VersionText() {
  try {
    return std::to_string(Global::packageVersion());
  } catch (const ScriptError&) {
    return Services::Resources().ClientVersion();
  }
}

void Game::Update() {
  reports_->FrameSnapshot();
  GameManagers& m = *managers_;
  try {
    m.ClientUpdate();
    m.WaitManagerUpdate();
    m.HttpManagerUpdate();
    m.ImageManagerUpdate();
    m.SoundManagerUpdate();
    m.ParticleManagerUpdate();
    m.AniPlayManagerUpdate();
    m.TimerManagerUpdate();
    m.LoadManagerUpdate();
    m.CheckVersionManagerUpdate();
    m.UIManagerUpdate();
    m.LuaUpdate();
    m.ResourcesManagerOnUpdate();
    m.HotFixFrameActions();
    m.DownloadManagerUpdate();
  } catch (...) {
    auto [text, stack] = Describe(std::current_exception());
    std::string line = DotNetFormat::Format("Exception Update Gver:{0} \n {1} \n {2}",
                                            Args({Value(VersionText()), Value(text), Value(stack)}));
    if (!upRes || *upRes != line) {
      engine::Debug::LogError(line);
      upRes = line;
    }
  }
}

void Game::LateUpdate() {
  GameManagers& m = *managers_;
  try {
    m.AnimationManagerUpdate();
    m.MoveManagerUpdate();
    m.FlyEffectManagerUpdate();
    m.LuaLateUpdate();
  } catch (...) {
    auto [text, stack] = Describe(std::current_exception());
    engine::Debug::LogError(DotNetFormat::Format("Exception Update Gver:{0} \n {1},StackTrace:{2}",
                                                 Args({Value(VersionText()), Value(text), Value(stack)})));
  }
}

void Game::RecvMsg(int32_t cmd, const Args& data) {
  const std::string what = "Game.RecvMsg " + std::to_string(cmd);
  switch (cmd) {
    case MsgCMD::InitLoad:
    case MsgCMD::InitLoadFromRestartGame:
      InitLoad();
      break;
    case MsgCMD::SaveLog:
      reports_->SendRePort(ArgsReader(data, what).String(0));
      break;
    case MsgCMD::RepairAndRestart:
      RepairStart();
      break;
    case MsgCMD::CreateNewGame:
      login_->CreateNew(true, 0, 0);
      break;
    case MsgCMD::ReStartNewGame:
      login_->CreateNew(false, 0, 0);
      break;
    case MsgCMD::HALCYKReLogin:
      managers_->ShowMask(0.2f);
      HALCYKLogin();
      break;
    case MsgCMD::AddRoleReStartNewGame: {
      ArgsReader args(data, what);
      args.Require(2);
      login_->CreateNewByRole(args.Int(0), args.Int(1));
      break;
    }
    case MsgCMD::ChangeRoleReStartNewGame: {
      ArgsReader args(data, what);
      args.Require(2);
      login_->CreateNewByChangeRole(args.Int(0), args.Int(1));
      break;
    }
    case MsgCMD::PlayerLoginSucess:
      OnPlayerLoginSucess();
      break;
    case MsgCMD::OnLoginNoticeClose:
      login_->CheckUpdateAndConnect();
      break;
    case MsgCMD::OnAgreeNoticeClose:
      if (!login_->CheckShowLoginNotice()) login_->CheckUpdateAndConnect();
      break;
    default:
      break;
  }
}

void Game::RepairStart() {
  isFirstInit = false;
  // The start-up runs again, so the client is not started until it reaches the game anew: the
  // new login state leaves its first login step to the start-up chain (a restart from there
  // would connect before the login reply has named the game server), and a player login waits
  // for the resources as on a first start.
  Global::isFinish = false;
  login_->ResetForRepair();

  GameManagers& m = *managers_;
  m.LoadManagerClearForRepair();
  m.ResourceManagerClearForRepair();
  m.LuaUtilsClearForRepair();
  m.UIManagerDestroyAll();
  m.LuaManagerRelaodInstance();
  m.PoolManagerClear();
  m.ConfigManagerClearDataDic();
  m.ConnectServerManagerClearData();
  m.CheckVersionManagerRemoveUpdateFile();
  m.PrefabSpriteAssetManagerDispose();

  ClearGame();
  InitAwake();
}

void Game::ClearGame() {
  auto go = gameObject();
  std::vector<std::shared_ptr<engine::Component>> doomed;
  for (const auto& c : go->components()) {
    auto behaviour = std::dynamic_pointer_cast<engine::MonoBehaviour>(c);
    if (behaviour && behaviour->typeName() != "Game") doomed.push_back(c);
  }
  for (const auto& c : doomed) engine::Object::DestroyImmediate(c);
  auto tf = go->transform();
  std::vector<std::shared_ptr<engine::GameObject>> children;
  for (int i = 0; i < tf->childCount(); ++i) children.push_back(tf->GetChild(i)->gameObject());
  for (const auto& child : children) engine::Object::DestroyImmediate(child);
}

void Game::OnApplicationPause(bool paused) {
  engine::Debug::Log(std::string("OnApplicationPause=") + (paused ? "True" : "False"));
  GameManagers& m = *managers_;
  if (paused) {
    engine::Application::setTargetFrameRate(2);
    (void)Global::GetAndClearNotificationTypeStrings();
    Services::Effects().PauseMusic();
    Services::Effects().PauseSound();
    if (Global::isFinish && m.HasLogin() && !LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause) {
      try {
        m.ScheduleNotifications();
      } catch (const std::exception&) {
      }
    }
    m.SetAppGoBackgroundTime(LocalSecondsSinceYearOne());
    return;
  }
  LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause = false;
  engine::Application::setTargetFrameRate(Global::FrameRate());
  Services::Effects().ResumeMusic();
  Services::Effects().ResumeSound();
  if (Global::isFinish && m.HasLogin()) {
    m.ClearNotifications();
    m.RefreshFont();
    m.CheckPlayerLongTimeOffLine(60);
    Message::Instance().Send(MsgCMD::AppResume, Args());
  }
}

void Game::OnApplicationQuit() {
  reports_->QuitPass();
  managers_->ClientClose();
}
