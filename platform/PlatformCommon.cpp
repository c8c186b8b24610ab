/*
 * Forwards device requests to the Java side, mostly through ExtendManager, while HideSystemUI goes
 * to the running activity through AndroidPlatformTool. A missing ExtendManager is met in two ways:
 * the country, network, MAC and OS queries and the store page raise a null-reference error, and
 * the other calls do nothing or fall back to a default. The PlatformService methods pass events to
 * HalcykInterface and the language to the selected platform.
 */
#include "platform/PlatformCommon.h"

#include "engine/runtime/Application.h"
#include "engine/runtime/Screen.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/ExtendManager.h"
#include "platform/HalcykInterface.h"
#include "platform/PlatformManager.h"
#include "platform/PlatformSettings.h"

std::string PlatformCommon::GetCountry() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference();
  // The fallback is returned but not stored, so a country set later shows up on the next call.
  return em->country.empty() ? "CN" : em->country;
}

std::string PlatformCommon::GetNetwork() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference();
  // Java is asked only while the cached text is empty. The answer is read from the field, not from
  // the call, so the result is still empty if nothing has filled the field by then, and the next
  // call asks again.
  if (em->network.empty()) em->Call("GetNetwork", Args::Empty());
  return em->network;
}

std::string PlatformCommon::GetMac() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference();
  if (em->mac.empty()) em->Call<std::string>("GetMac", Args::Empty());
  return em->mac;
}

std::string PlatformCommon::GetOSVersion() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference();
  if (em->systemSoftware.empty()) em->Call("GetSystemSoftware", Args::Empty());
  return em->systemSoftware;
}

void PlatformCommon::OpenComment() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference();
  // The identifier is appended with no separator, so storePage must already end where the package
  // name begins.
  em->OpenUrl(PlatformSettings::storePage + engine::Application::identifier());
}

void PlatformCommon::CopyText(const std::string& copyText) {
  if (auto em = ExtendManager::Instance()) em->CallAndroidStaticInterface("CopyTextToClipboard", Args{copyText});
}

void PlatformCommon::HideSystemUI(bool bHide) {
  AndroidPlatformTool::Instance().StaticObjectCall(PlatformSettings::playerClass, "currentActivity", "HideSystemUI",
                                                   Args{bHide});
}

void PlatformCommon::CheckNotificationAuthorization() {
  if (auto em = ExtendManager::Instance()) em->CallAndroidStaticInterface(ExtendManager::And_CheckNotificationAuthorization);
}

void PlatformCommon::AddLocalNotification(const std::string& title, const std::string& body, int32_t delayTime,
                                          const std::string& typeString) {
  if (auto em = ExtendManager::Instance()) {
    // The Value wrappers pass the delay and the trailing zero as 32-bit integers.
    em->CallAndroidStaticInterface(ExtendManager::And_AddNotification,
                                   Args{engine::Application::productName(), title, body, Value(delayTime), typeString,
                                        Value(int32_t{0})});
  }
}

std::string PlatformCommon::GetNotificationsStringData() {
  auto em = ExtendManager::Instance();
  if (!em) return "";
  // Only ScriptError becomes an empty result; other exception types reach the caller.
  try {
    return em->CallAndroidStaticInterface<std::string>(ExtendManager::And_GetNotificationsStringData);
  } catch (const ScriptError&) {
    return "";
  }
}

bool PlatformCommon::IsPackageUseSDK() {
  auto em = ExtendManager::Instance();
  return em ? em->CallAndroidStaticInterface<bool>("IsSdkPackage") : false;
}

bool PlatformCommon::IsLowLevelDevice() {
  // Memory is tested first so that a small device needs no bridge call. 4199 MB is low-end at
  // once; 6144 MB with 4 cores is low-end too, and with 5 it is not.
  if (engine::SystemInfo::systemMemorySize() < kLowMemoryMB) return true;
  auto em = ExtendManager::Instance();
  const int32_t cores = em ? em->CallAndroidStaticInterface<int32_t>("getNumberOfCPUCores") : 0;
  return cores < kLowCores;
}

// PlatformService keeps no state of its own; its methods only forward, so the registered object
// needs no setup.
void PlatformCommon::Register() { Services::SetPlatform(std::make_shared<PlatformService>()); }

void PlatformService::SendCustomEvent(const std::string& eventId, const std::string& eventKey,
                                      const std::string& eventValue) {
  HalcykInterface::SendCustomEvent(eventId, eventKey, eventValue);
}

void PlatformService::SendCustomEventNew(const std::string& eventName, const std::string& other) {
  HalcykInterface::SendCustomEventNew(eventName, other);
}

void PlatformService::SetLanaguage(const std::string& language) {
  // Without a selected platform the change is dropped here; PlatfromBase::SdkInit later sends the
  // current language itself.
  if (PlatformManager::platfrom) PlatformManager::platfrom->SetLanaguage(language);
}

void PlatformService::PlayerLoginEnd() { HalcykInterface::PlayerLoginEnd(); }

void PlatformService::SendCmd(const std::string& cmd, const std::string& info) { HalcykInterface::SendCmd(cmd, info); }
