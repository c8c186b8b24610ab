#pragma once
// The transport under the publisher platform layer. U3dSdkBase is the set of SDK operations
// that do nothing (the two push-state queries answer false); U3dSdkAndroid forwards each one
// by Java method name to the publisher SDK object that AndroidPlatformTool caches under
// (curCallClass, curCallObject), read at the moment of the call. A failing Java call abandons
// the operation and the exception is logged; a query then answers false.
#include <string>

#include "engine/object/Component.h"

class U3dSdkBase {
 public:
  virtual ~U3dSdkBase() = default;

  virtual void PerfStartTrace(const std::string&) {}
  virtual void PerfStopTrace(const std::string&) {}
  // Writes "SdkInit" to the debug log.
  virtual void SdkInit();
  virtual void SdkLogin(const std::string&) {}
  virtual void SdkLoginOut() {}
  virtual void SdkRoleLogin(const std::string&) {}
  virtual void SdkAdsWall(bool, float, float) {}
  virtual void SdkPay(const std::string&) {}
  virtual void SdkSetLanguage(const std::string&) {}
  virtual void SdkShareFacebook(const std::string&) {}
  virtual void SdkOpenUserSetting(const std::string&) {}
  virtual void TrackCoustomEvent(const std::string&) {}
  virtual void TrackRoleEvent(const std::string&) {}
  virtual void TrackPurchaseEvent(const std::string&) {}
  virtual bool GlobalPushNotifyState() { return false; }
  virtual bool GlobalPushNotifyStateWithIndentifier(const std::string&) { return false; }
  virtual void ChangeGlobalPushState(bool) {}
  virtual void ChangeIndentifierGlobalPushState(bool, const std::string&) {}
  virtual void PushActiveGroupWithName(const std::string&) {}
  virtual void QuitIndentifierGlobalPushState(const std::string&) {}
  virtual void LocalPushNotify(const std::string&) {}
  virtual void CancleLoclPushNotify(const std::string&) {}
  virtual void FacebookShare(const std::string&) {}
  virtual void FacebookInviate(const std::string&) {}
  virtual void OpenAssist() {}
  virtual void QueryStorePrice(const std::string&) {}
  virtual void SdkFaq(const std::string&) {}
  virtual void OpenSDKInternalWebView(const std::string&) {}
};

// TrackPurchaseEvent and SdkShareFacebook are not forwarded; FacebookShare and
// FacebookInviate do nothing; SdkFaq calls the Java method without the JSON.
class U3dSdkAndroid : public U3dSdkBase {
 public:
  void PerfStartTrace(const std::string& traceName) override;
  void PerfStopTrace(const std::string& traceName) override;
  void SdkInit() override;
  void SdkLogin(const std::string& prama) override;
  void SdkLoginOut() override;
  void SdkRoleLogin(const std::string& param) override;
  void SdkAdsWall(bool isBulletinBoard, float bRatio, float fBillBoardRatio) override;
  void SdkPay(const std::string& payJson) override;
  void SdkSetLanguage(const std::string& languageID) override;
  void SdkOpenUserSetting(const std::string& json) override;
  void TrackCoustomEvent(const std::string& json) override;
  void TrackRoleEvent(const std::string& json) override;
  bool GlobalPushNotifyState() override;
  bool GlobalPushNotifyStateWithIndentifier(const std::string& guilID) override;
  void ChangeGlobalPushState(bool state) override;
  void ChangeIndentifierGlobalPushState(bool state, const std::string& guilID) override;
  void PushActiveGroupWithName(const std::string& activeName) override;
  void QuitIndentifierGlobalPushState(const std::string& guildID) override;
  void LocalPushNotify(const std::string& json) override;
  void CancleLoclPushNotify(const std::string& localID) override;
  void FacebookShare(const std::string&) override {}
  void FacebookInviate(const std::string&) override {}
  void OpenAssist() override;
  void QueryStorePrice(const std::string& json) override;
  void SdkFaq(const std::string& json) override;
  void OpenSDKInternalWebView(const std::string& url) override;
};

// A component with four receivers that do nothing; nothing creates or calls it.
class U3dSdkListener : public engine::MonoBehaviour {
 public:
  void OnSdkInit() {}
  void OnSdkLogin(const std::string&) {}
  void OnSdkLoginOut() {}
  void OnSdkPayResult(const std::string&) {}
};
