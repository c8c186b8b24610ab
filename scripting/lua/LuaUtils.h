#pragma once
// The static facade LuaUtils: the per-frame hooks LuaMain.Update / LuaMain.LateUpdate
// through references cached at start-up, native calls into Lua by name ("name.func"), and
// the members the scripts call (resources, texts, bus, logs, SDK, session, device), defined
// in LuaUtilsFacade*.cpp and exported by lua_luautils.cpp.
//
// A cached reference belongs to the state it was taken from: once that state is replaced or
// closed the reference does nothing, and this is logged once. Lua errors reach the caller as
// engine::lua::LuaError (the root object's per-frame guard logs hook errors).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Services.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Application.h"
#include "scripting/lua/LuaManager.h"

class IMessage;
namespace engine {
class GameObject;
class Transform;
class UITexture;
class UILabel;
class UIAtlas;
class Sprite;
class Material;
class Texture;
class Object;
}  // namespace engine

class LuaUtils {
 public:
  // Caches LuaMain.Update and LuaMain.LateUpdate from the current state.
  static void Init();
  static void LuaUpdate();
  static void LuaLateUpdate();
  // Forgets the cached references without releasing them (the state is replaced right after).
  static void ClearForRepair();
  static void SetLuaReady(bool ready) { luaReady = ready; }
  static inline bool luaReady = false;

  // Every result of name.func called with the elements of data; a null array when the system
  // is closed or the function does not exist.
  static Args CallFunction(const std::string& name, const std::string& func, const Args& data);
  // Only while the application runs and the system is open.
  static void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data);
  // Typed call that does not consult IsLuaSystemOpen; R's default when the function is missing.
  template <class R = void, class... A>
  static R InvokeFunction(const std::string& name, const std::string& func, const A&... args) {
    static_assert(sizeof...(A) <= 4, "at most four arguments");
    engine::lua::LuaState* s = LuaManager::Instance().Lua();
    if (!s || !s->isOpen()) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    return s->invoke<R>(name + "." + func, args...);
  }


  // ---- facade members (exported to Lua; native callers use them too) ----------------
  // Every member forwards to the manager that owns the work. A failure is raised as an
  // exception, which the binding layer turns into a Lua error with its message.
  using OptString = std::optional<std::string>;

  // Resources and assets.
  static bool Load(const std::string& loadType, const std::string& id, std::function<void()> callBack);
  static void AddUnLoadAssetTable(const std::string& luaName, const std::string& resourceKey);
  static void ClearUnLoadAssetTable(const std::string& luaName);
  static void RemoveResourceInLoading(const std::string& id);
  static void RemoveResourceGod(const std::string& id);
  static void RemoveResource(const std::string& id, bool unLoad);
  static void UnloadUnusedAssets();
  static Value GetResource(const std::string& package, const std::string& id);
  static std::shared_ptr<engine::GameObject> GetResourceGO(const std::string& package, const std::string& id);
  static std::shared_ptr<engine::Sprite> GetSprite(const std::string& package, const std::string& name);
  // The object id inside the loaded resource id (package takes no part); loads it
  // synchronously as a GameUI asset when it is not loaded, logging the miss.
  static Value GetABResource(const std::string& package, const std::string& id);
  static bool HasResource(const std::string& id);
  static bool HasResourceLoad(const std::string& id);
  static bool HasResourecLocation(const std::string& id);
  static Value ResourcesLoad(const std::string& path);
  static std::shared_ptr<engine::UIAtlas> GetAtlas(const std::string& package, const std::string& id);
  static std::shared_ptr<engine::Material> GetMaterial(const std::string& package, const std::string& name);
  static std::shared_ptr<engine::Texture> GetTexture(const std::string& package, const std::string& name);
  static void SetUITexture(const std::string& package, const std::string& id,
                           const std::shared_ptr<engine::UITexture>& uiTexture, bool isSetDefult);
  static void SetSpriteRenderer(const std::shared_ptr<engine::Transform>& tf, const std::string& package,
                                const std::string& sprName);
  static Args LoadEventTrigger(const std::string& packageName);
  static void EnableAutoDownLoad(bool enable);
  static void AddAutoDownLoadByLevel(int32_t level);
  static std::optional<std::vector<std::string>> GetGroup(const std::string& name);
  static void ClearPoolManager();
  // The first FlagWave on the object or below it gets the texture "Tex_AllianceFlag<flagIdx>"
  // of the loaded resource "MapAllianceFlagTex" (null when that is not a 2D texture); an object
  // without a flag is left alone.
  static void SetAllianceFlag(const std::shared_ptr<engine::GameObject>& gameObject, int32_t flagIdx);
  static void ReplaceLabelFont(const std::shared_ptr<engine::UILabel>& label, const std::string& checkName,
                               const std::string& changeName);
  // Puts the game font's glyphs at size 512 into its texture again (the two names are not used).
  static void SetCustomFont();
  // The font `fontName` of the loaded resource `packageName`, at `size`; nothing when it is not
  // loaded or not a font.
  static void FixCustomFont(const std::string& packageName, const std::string& fontName, int32_t size);

  // Widgets.
  // Shows the first `number` stars of the star row on `go`; an object without one logs an error.
  static void SetStar(const std::shared_ptr<engine::GameObject>& go, int32_t number);

  // Text and language.
  static std::string GetLanguage(const OptString& id, bool enableDeubg = true);
  static std::string Format(const std::string& id, const Args& para);
  static std::string FormatText(const std::string& id, const Args& objs);
  static std::string FormatDesc(const std::string& id, const Args& para);
  static std::vector<std::string> SplitDesc(const std::string& str, char separator);
  static void SetSystemLanguage();
  static std::string GetCurLanguageCode();
  static void TranslateLanguage(const std::string& test);
  static std::string GetTimeChange(int32_t time);
  static std::string GetTimeSpriteChange(int32_t time);
  static std::string CheckUrl(const std::string& message);
  static std::string GetNoSymbolString(const std::string& str);
  static std::string Substring(const std::string& str, int32_t index);
  static int32_t GetStringLength(const OptString& txt);
  static bool CompareToString(const std::string& s1, const std::string& s2);
  static bool IsWordLegal(const std::string& str);
  static int32_t JudgeHaveEmajiAddHeight(const std::string& str, int32_t width, int32_t addHeight);

  // Bus and preferences.
  static void AddMessage(int32_t cmd, const std::shared_ptr<IMessage>& msg);
  static void RemoveMessage(int32_t cmd, const std::shared_ptr<IMessage>& msg);
  static void SendMessage(int32_t cmd, const Args& data);

  // Logs, SDK and session.
  static void SendGMLog(int32_t logId, double time = 0);
  static void SendGMLogBILog(int32_t logId, double time = 0);
  static std::string WrapperJson(const OptString& func, const OptString& info, const OptString* type);
  static bool IsSendLog();
  static void SendGameLogToServer(int32_t step, const std::string& result = "");
  static void CallLuaFunSendGameLogToServer(const OptString& info = std::string());
  static void GMLogin(const std::string& encode, const std::string& id);

  // Device.
  static int32_t GetKeyboardHeight();
  static int32_t RandomInt(int32_t min, int32_t max);
  static float RandomFloat(float min, float max);

  // Whether the cached hooks are set (for the host's own checks and tests).
  static bool HasUpdateHook();

  // The IScriptHost that core calls through Services::Script().
  static std::shared_ptr<IScriptHost> ScriptHost();

  static void ResetForTests();
};
