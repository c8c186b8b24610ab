#pragma once
// The server clock and the registry of per-login data stores.
//
// Clock: the servers tell the client the time in whole seconds; every later question is
// answered as that value plus the local real time elapsed since it was received.
// Stores: every DataBaseClear registers itself when constructed; DatabaseManager::Clear
// empties them all together (once per connection; UnLockClear re-arms it), with the
// script-side data, the automatic background loads and the current PlayerDatabase.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Base of the per-login data stores. The constructor registers the store; the destructor
// unregisters it, so a store that goes away is never cleared through a dangling pointer.
class DataBaseClear {
 public:
  DataBaseClear();
  virtual ~DataBaseClear();
  DataBaseClear(const DataBaseClear&) = delete;
  DataBaseClear& operator=(const DataBaseClear&) = delete;
  virtual void Clear() = 0;
};

// The record of the current game-server login.
class PlayerDatabase {
 public:
  std::string sessionKey;
  bool hasLogin = false;

  bool HasLogIn() const { return hasLogin; }
  void Clear() { sessionKey.clear(); }
  // Starts the background music of the current scene state.
  static void CheckSceneMusic();
};

class DatabaseManager {
 public:
  // A calendar date-time (no time zone), to the millisecond.
  struct DateTime {
    int64_t unixMillis = 0;  // milliseconds since 1970-01-01 00:00:00
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    static DateTime FromUnixMillis(int64_t ms);  // ArgumentOutOfRange outside years 1..9999
    // "yyyy-MM-dd HH:mm:ss"
    std::string ToString() const;
  };

  // Clock.
  static void SetSysTime(int64_t time);
  static void SetLoginTime(int64_t time, int64_t timeZoneOffset);
  static double SysTimeMS();
  static int32_t SysTime();
  static std::string ServerTime();
  static DateTime GetDateTime(int32_t time);
  static double GetUtcTimeStamp();
  static std::string NextDayTime();
  static int32_t NextDayLeftSecond();

  // Stores.
  static void AddToDatabaseList(DataBaseClear* database);
  static void RemoveFromDatabaseList(DataBaseClear* database);
  static PlayerDatabase& GetPlayerDatabase();  // DatabaseManager.PlayerDatabase
  static void ClearAllDataBase();
  static void UnLockClear();
  static void Clear();

  // Introspection.
  static int64_t sysTime();
  static float localTime();
  static bool lockClear();
  static size_t DatabaseCount();
  static bool HasPlayerDatabase();

  static void ResetForTests();

 private:
  static DateTime Now();  // serverTime + SysTimeMS
};
