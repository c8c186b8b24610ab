/*
 * Forwards static calls to the server clock, the loaders and the scene globals, keeping no state
 * of its own. Date texts take one path: a format is picked, the timestamp becomes a date, and
 * PartsOf reshapes that date for the formatter. The scene calls read pointers in Global that may
 * be unset, and they differ in what follows: a default value, a logged error or a raised one.
 */
#include "scripting/lua/LuaDBHelper.h"

#include <cctype>
#include <charconv>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/HexUtils.h"
#include "net/ConnectServerManager.h"
#include "platform/PlatformManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "scenes/SceneController.h"
#include "scripting/lua/LuaUtilsFacade.h"

namespace {


DotNetFormat::DateTimeParts PartsOf(const DatabaseManager::DateTime& dt) {
  DotNetFormat::DateTimeParts p;
  p.year = dt.year;
  p.month = dt.month;
  p.day = dt.day;
  p.hour = dt.hour;
  p.minute = dt.minute;
  p.second = dt.second;
  // One millisecond is 10000 ticks of 100 ns, so 250 ms gives 2500000.
  p.ticks = dt.millisecond * 10000;
  // 1970-01-01 was a Thursday.
  int64_t days = dt.unixMillis / 86400000;
  // Division truncates toward zero, so a time before 1970 with a remainder belongs to the day
  // before. For -1 ms, days goes from 0 to -1, and (-1 + 7 + 4) % 7 = 3, a Wednesday with Sunday
  // as 0.
  if (dt.unixMillis % 86400000 < 0) --days;
  p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7);
  return p;
}

}  // namespace

int32_t LuaDBHelper::SysTime() { return DatabaseManager::SysTime(); }
double LuaDBHelper::SysTimeMS() { return DatabaseManager::SysTimeMS(); }
std::string LuaDBHelper::ServerTime() { return DatabaseManager::ServerTime(); }
std::string LuaDBHelper::NextDayTime() { return DatabaseManager::NextDayTime(); }
int32_t LuaDBHelper::NextDayTimeSecond() { return DatabaseManager::NextDayLeftSecond(); }

int32_t LuaDBHelper::ServerCode() {
  // Int32 parsing: surrounding white space and one sign allowed; anything else gives 0.
  std::string_view s = ConnectServerManager::Instance().serverCode;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // from_chars accepts a leading minus but not a plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check rejects trailing characters: "12a" stops at the 'a' and gives 0, as does a
  // number too large for int32_t.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

bool LuaDBHelper::Downloading() { return LoadManager::Instance().Downloading(); }

std::string LuaDBHelper::GetDisplayDate(int32_t time, bool isHMS) {
  return GetDisplayDateByFormat(time, isHMS ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
}

std::string LuaDBHelper::GetDisplayDateByFormat(int32_t time, const std::string& format) {
  return DotNetFormat::FormatDate(PartsOf(DatabaseManager::GetDateTime(time)), format);
}

int32_t LuaDBHelper::GetSceneState() { return Global::sceneFSM ? Global::sceneFSM->GetState() : 0; }
int32_t LuaDBHelper::GetPrevStateScene() { return Global::sceneFSM ? Global::sceneFSM->PrevState() : 0; }

void LuaDBHelper::SetSceneState(int32_t state) {
  // Without a state machine the request is logged and dropped, not kept for later.
  if (!Global::sceneFSM) {
    GameUtils::LogError("Global.sceneFSM == null");
    return;
  }
  Global::sceneFSM->SetState(state);
}

float LuaDBHelper::GetCameraScale() {
  // Unlike IsTouch, this has no fallback value to return.
  if (!Global::sceneCtrl) errors::NullReference("LuaDBHelper.GetCameraScale: there is no scene camera controller");
  return Global::sceneCtrl->GetScale();
}

engine::Vector3 LuaDBHelper::GetMapGridPosition(int32_t posX, int32_t posY) {
  auto [px, py] = HexUtils::GridToWorld(posX, posY);
  return engine::Vector3(px, 0, py);
}

bool LuaDBHelper::IsTouch(float delayTime) { return Global::sceneCtrl ? Global::sceneCtrl->IsTouch(delayTime) : true; }

std::optional<std::vector<std::string>> LuaDBHelper::GetConfigText(const std::string& name) {
  return ResourceManager::Instance().GetConfigText(name);
}
std::optional<std::vector<std::string>> LuaDBHelper::GetTerrainTreeCfgText(const std::string& name) {
  return ResourceManager::Instance().GetTreeCfgText(name);
}

bool LuaDBHelper::IsUseSdk() { return Global::isUseSdk; }

void LuaDBHelper::OpenFaq() {
  if (Global::isUseSdk) PlatformManager::Active().SdkFaq("");
}

// Drops only the camera controller; the scene state machine and the SDK flag keep their values.
void LuaDBHelper::ResetForTests() { Global::sceneCtrl.reset(); }
