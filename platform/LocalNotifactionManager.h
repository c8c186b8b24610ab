#pragma once
// LocalNotifactionManager: relays the game's local notifications to the Java bridge. Lua
// decides the notifications (LocalNotifactionManager.CreateLocalNotifaction adds each one
// through LuaUtils.AddLocalNotification); SetData runs that when the app goes to the
// background and then hands them to the system; Clear drops them on the way back.
#include <map>
#include <string>

class LocalNotifactionManager {
 public:
  static LocalNotifactionManager& Instance();
  static void ResetForTests();

  // Never filled in this build; Clear empties it.
  std::map<std::string, std::string> localNotifyIDs;

  // Lua's CreateLocalNotifaction, then the bridge's PushNotifictionToSystem; a Java failure
  // is swallowed so that going to the background never stops on it.
  void SetData();
  // Logs the notification with its delay as h:mm:ss and schedules it with the delay in
  // whole seconds, truncated toward zero. A delay outside int32 raises OverflowException.
  void AddLocalNotification(const std::string& title, const std::string& body, double delayTime,
                            const std::string& typeString);
  // The bridge's ClearNotifiction, then empties localNotifyIDs.
  void Clear();
};
