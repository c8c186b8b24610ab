#pragma once
// Game: the root component on "GameLooper". When the engine creates it, it runs the start-up
// chain (server list, SDK and server-key decision, report URL, SDK bridge components, screen
// and notch measures, managers, bus registrations, asset facade, "GameConfig.txt", scene
// state machine) up to the login road. Every frame it ticks the managers of all subsystems
// in one fixed order under one guard, and after every frame the animation-style managers and
// the Lua late hook under a second guard. It handles the bus commands of the load road, the
// re-login paths and the repair, the application's pause, resume and quit, the start-up
// resource groups and the game start into the home state.
//
// The managers are reached through GameManagers (one method per call); the login road and
// the telemetry live in classes of their own that Game forwards to (IGameLoginRoad,
// IGameReports). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/Services.h"
#include "engine/object/Component.h"
#include "shell/game/GameManagers.h"
#include "shell/login/GameLogin.h"

// The login road the root object forwards to: the login-service request and reply, the
// re-login paths, the server ping and the game-server connect.
class IGameLoginRoad {
 public:
  virtual ~IGameLoginRoad() = default;
  // Game.LoginServerListServer: posts the login JSON to the login service.
  virtual void LoginServerListServer(int32_t index) = 0;
  // Game.OnSDKLoginFail: the retry and ban handling of a failed SDK login answer.
  virtual void OnSDKLoginFail(int32_t code, const std::string& message) = 0;
  // Game.CheckUpdateAndConnect: the version check and the server ping.
  virtual void CheckUpdateAndConnect() = 0;
  // Game.CheckShowLoginNotice: shows the login notice when the payload carries one; true
  // when it did.
  virtual bool CheckShowLoginNotice() = 0;
  virtual void CreateNew(bool isNewUser, int32_t zoneId, int32_t roleId) = 0;
  virtual void CreateNewByRole(int32_t zoneId, int32_t playerId) = 0;
  virtual void CreateNewByChangeRole(int32_t zoneId, int32_t playerId) = 0;
  // Game.Connect: opens the game-server connection once resources, server and update are
  // ready.
  virtual void Connect() = 0;
  // The start-up resources have been requested (resFlag).
  virtual void SetResFlag() = 0;
  // The repair's reset: the three readiness flags false, no completed login exchange.
  virtual void ResetForRepair() = 0;
  // The diagnostic ping of the reference host (on each activation of the root object).
  virtual void TestPing() = 0;
};

// The telemetry and GM step logs the root object forwards to.
class IGameReports {
 public:
  virtual ~IGameReports() = default;
  // Game.SendGMLog: one GM step record.
  virtual void SendGMLog(int32_t logId, float time, const std::string& error, const std::string& other,
                         const std::string& type) = 0;
  // Starts the telemetry sender and the GM log sender, each only when none runs.
  virtual void StartSenders() = 0;
  // Stops the running telemetry sender, if any, and starts a new one.
  virtual void RestartReportSender() = 0;
  // Game.SendRePort: one telemetry record from a JSON text (bus 1023).
  virtual void SendRePort(const std::string& text) = 0;
  // Game.ExceptionReport: the network client's exception callback.
  virtual void ExceptionReport(const std::string& text) = 0;
  // Attaches the log capture to the engine's main-thread and any-thread log callbacks.
  virtual void AttachCapture() = 0;
  // The quit pass: one GM posting pass.
  virtual void QuitPass() = 0;
  // Game.Report: the common fields added, then queued.
  virtual void Report(const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  // Game.isFirst, read by every GM record.
  virtual void SetIsFirst(bool isFirst) = 0;
  // Once per frame on the main thread: refreshes what the capture threads read.
  virtual void FrameSnapshot() = 0;
};

class Game : public engine::MonoBehaviour, public IMessage, public IRootObject, public IGameLoginHost {
 public:
  // What a Game is built with; members left null take the defaults (the live managers, the
  // login road GameLogin and the telemetry GameTelemetry, owned by the Game).
  struct Parts {
    std::shared_ptr<GameManagers> managers;
    std::shared_ptr<IGameLoginRoad> login;
    std::shared_ptr<IGameReports> reports;
  };
  // The parts of the next Game created (tests); the default builds the shell's own.
  static void SetNextParts(Parts parts);
  static void ResetForTests();

  Game();
  std::string typeName() const override { return "Game"; }

  // ---- statics --------------------------------------------------------------------------
  static Game* Instance() { return instance_; }
  static inline bool enterCG = false;
  static inline bool waitCGBackHalcykLogin = false;
  static inline bool waitCGBackLoadResourceGroup = false;
  static inline double runTimeStamp = 0;

  // ---- fields set on the scene object ---------------------------------------------------
  bool testLeftNotch = false;
  bool testRightNotch = false;
  bool enableAutoDownload = false;

  // ---- start-up and login state ---------------------------------------------------------
  bool CloudTest = false;
  bool MasterTest = false;
  bool IsTest = false;
  bool isFirst = false;
  bool isFirstInit = true;
  int32_t TotalResNum = 0;
  int32_t CurResNum = 0;
  // The anchors' notch simulation (the anchor widgets read no notch settings in this build,
  // so the root object keeps what it decided: the landscape fix, its pixel offset, and the
  // forced left or right notch).
  static inline bool notchFixAtLandscape = false;
  static inline int32_t notchFixPixelOffset = 0;
  static inline bool notchTestLeft = false;
  static inline bool notchTestRight = false;
  // The text of the last per-frame exception logged.
  std::optional<std::string> upRes;

  // ---- engine hooks ---------------------------------------------------------------------
  void Awake() override;
  void Update() override;      // the per-frame block
  void LateUpdate() override;  // the after-frame block
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnEnable() override;
  void OnDestroy() override;

  // ---- start-up chain -------------------------------------------------------------------
  void InitAwake();
  void SDKInitAwake();
  void InitAssetManager();
  void LoadGameConfig();
  void LoadGameConfigCallback();
  void InitComponent();
  void InitSDK();
  void InitGameLogin();
  void InitLoad();
  void InitFSM();
  void LoadUpdate() override;
  void HALCYKLoginBeforeUpdateResource();
  void HALCYKLogin() override;
  void BackFromCGScene() override;
  void SetChangeSceneAnimType(int32_t anim) override;
  // Game.SetCdnFullPath: the content-server download root (WebPath = rootPath + "and/").
  static void SetCdnFullPathStatic(const std::string& rootPath);

  // ---- bus, repair ----------------------------------------------------------------------
  void RecvMsg(int32_t cmd, const Args& data) override;
  void RepairStart();
  void ClearGame();

  // ---- resource groups and game start ---------------------------------------------------
  void LoadResGroup() override;
  void LoadResGroupCallback();
  void LoadManifest();
  void LoadInitRes();
  void LoadConfList2();
  void LoadAssetAsyncCallBack();
  void LoadNeedRes();
  void LoadNeedResCallBack();
  void StartGame();
  void OnPlayerLoginSucess();
  void OnPlayerLogined();
  bool CanSetHomeState();
  void OnGetClientConfigComplete(const std::string& fileListVersion);
  void OnClientStartDownLoad();

  // ---- GM steps and funnel events -------------------------------------------------------
  // Game.SendGMLog: one GM record. GM step N is SendGMLog(N) (time 0, no error or other
  // text, type "guide").
  void SendGMLog(int32_t logId, float time, const std::string& error, const std::string& other,
                 const std::string& type);
  // Funnel event `key` ("custom_loss", key, value).
  static void Funnel(const std::string& key, const std::string& value = "1");

  // ---- IRootObject ----------------------------------------------------------------------
  std::shared_ptr<engine::MonoBehaviour> RoutineHost() override;
  void SendGMLog(int32_t step) override { SendGMLog(step, 0, "", "", "guide"); }
  void SendGMLogTime(int32_t step, float time) override { SendGMLog(step, time, "", "", "guide"); }
  void SendGameLogToServer(int32_t step, const std::string& result) override;
  void Report(const std::vector<std::pair<std::string, std::string>>& fields) override;
  void SetCdnFullPath(const std::string& rootPath) override { SetCdnFullPathStatic(rootPath); }
  void OnSDKLoginFail(int32_t code, const std::string& message) override;
  void LoginServerListServer(int32_t index) override;

  // ---- IGameLoginHost (RoutineHost and HALCYKLogin, LoadResGroup, LoadUpdate above) -----
  // Hides the input mask and reloads the game through the connection manager.
  void SwitchNewRestart() override;

  GameManagers& managers() { return *managers_; }
  IGameLoginRoad& login() { return *login_; }
  IGameReports& reports() { return *reports_; }

 private:
  std::shared_ptr<Game> self();
  // The guard of the two blocks: the exception's full text and its stack.
  static std::pair<std::string, std::string> Describe(std::exception_ptr e);
  static std::string VersionText();
  void RegisterBus(std::initializer_list<int32_t> cmds);

  static inline Game* instance_ = nullptr;
  std::shared_ptr<GameManagers> managers_;
  std::shared_ptr<IGameLoginRoad> login_;
  std::shared_ptr<IGameReports> reports_;
  bool servicesInstalled_ = false;
};

void RegisterGameType();
