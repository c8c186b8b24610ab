/*
 * Passes notifications to the Java bridge in two phases: the script pass adds them one by one,
 * then a single push hands them to the system, so SetData has to run the script first. Bridge
 * calls are skipped while ExtendManager has no instance.
 */
#include "platform/LocalNotifactionManager.h"

#include <memory>

#include "core/ClockText.h"
#include "core/Services.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "platform/ExtendManager.h"
#include "platform/PlatformCommon.h"

namespace {
std::unique_ptr<LocalNotifactionManager>& Slot() {
  static std::unique_ptr<LocalNotifactionManager> instance;
  return instance;
}

void CallBridge(const char* method) {
  if (auto em = ExtendManager::Instance()) em->CallAndroidStaticInterface(method);
}
}  // namespace

LocalNotifactionManager& LocalNotifactionManager::Instance() {
  auto& s = Slot();
  if (!s) s = std::make_unique<LocalNotifactionManager>();
  return *s;
}

void LocalNotifactionManager::ResetForTests() { Slot().reset(); }

void LocalNotifactionManager::SetData() {
  ScriptFunctions::CreateLocalNotifaction(Services::Script());
  // The try covers the bridge call alone; an exception from the script call above still reaches
  // the caller.
  try {
    CallBridge(ExtendManager::And_PushNotifictionToSystem);
  } catch (const std::exception& e) {
    engine::Debug::LogWarning(std::string("PushNotifictionToSystem failed: ") + e.what());
  }
}

void LocalNotifactionManager::AddLocalNotification(const std::string& title, const std::string& body,
                                                   double delayTime, const std::string& typeString) {
  // Converted first, so an out-of-range delay throws before anything is logged or scheduled. 90.7
  // becomes 90 and -1.5 becomes -1.
  const int32_t seconds = checked::ToInt32(delayTime);
  engine::Debug::Log("添加本地推送 title = " + title + " ,body = " + body + " ,delay = " + GameUtils::GetTimeHMS(seconds));
  PlatformCommon::AddLocalNotification(title, body, seconds, typeString);
}

void LocalNotifactionManager::Clear() {
  CallBridge(ExtendManager::And_ClearNotification);
  localNotifyIDs.clear();
}
