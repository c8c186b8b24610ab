#pragma once
// The root object's own login road and telemetry behind the seams Game forwards to, and the
// shell's answers to the networking layer's questions (the selected login URL, the clears of
// a dropped login).
#include <memory>

#include "net/NetServices.h"
#include "shell/game/Game.h"
#include "shell/report/GameTelemetry.h"

// GameLogin, with the root object as its host.
class GameLoginRoad : public IGameLoginRoad {
 public:
  explicit GameLoginRoad(IGameLoginHost& host) : login(host) {}
  void LoginServerListServer(int32_t index) override { login.LoginServerListServer(index); }
  void OnSDKLoginFail(int32_t code, const std::string& message) override { login.OnSDKLoginFail(code, message); }
  void CheckUpdateAndConnect() override { login.CheckUpdateAndConnect(); }
  bool CheckShowLoginNotice() override { return login.CheckShowLoginNotice(); }
  void CreateNew(bool isNewUser, int32_t zoneId, int32_t roleId) override { login.CreateNew(isNewUser, zoneId, roleId); }
  void CreateNewByRole(int32_t zoneId, int32_t playerId) override { login.CreateNewByRole(zoneId, playerId); }
  void CreateNewByChangeRole(int32_t zoneId, int32_t playerId) override {
    login.CreateNewByChangeRole(zoneId, playerId);
  }
  void Connect() override { login.Connect(); }
  void SetResFlag() override { login.resFlag = true; }
  void ResetForRepair() override {
    login.UpdateFlag = false;
    login.resFlag = false;
    login.severFlag = false;
    login.loginServerCnt = 0;
  }
  void TestPing() override { login.TestPing(); }

  GameLogin login;
};

// GameTelemetry, its senders running on the root object.
class GameReports : public IGameReports {
 public:
  explicit GameReports(GameTelemetry::Owner owner) : telemetry(std::move(owner)) {}
  void SendGMLog(int32_t logId, float time, const std::string& error, const std::string& other,
                 const std::string& type) override {
    telemetry.SendGMLog(logId, time, error, other, type);
  }
  void StartSenders() override {
    telemetry.StartLogUpdate();
    telemetry.StartGMLogPost();
  }
  void RestartReportSender() override { telemetry.StartLogUpdate(); }
  void SendRePort(const std::string& text) override { telemetry.SendRePort(text); }
  void ExceptionReport(const std::string& text) override { telemetry.ExceptionReport(text); }
  void AttachCapture() override { telemetry.AttachCapture(); }
  void QuitPass() override { telemetry.StartGMLogPostForQuit(); }
  void Report(const std::vector<std::pair<std::string, std::string>>& fields) override { telemetry.Report(fields); }
  void SetIsFirst(bool isFirst) override { telemetry.SetIsFirst(isFirst); }
  void FrameSnapshot() override { telemetry.RefreshThreadSnapshot(); }

  GameTelemetry telemetry;
};

// The networking layer's questions to the shell.
class GameNetShell : public INetShell {
 public:
  bool IsSceneChanging() override;
  void SetChangeAnimNone() override;
  void ClearFlyEffects() override;
  void ClearAniPlay() override;
  std::string CurrentLoginUrl() override;
};
