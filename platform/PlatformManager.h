#pragma once
// The publisher platform layer: a platform component on the scene object "PlatfromInstance"
// that turns the game's requests into JSON payloads for the publisher SDK (through the
// transport of U3dSdk.h) and the SDK's JSON callbacks into account data and bus commands
// 6001-6004. Dormant in this client: Global::isUseSdk stays false and nothing calls
// PlatformManager::InitPlatfrom, so PlatformManager::platfrom stays empty.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "platform/PelorincProtocol.h"
#include "platform/U3dSdk.h"

enum class PlatfromType : int32_t { None = 0, Common = 1, Pelorinc = 2 };

struct SdkAccountInfo {
  std::string userid, iconUrl, sex, sign, timestamp, thirdId, loginTypeStr, serverCode, serverName;
  // md5(userid + timestamp): an identifier of the login for the SDK's own use, not a proof
  // of it (anyone who knows both texts can build it).
  std::string ticket;
  std::string token;
};

struct PelorinCosnt {
  static constexpr const char* PerfTraceAppStart = "App_Start";
  static constexpr const char* PerfTraceUpdate = "Update";
  static constexpr const char* PerfTracePelorinLogin = "Pelorin_Login";
};

class PlatfromBase : public engine::MonoBehaviour {
 public:
  SDKProtocol::Pelorinc::ReturnErrorCode returnErrorCode;
  SDKProtocol::Pelorinc::SDKLoginProtocol loginProtocol;
  SDKProtocol::Pelorinc::OnSDKLoginedProtocol onLoginProtocol;
  SDKProtocol::Pelorinc::SdkRoleLoginProtocol sdkRoleLoginProtocol;
  SDKProtocol::Pelorinc::OnSdkLogoutProtocol sdkLogoutProtocol;
  SDKProtocol::Pelorinc::SdkPayProtocol sdkPayProtocol;
  SDKProtocol::Pelorinc::OnSdkPayProtocol onSdkPayProtocol;
  SDKProtocol::Pelorinc::SdkUserCenterProtocol userCenterProtocol;
  SDKProtocol::Pelorinc::LocalPushNotifyProtocol localPushNotify;
  std::unique_ptr<U3dSdkBase> sdk;
  bool isSdkInit = false;
  bool sdkRoleLoginedComplate = false;
  SdkAccountInfo account;

  // Registers the Java side's callbacks by name.
  void Awake() override;

  // The transport: U3dSdkAndroid when Global::isLog, isRelease or isUseSdk is set; else the
  // plain base (logs the error "Use U3dSdkBase" and clears sdkRoleLoginedComplate).
  void Init();

  virtual void SdkInit();
  virtual void OnSdkInit(const std::string& result);
  virtual void SdkLogin(const Args& args);
  virtual void OnSdkLogin(const std::string& loginJson);
  virtual void SdkPay(const Args& args);
  virtual void OnSdkPay(const std::string& json);
  virtual void SdkRoleLogin(const Args& args);
  virtual void OnSdkRoleLogin(const std::string& result);
  virtual void OnSdkLogout(const std::string& result);
  virtual void SdkAdsWall(bool isBulletinBoard, float bRatio, float fBillBoardRatio);
  virtual void OnAdsWallClose(bool) {}
  virtual void TrackCoustomEvent(const Args&) {}
  virtual void TrackRoleEvent(const Args&) {}
  virtual void TrackPurchaseEvent(const Args&) {}
  virtual bool GlobalPushNotifyState();
  virtual bool GlobalPushNotifyStateWithIndentifier(const std::string& guilID);
  virtual void ChangeGlobalPushState(bool state);
  virtual void ChangeIndentifierGlobalPushState(bool state, const std::string& guilID);
  virtual void PushActiveGroupWithName(const std::string& activeName);
  virtual void LocalPushNotify(const Args&) {}
  virtual void CancleLoclPushNotify(const std::string& localID);
  virtual void FacebookShare(const Args&) {}
  virtual void FacebookInviate(const Args&) {}
  virtual void OpenAssist();
  virtual void OpenUserCenter(const Args& args);
  virtual void SetLanaguage(const std::string& lanaguage);
  virtual void QueryStorePrice(const Args&) {}
  virtual void OnQueryStorePrice(const std::string&) {}
  virtual void OnAdsWallClosed() {}
  virtual void OnInternalWebViewClosed() {}
  virtual void PerfStartTrace(const std::string&) {}
  virtual void PerfStopTrace(const std::string&) {}
  virtual void SdkFaq(const std::string& json);
  virtual void OpenSDKInternalWebView(const std::string& url);
  // Drops every cached Java handle (AndroidPlatformTool::Clear).
  virtual void Clear();

 protected:
  static std::string CurrentLanguage();
};

class PelorinPlatform : public PlatfromBase {
 public:
  SDKProtocol::Pelorinc::TrackCoustomEventProtocol trackCoustomProtocol;
  SDKProtocol::Pelorinc::TrackRoleEventProtocol trackRoleProtocol;
  SDKProtocol::Pelorinc::TrackPurchaseEventProtocol trackPurchaseProtocol;
  SDKProtocol::Pelorinc::LocalPushNotifyProtocol localPushNotifyProtocol;
  SDKProtocol::Pelorinc::QueryStorePriceProtocol queryStorePriceProtocol;

  void SdkLogin(const Args& args) override;
  void TrackCoustomEvent(const Args& args) override;
  void TrackRoleEvent(const Args& args) override;
  void TrackPurchaseEvent(const Args& args) override;
  // (id, title, body, delay): a delay that is not above 0 is refused with an error log.
  void LocalPushNotify(const Args& args) override;
  void QueryStorePrice(const Args& args) override;
  void PerfStartTrace(const std::string& traceName) override;
  void PerfStopTrace(const std::string& traceName) override;
};

class PlatformManager {
 public:
  static PlatformManager& Instance();
  static void ResetForTests();

  static inline std::shared_ptr<PlatfromBase> platfrom;
  static inline std::string OSPlatfrom;

  std::string platfromName, appID, appKey;
  PlatfromType platfromType = PlatfromType::None;
  std::shared_ptr<engine::GameObject> platfromGo;

  // Caches the running activity and its "sdk" object, points the transport at them, then
  // selects the platform.
  void InitPlatfrom(PlatfromType type);
  // Finds or creates "PlatfromInstance"; only Pelorinc adds (once) a PelorinPlatform.
  void SelectPlatfrom(PlatfromType type);
  void Clear();

  // The publisher account's user id when a platform is set, else "".
  static std::string AccountUserId();
  // The active platform component; NullReferenceException while none is selected.
  static PlatfromBase& Active();
};
