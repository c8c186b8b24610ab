#pragma once
// ConnectServerManager owns the game-server connection's life: it keeps the server address,
// port and account (mirrored in the preference store), opens the connection through the
// client, sends the login request once connected and waits 8 s for the reply, retries a
// failed connect three times on a 5.5 s timer (the last retry of a reliable-UDP connection
// falls back to TCP), shows the disconnect and kick dialogs, and restarts or reloads the
// game by returning to the login scene state. ConnectWaitView is the small reconnect
// countdown view. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/widgets/UILabel.h"
#include "net/NetServices.h"
#include "net/UnitySocket.h"

class ConnectServerManager : public IConnectServerManager,
                             public std::enable_shared_from_this<ConnectServerManager> {
 public:
  enum class eLoginType : int32_t {
    Account = 0,
    Visitors = 1,
    Facebook = 2,
    Google = 3,
    Apple = 4,
    Sdk = 5,
    TestSdkLogin = 6,
    TestSSO = 7,
  };

  static constexpr int32_t ConnectRetryTime = 3;
  static constexpr float kLoginReplySeconds = 8.0f;
  static constexpr int32_t kDefaultPort = 9301;
  static constexpr int32_t kAvatarPort = 9010;
  // The built-in server address behind IP when neither field nor preference holds one.
  static constexpr const char* kDefaultIP = "127.0.0.1";
  // The scene states the flow reads.
  static constexpr int32_t kStateLogin = 1, kStateHome = 2, kStateMap = 3, kStateMatch3 = 9;

  static ConnectServerManager& Instance();
  static std::shared_ptr<ConnectServerManager> Shared();
  static void ResetForTests();

  ~ConnectServerManager() override;

  // Preference-backed properties (each setter also writes the preference).
  std::string Account();
  void SetAccount(const std::string& v);
  std::string IP();
  void SetIP(const std::string& v);
  int32_t PORT();
  void SetPORT(int32_t v);
  std::string AuthUrl();
  void SetAuthUrl(const std::string& v);
  std::string AvatarUrl();

  // Setters of the login road.
  void SetData(const std::string& account, const std::string& ip, int32_t port);
  void SetTestSDKLoginData(int64_t playerId, const std::string& ip, int32_t port, const std::string& avatarUrl);
  // The port text must be a whole decimal number in 0..65535 (FormatException or
  // OverflowException otherwise); nothing is changed on an error.
  void SetServerData(const std::string& serverId, const std::string& serverName, const std::string& ip,
                     const std::string& port, const std::string& avatarUrl);
  void SetTestSSOLoginData(const std::string& testSSOjwt, const std::string& serverId, const std::string& serverName,
                           const std::string& ip, const std::string& port, const std::string& avatarUrl);
  bool IsAccount() const { return loginType == eLoginType::Account; }
  void Init() {}
  void SetDeviceId() {}
  void SetUserInfo() {}

  // Flow operations.
  void Connect(bool isAlert) override;
  void OnConnect(ConnectState state);
  void SendLoginRequestNew();
  void SendReconnectRequest();
  void ClearRetry() override;
  void ClearData();
  void UnConnectTip() override;
  void KickOutByOtherDevice() override;
  void ReStartGame(bool isConnect);
  void ReStartGameCallback() override;
  void ChangeServers() override;
  void AutoReloadOrConnect() override;
  void ReloadGame() override;
  void ForceReConnect() override;
  void OnlineKicked();
  bool CheckOnlineKicked();

  // Fields, in declared order.
  std::string serverCode = "999";
  std::string serverName;
  std::string testSSOjwt;
  std::string ip;
  int32_t port = 0;
  std::string authUrl;
  std::string avatarUrl;
  int64_t loginPlayerId = 0;
  std::string account;
  static inline eLoginType loginType = eLoginType::Visitors;
  static inline int32_t accountMode = 1;  // AccountMode TEST; kept, not read
  int32_t timeId = -1;
  int32_t sendNum = 0;
  int32_t connectNum = 0;
  bool isReStartConnect = false;
  bool isUnConnectTip = false;
  bool isOnlineKicked = false;
  int32_t tipConnectCnt = 0;
  bool useReConnect = false;

 private:
  void LoginStep();
  void RetryStep(ConnectState firstFailure);
  static int32_t SceneState();
};

// The reconnect countdown: "ReconnectTip" filled with 5 minus the whole seconds since Show,
// refreshed on a 0.5 s timer. Its children are "Center/Loading" and the label "Center/Label".
class ConnectWaitView {
 public:
  static constexpr int32_t waitNextTime = 5;
  static constexpr float kTickSeconds = 0.5f;

  // The view's root object (its template); finds the loading child and the label.
  explicit ConnectWaitView(std::shared_ptr<engine::GameObject> root);
  ~ConnectWaitView();
  // Show data: [connect count].
  void Show(const Args& data);
  void Hide();

  std::shared_ptr<engine::GameObject> gameObject;
  std::shared_ptr<engine::GameObject> loading;
  std::shared_ptr<engine::UILabel> connectDecLab;
  int32_t timeId = -1;
  float startTime = 0;
  int32_t connectNum = 0;

 private:
  void Tick();
};
