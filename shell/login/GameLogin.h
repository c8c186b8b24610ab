#pragma once
// The login road of the root object: the login-service request and its reply, the session
// take-over, the SDK login failures and the re-login paths, then the version check, the ping
// of every offered game server, and the game-server connect once the start-up resources, the
// chosen server and the update are all ready. Plus the diagnostic ping of a reference host.
//
// `Game` owns one GameLogin and is its host (IGameLoginHost): it runs the routines and the
// parts of the start-up chain the road hands over to. GM steps and funnel events go through
// Services::Root(). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/runtime/Coroutine.h"
#include "engine/value/Value.h"
#include "engine/web/PingFactory.h"

namespace engine {
class MonoBehaviour;
}

// What the login road needs of the root object and of the managers it drives. The managers'
// calls default to the real managers; tests replace them with a recording host.
class IGameLoginHost {
 public:
  virtual ~IGameLoginHost() = default;
  // The behaviour that runs the ping routines (Game.Instance); null: no routine starts.
  virtual std::shared_ptr<engine::MonoBehaviour> RoutineHost() = 0;
  // Start-up chain steps of the root object.
  virtual void LoadResGroup() = 0;   // the start-up resource groups
  virtual void HALCYKLogin() = 0;    // the SDK login
  virtual void LoadUpdate() = 0;     // the road from the top (the failure dialog's retry)
  virtual void SwitchNewRestart() = 0;  // hides the input mask and reloads the game

  // Managers (defaults: the real ones).
  // ResourcesUpdateManager.CopyCodeRes.
  virtual void CopyCodeRes();
  // GameUpdateManager.AssetVersionUpdateCheck.
  virtual void AssetVersionUpdateCheck(int32_t assetVersion, const std::string& cdn, std::function<void()> continuation);
  // HalcykInterface.SendCmd.
  virtual void SendSDKCmd(const std::string& cmd, const std::string& info);
  // ConnectServerManager.ClearRetry / ClearData / ReStartGameCallback / Connect(false).
  virtual void ClearRetry();
  virtual void ClearConnectData();
  virtual void ReStartGameCallback();
  virtual void ConnectServer();
  // UIManager.HideMask and UIManager.DestroyAllHideView(ignore).
  virtual void HideMask();
  virtual void DestroyAllHideView(const std::vector<std::string>& ignore);
};

class GameLogin {
 public:
  using Json = nlohmann::ordered_json;

  // GM steps of the login road.
  static constexpr int32_t kGMSdkBan = 101012, kGMSdkFail = 101013, kGMSdkFailTip = 101014, kGMReply = 101016,
                           kGMReplyError = 101017, kGMReplyStop = 101018, kGMHttpFail = 101019;
  // The modes of "LoginNoticeView" (LoginNoticeType).
  static constexpr int32_t ForceUpdate = 0, Maintain = 1, Agreement = 2, Notice = 3;
  // The views that stay when a re-login drops the hidden views.
  static inline const std::vector<std::string> kKeptViews = {"MainView", "NetMask", "HeroView"};
  // The reference host of the diagnostic ping (a build setting).
  static inline std::string testPingHost = "205.251.242.103";

  // One diagnostic ping.
  class PingNode {
   public:
    PingNode(int32_t id, std::string ip, float timeout) : ip(std::move(ip)), id(id), timeout(timeout) {}
    std::function<void(PingNode&)> callback;
    std::string ip;
    int32_t id = 0;
    float timeout = 0;
    float pingTime = 0;
    bool isOk = false;
  };

  explicit GameLogin(IGameLoginHost& host);
  ~GameLogin();
  GameLogin(const GameLogin&) = delete;
  GameLogin& operator=(const GameLogin&) = delete;

  // Readiness of the connect.
  bool resFlag = false;
  bool severFlag = false;
  bool UpdateFlag = true;
  // Completed login-service exchanges of this start-up.
  int32_t loginServerCnt = 0;
  // SDK login failures in a row.
  int32_t sdk_retry = 0;
  // The accepted payload of the first login reply.
  std::optional<Json> curPlayInfo;
  bool autoConnect = false;
  std::map<int32_t, std::shared_ptr<PingNode>> pingDic;

  // The request.
  void LoginServerListServer(int32_t timeId);
  void SendAuthLogin(const std::string& url, std::function<void(const std::optional<std::string>&)> callBack,
                     int32_t zoneId, int32_t roleId);
  // The reply of the first request (nullopt after a failed request).
  void LoginServerListServerBack(const std::optional<std::string>& data);
  void ResetLoginDataFromServer(const Json& response, bool autoConnect);
  bool CheckShowForceUpdate(const Json& response);
  bool CheckShowAgreeNotice();
  bool CheckShowLoginNotice();
  void AgreeReConnect();

  // SDK login failures.
  void OnSDKLoginFail(int32_t code, const std::string& msg);
  void DelaySDKReLogin();

  // Re-login paths.
  void CreateNew(bool newUser, int32_t zoneId, int32_t roleId);
  void CreateNewByRole(int32_t zoneId, int32_t playerId);
  void CreateNewByChangeRole(int32_t zoneId, int32_t playerId);
  void NewRoleCallBack(const std::optional<std::string>& data);
  void CreateNewCallBack(const std::optional<std::string>& data);

  // Version check, ping and connect.
  void CheckUpdateAndConnect();
  void UpdataEnd();
  void LoginServerListServerSucess();
  void Connect();
  // Starts the server selection routine over the "addr" list.
  void SendPing(const Json& addr);
  void SetServerInfo(const Json& serverInfo, bool setCache);
  using PingList = std::vector<std::pair<Json, std::unique_ptr<engine::IPing>>>;
  static bool pingFinish(const PingList& list);
  // The fastest answered pair (null when none qualified, isSuc false).
  std::pair<Json, engine::IPing*> FindFastServer(const PingList& list, bool& isSuc);

  // The diagnostic ping, on each activation of the root object.
  void TestPing();
  void AddPing(int32_t id, const std::string& ip, float timeout, std::function<void(PingNode&)> callback);

  // Game.GetStringFromJsonDic: "" for a missing map, key or null value; numbers as digits,
  // booleans as "True"/"False".
  static std::string GetStringFromJsonDic(const Json* map, const std::string& key);

  // The random pick of the fallback selection (uniform in [0, n)).
  std::mt19937 random{std::random_device{}()};

 private:
  // The reply's payload checks before anything is taken over; false (and an error logged)
  // when the reply cannot be used for `code`.
  static bool CheckReply(const Json& reply, const std::string& code);
  static std::optional<Json> ParseReply(const std::string& text);
  static std::string ReplyCode(const Json& reply);
  static const Json* Payload(const Json& reply);
  void ShowLoginFailedDialog(const std::string& code);
  // A funnel event of the login road: value "1" unless the event names another.
  void Funnel(const std::string& key, const std::string& value = "1");
  engine::Routine SendPingRoutine(Json addr);
  // Remembers a started routine (stopped when the road goes), dropping the ended ones.
  void KeepRoutine(engine::Coroutine c);
  engine::Routine PingRoutine(std::shared_ptr<PingNode> node);

  IGameLoginHost& host_;
  std::vector<engine::Coroutine> routines_;
};
