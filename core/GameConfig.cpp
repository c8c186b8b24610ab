/*
 * Loads the builtin text "GameConfig" into one process-wide record, turns records back into JSON,
 * and answers platform and network questions from the engine's current state. Instance fills the
 * shared holder on first use through Read, which hands the text to Parse; a parse error leaves the
 * holder as it was, because Parse finishes before the assignment. Calling Read directly builds a
 * new record and frees the old one, so references from Instance do not outlive it or a reset. The
 * platform helpers keep no state.
 */
#include "core/GameConfig.h"

#include <nlohmann/json.hpp>

#include "core/Services.h"
#include "engine/value/ScriptError.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"

namespace {

std::unique_ptr<GameConfig>& Held() {
  static std::unique_ptr<GameConfig> record;
  return record;
}

// An absent key leaves the default in place, but a key holding null is a type error for these bool
// fields, as is 0 or 1, since the library converts only true and false to bool.
template <class T>
void ReadField(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  try {
    out = it->get<T>();
  } catch (const nlohmann::json::exception&) {
    errors::Format(std::string("GameConfig: field \"") + key + "\" has the wrong type");
  }
}

}  // namespace

GameConfig GameConfigManager::Parse(const std::string& text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    errors::Format(std::string("GameConfig: ") + e.what());
  }
  if (!j.is_object()) errors::Format("GameConfig: the text is not a JSON object");
  GameConfig c;
  auto mode = j.find("DefaultLoadMode");
  if (mode != j.end()) {
    // Checked by hand because the library would convert 1.5 to an integer without complaint.
    if (!mode->is_number_integer()) errors::Format("GameConfig: field \"DefaultLoadMode\" has the wrong type");
    auto v = mode->get<int64_t>();
    // Read as 64 bits first so that 2147483648, one above the limit, is reported and not wrapped
    // to a negative mode. The number is not compared with the enumerators.
    if (v < INT32_MIN || v > INT32_MAX) errors::Format("GameConfig: field \"DefaultLoadMode\" is out of range");
    c.DefaultLoadMode = static_cast<LoadAssetMode>(static_cast<int32_t>(v));
  }
  ReadField(j, "TestPattern", c.TestPattern);
  ReadField(j, "gmLog", c.gmLog);
  ReadField(j, "OnLineUrlLogin", c.OnLineUrlLogin);
  ReadField(j, "IsCheckUpdate", c.IsCheckUpdate);
  ReadField(j, "LuaLocal", c.LuaLocal);
  auto path = j.find("CurrentServerPath");
  // Null and absent both leave the optional empty, which ToJson writes as null, so the field
  // survives a round trip.
  if (path != j.end() && !path->is_null()) {
    if (!path->is_string()) errors::Format("GameConfig: field \"CurrentServerPath\" has the wrong type");
    c.CurrentServerPath = path->get<std::string>();
  }
  return c;
}

std::string GameConfig::ToJson() const {
  // The ordered type keeps insertion order; the plain one would sort the keys.
  nlohmann::ordered_json j;
  j["DefaultLoadMode"] = static_cast<int32_t>(DefaultLoadMode);
  j["TestPattern"] = TestPattern;
  j["gmLog"] = gmLog;
  j["OnLineUrlLogin"] = OnLineUrlLogin;
  j["IsCheckUpdate"] = IsCheckUpdate;
  j["LuaLocal"] = LuaLocal;
  if (CurrentServerPath)
    j["CurrentServerPath"] = *CurrentServerPath;
  else
    j["CurrentServerPath"] = nullptr;
  return j.dump();
}

void GameConfigManager::Read() {
  auto text = Services::Resources().GetBuiltinText("GameConfig");
  // Missing or empty text still yields a record of defaults, so Instance does not try the resource
  // again. The error is logged only while playing.
  if (!text || text->empty()) {
    if (engine::Application::isPlaying())
      engine::Debug::LogError(
          "游戏配置未初始化,请停止运行游戏,点击菜单项 游戏配置/Window 选择服务器地址,并点击确定来生成游戏配置");
    Held() = std::make_unique<GameConfig>();
    return;
  }
  Held() = std::make_unique<GameConfig>(Parse(*text));
}

GameConfig& GameConfigManager::Instance() {
  if (!Held()) Read();
  return *Held();
}

// Does not trigger the read, unlike Instance.
bool GameConfigManager::HasInstance() { return Held() != nullptr; }

void GameConfigManager::Save() {
  if (engine::Application::isPlaying()) {
    engine::Debug::LogError("写入游戏配置环境错误");
    return;
  }
  // The editor's writer of "Assets/Resources/GameConfig.txt" is not part of the headless
  // client: there is no editor here, so nothing else happens.
}

const std::vector<std::pair<std::string, GameConfigManager::FieldInfoDescAttribute>>&
GameConfigManager::GameConfigFieldInfoDictionary() {
  static const std::vector<std::pair<std::string, FieldInfoDescAttribute>> dict = {
      {"DefaultLoadMode", {"默认加载方式", false}}, {"TestPattern", {"测试模式", false}},
      {"gmLog", {"是否GM打点", false}},             {"OnLineUrlLogin", {"线上地址登录", false}},
      {"IsCheckUpdate", {"是否检测更新", false}},   {"LuaLocal", {"热梗逻辑本地读取", false}},
  };
  return dict;
}

void GameConfigManager::ResetForTests() { Held().reset(); }

// -- RunPlatformHelper -------------------------------------------------------------------

namespace {
using engine::NetworkReachability;
using engine::RuntimePlatform;
RuntimePlatform Plat() { return engine::Application::platform(); }
NetworkReachability Reach() { return engine::Application::internetReachability(); }
}  // namespace

// The desktop editor runs on Windows or macOS only; a Linux editor is not one of them.
bool RunPlatformHelper::IsEditor() {
  auto p = Plat();
  return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor;
}
bool RunPlatformHelper::IsAndroid() { return Plat() == RuntimePlatform::Android; }
bool RunPlatformHelper::IsIPhone() { return Plat() == RuntimePlatform::IPhonePlayer; }
bool RunPlatformHelper::IsWindowsPlayer() { return Plat() == RuntimePlatform::WindowsPlayer; }
bool RunPlatformHelper::IsWindowsEditor() { return Plat() == RuntimePlatform::WindowsEditor; }
bool RunPlatformHelper::IsWindows() { return IsWindowsEditor() || IsWindowsPlayer(); }
bool RunPlatformHelper::isWIFI() { return Reach() == NetworkReachability::ReachableViaLocalAreaNetwork; }
bool RunPlatformHelper::isCarrierNet() { return Reach() == NetworkReachability::ReachableViaCarrierDataNetwork; }
// True on either kind of connection, so it is not the same as isWIFI.
bool RunPlatformHelper::isNetReachable() { return Reach() != NetworkReachability::NotReachable; }
