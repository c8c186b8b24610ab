/*
 * Keeps the server clock, the list of data stores and the current login record in one shared
 * State, and picks the scene music. SetSysTime or SetLoginTime stores the server's seconds with
 * the local reading at that moment; SysTimeMS adds the time elapsed since, and Now adds the base
 * date to give the calendar values. Stores enter and leave the list through their constructor and
 * destructor. Clear empties them once and then does nothing until UnLockClear is called.
 */
#include "core/DatabaseManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/Global.h"
#include "core/Services.h"
#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Time.h"

namespace {

// sysTime is in seconds and localTime is the startup clock's reading when it was set, so the two
// must change together. databaseList does not own its stores.
struct State {
  int64_t sysTime = 0;
  float localTime = 0;
  int64_t serverTimeMillis = 0;  // base date: 1970-01-01 plus an optional offset
  std::vector<DataBaseClear*> databaseList;
  bool lockClear = false;
  std::unique_ptr<PlayerDatabase> playerDatabase;
};

// Built on first use, so a store that is a global object can register during static
// initialization, and the list outlives that store.
State& S() {
  static State s;
  return s;
}

// DateTime.MinValue and MaxValue in milliseconds since 1970.
constexpr int64_t kMinMillis = -62135596800000LL;
constexpr int64_t kMaxMillis = 253402300799999LL;

std::string Two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// -- DateTime ---------------------------------------------------------------------------

DatabaseManager::DateTime DatabaseManager::DateTime::FromUnixMillis(int64_t ms) {
  if (ms < kMinMillis || ms > kMaxMillis) errors::ArgumentOutOfRange("value");
  using namespace std::chrono;
  DateTime d;
  d.unixMillis = ms;
  // Rounds down for times before 1970 so that rest stays within 0..86399999. For -1 ms, days is -1
  // and rest is 86399999, which gives 1969-12-31 23:59:59.999.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  d.hour = static_cast<int>(rest / 3600000);
  d.minute = static_cast<int>(rest / 60000 % 60);
  d.second = static_cast<int>(rest / 1000 % 60);
  d.millisecond = static_cast<int>(rest % 1000);
  return d;
}

std::string DatabaseManager::DateTime::ToString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

// -- Clock ------------------------------------------------------------------------------

void DatabaseManager::SetSysTime(int64_t time) {
  auto& s = S();
  s.sysTime = time;
  s.serverTimeMillis = 0;
  s.localTime = engine::Time::realtimeSinceStartup();
}

void DatabaseManager::SetLoginTime(int64_t time, int64_t timeZoneOffset) {
  // Must come before the offset is stored, because SetSysTime resets the base date to zero. If the
  // offset is out of range, the new time is already in place when the error is raised.
  SetSysTime(time);
  if (timeZoneOffset < kMinMillis || timeZoneOffset > kMaxMillis) errors::ArgumentOutOfRange("value");
  S().serverTimeMillis = timeZoneOffset;
}

// The result is in seconds, with a fraction from the local clock; Now multiplies it by 1000.
double DatabaseManager::SysTimeMS() {
  auto& s = S();
  float elapsed = engine::Time::realtimeSinceStartup() - s.localTime;  // single precision
  return static_cast<double>(s.sysTime) + static_cast<double>(elapsed);
}

int32_t DatabaseManager::SysTime() { return checked::ToInt32(SysTimeMS()); }

DatabaseManager::DateTime DatabaseManager::Now() {
  // DateTime.AddSeconds rounds to the millisecond.
  double ms = std::round(SysTimeMS() * 1000.0);
  // Checked while still a double, since converting NaN or a value too large for int64_t is
  // undefined.
  if (!std::isfinite(ms) || ms < static_cast<double>(kMinMillis) || ms > static_cast<double>(kMaxMillis))
    errors::ArgumentOutOfRange("value");
  int64_t add = static_cast<int64_t>(ms);
  int64_t base = S().serverTimeMillis;
  if ((add > 0 && base > kMaxMillis - add) || (add < 0 && base < kMinMillis - add)) errors::ArgumentOutOfRange("value");
  return DateTime::FromUnixMillis(base + add);
}

std::string DatabaseManager::ServerTime() { return Now().ToString(); }

DatabaseManager::DateTime DatabaseManager::GetDateTime(int32_t time) {
  // Widened before multiplying, as present-day seconds times 1000 do not fit in 32 bits.
  return DateTime::FromUnixMillis(S().serverTimeMillis + static_cast<int64_t>(time) * 1000);
}

double DatabaseManager::GetUtcTimeStamp() {
  return static_cast<double>(engine::Engine::Instance().clock().UtcMillis());
}

std::string DatabaseManager::NextDayTime() {
  DateTime d = Now();
  // Counts down to 23:59:59, not to midnight: at 21:30:15 the result is "02:29:44", and
  // NextDayLeftSecond gives the same span as 8984.
  return Two(23 - d.hour) + ":" + Two(59 - d.minute) + ":" + Two(59 - d.second);
}

int32_t DatabaseManager::NextDayLeftSecond() {
  DateTime d = Now();
  return 86399 - (d.hour * 3600 + d.minute * 60 + d.second);
}

// -- Stores -----------------------------------------------------------------------------

DataBaseClear::DataBaseClear() { DatabaseManager::AddToDatabaseList(this); }
DataBaseClear::~DataBaseClear() { DatabaseManager::RemoveFromDatabaseList(this); }

void DatabaseManager::AddToDatabaseList(DataBaseClear* database) {
  if (!database) errors::ArgumentNull("database");
  // Only the pointer is kept. The base constructor calls this before the derived part exists, so
  // the store's Clear must not be called here.
  S().databaseList.push_back(database);
}

void DatabaseManager::RemoveFromDatabaseList(DataBaseClear* database) {
  auto& l = S().databaseList;
  l.erase(std::remove(l.begin(), l.end(), database), l.end());
}

PlayerDatabase& DatabaseManager::GetPlayerDatabase() {
  auto& s = S();
  // Created on demand; the returned reference is valid until ClearAllDataBase or ResetForTests
  // destroys the record.
  if (!s.playerDatabase) s.playerDatabase = std::make_unique<PlayerDatabase>();
  return *s.playerDatabase;
}

// Destroys only the login record, hasLogin included, and leaves the registered stores alone. Clear
// instead keeps the record object and empties its session key.
void DatabaseManager::ClearAllDataBase() { S().playerDatabase.reset(); }

void DatabaseManager::UnLockClear() { S().lockClear = false; }

void DatabaseManager::Clear() {
  auto& s = S();
  if (s.lockClear) return;
  // Set before the work starts, so a Clear called again from the script or from a store returns at
  // once.
  s.lockClear = true;
  Services::Script().CallFunctionNoNeedReturnValue("LuaMain", "ClearDB", Args::Empty());
  // By index: a store's Clear may construct (append) or destroy (remove) stores.
  for (size_t i = 0; i < s.databaseList.size(); ++i) s.databaseList[i]->Clear();
  Services::LoadQueue().ClearAuto();
  if (s.playerDatabase) s.playerDatabase->Clear();
}

int64_t DatabaseManager::sysTime() { return S().sysTime; }
float DatabaseManager::localTime() { return S().localTime; }
bool DatabaseManager::lockClear() { return S().lockClear; }
size_t DatabaseManager::DatabaseCount() { return S().databaseList.size(); }
bool DatabaseManager::HasPlayerDatabase() { return S().playerDatabase != nullptr; }

void DatabaseManager::ResetForTests() {
  auto& s = S();
  s.sysTime = 0;
  s.localTime = 0;
  s.serverTimeMillis = 0;
  // Stores still alive are just forgotten, without being cleared; their destructors later find
  // nothing to remove.
  s.databaseList.clear();
  s.lockClear = false;
  s.playerDatabase.reset();
}

// -- Scene music ------------------------------------------------------------------------

void PlayerDatabase::CheckSceneMusic() {
  if (!Global::sceneFSM) errors::NullReference();
  int32_t state = Global::sceneFSM->GetState();
  auto& fx = Services::Effects();
  switch (state) {
    case 3:
      fx.PlayMusic("bgm_kingdom");
      break;
    case 6:
    case 9:
      fx.PlayMusic("M_Battle");
      break;
    case 2: {
      auto v = ScriptCalls::CallInt(Services::Script(), "LGameUtils", "GetTimelineServerGuideValueStr",
                                    Args{Value("TimelineServerGuideValue")});
      // Without a positive answer from the script no track is started, not even the default one.
      if (v && *v > 0) fx.PlayMusic("bgm_city");
      break;
    }
    default:
      fx.PlayMusic("bgm_loading");
      break;
  }
}
