// Lua glue of the three host facades: LuaUtils' members, LuaUtilsCallAfterCheckGlobalVersionCode
// and LuaDBHelper. Every member is exported under its own name; trailing defaults may be
// left out. A member called with more arguments than its longest form raises an argument-
// count error naming the member, so a script's mistake shows instead of being ignored.
// Members whose owning subsystem is not part of this build raise "... is not implemented".
#include "engine/lua/Binding.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "fx/CommonFxLogic.h"
#include "fx/ParticleClipper.h"
#include "fx/ItemHarvestManager.h"
#include "net/NetServices.h"
#include "platform/ExtendManager.h"
#include "platform/FaqManager.h"
#include "platform/HalcykInterface.h"
#include "platform/LocalNotifactionManager.h"
#include "platform/PlatformManager.h"
#include "platform/PlatformCommon.h"
#include "resources/update/GlobalConstants.h"
#include "scripting/lua/LuaDBHelper.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"
#include "scripting/lua/LuaUtilsFacade.h"
#include "scripting/lua/LuaView.h"
#include "scripting/lua/ScriptBindings.h"
#include "ui/UIHelper.h"
#include "ui/button/ButtonLocker.h"

#include "core/Global.h"
#include "engine/runtime/PlayerPrefs.h"

namespace {

using engine::lua::Defaults;
using engine::lua::LuaFunction;
using engine::lua::StaticBuilder;
using GameObjectPtr = std::shared_ptr<engine::GameObject>;
using TransformPtr = std::shared_ptr<engine::Transform>;
using ComponentPtr = std::shared_ptr<engine::Component>;
using OptString = std::optional<std::string>;

// A widget argument, crossing as a component: a null or destroyed one, or one of another
// kind, raises naming the member.
template <class T>
std::shared_ptr<T> Need(const ComponentPtr& c, const std::string& member, const char* kind) {
  // Null has to be tested before the cast, since a dynamic cast of null also gives null and would
  // be reported as a component of the wrong kind. The error calls in this file are relied on to
  // throw: the code after them uses the pointer without another test.
  if (!c) errors::NullReference(member + ": the " + std::string(kind) + " is null or destroyed");
  // The cast looks at the object's real class, so a derived widget is accepted where its base is
  // asked for: a UITexture passes Need with UIWidget in FixRender.
  auto t = std::dynamic_pointer_cast<T>(c);
  if (!t) errors::InvalidCast(member + ": the component is not a " + kind);
  return t;
}
// The same for null-safe members: null stays null.
template <class T>
std::shared_ptr<T> Maybe(const ComponentPtr& c, const std::string& member, const char* kind) {
  // Only null is forgiven here. A live component of another kind still goes through Need and
  // raises, so handing a sprite to ReplaceLabelFont is reported rather than ignored.
  return c ? Need<T>(c, member, kind) : nullptr;
}
// Guards the button members, which go on to use the object at once. The member comes in with its
// table name in front, because it forms the start of the message a script sees.
void NeedObject(const GameObjectPtr& go, const std::string& member) {
  if (!go) errors::NullReference(member + ": the scene object is null or destroyed");
}

// Being noreturn lets a lambda with a result type, such as GetUrlData's, end in this call without
// a return statement. The prefix is fixed, so Absent("GetUrlData", ...) reports
// LuaUtils.GetUrlData; members of the other table have to use Absent2.
[[noreturn]] void Absent(const char* member, const char* owner) { facade::NotBuilt(std::string("LuaUtils.") + member, owner); }

// Members bound by function pointer hand their arguments straight on. A lambda stands where an
// argument has to be checked, converted or dropped first, or where the member accepts its
// arguments and does nothing, as AddAllianceBaseFlag and ReplaceCustomFont do.
void RegisterResources(StaticBuilder& b) {
  // The load completes later: a callback whose Lua state has been closed by then is skipped.
  b.function("Load", [](std::string loadType, std::string id, LuaFunction cb) {
     // With a nil callback this stays an empty std::function, so LuaUtils::Load can tell that
     // nobody waits. Otherwise the closure keeps its own copy of the Lua function, which has to
     // outlive this call because the load ends later.
     std::function<void()> done;
     if (cb) done = [cb] {
       if (cb.valid()) cb.call();
     };
     // The closure is moved into the load, so done must not be used after this line.
     return LuaUtils::Load(loadType, id, std::move(done));
   })
      .function("AddUnLoadAssetTable", &LuaUtils::AddUnLoadAssetTable)
      .function("ClearUnLoadAssetTable", &LuaUtils::ClearUnLoadAssetTable)
      .function("RemoveResourceInLoading", &LuaUtils::RemoveResourceInLoading)
      .function("RemoveResourceGod", &LuaUtils::RemoveResourceGod)
      .function("RemoveResource", &LuaUtils::RemoveResource)
      .function("UnloadUnusedAssets", &LuaUtils::UnloadUnusedAssets)
      .function("GetResource", &LuaUtils::GetResource)
      .function("GetResourceGO", &LuaUtils::GetResourceGO)
      .function("GetSprite", &LuaUtils::GetSprite)
      .function("GetABResource", &LuaUtils::GetABResource)
      .function("HasResource", &LuaUtils::HasResource)
      .function("HasResourceLoad", &LuaUtils::HasResourceLoad)
      .function("HasResourecLocation", &LuaUtils::HasResourecLocation)
      .function("ResourcesLoad", &LuaUtils::ResourcesLoad)
      .function("GetAtlas", &LuaUtils::GetAtlas)
      .function("GetMaterial", &LuaUtils::GetMaterial)
      .function("GetTexture", &LuaUtils::GetTexture)
      .function("SetUITexture",
                [](std::string package, std::string id, ComponentPtr w, bool isSetDefult) {
                  // The widget is resolved while the arguments are being built, so a nil or wrong
                  // widget raises before LuaUtils::SetUITexture runs and before anything is
                  // requested or announced.
                  LuaUtils::SetUITexture(package, id, Need<engine::UITexture>(w, "LuaUtils.SetUITexture", "UITexture"),
                                         isSetDefult);
                })
      .function("SetSpriteRenderer", &LuaUtils::SetSpriteRenderer)
      .function("SetSpriteRendererEDC",
                [](TransformPtr, std::string, std::string) { Absent("SetSpriteRendererEDC", "the edge-cut sprite look-up (ResourceManager.GetSpriteEDC)"); })
      .function("LoadEventTrigger", &LuaUtils::LoadEventTrigger)
      .function("EnableAutoDownLoad", &LuaUtils::EnableAutoDownLoad)
      .function("AddAutoDownLoadByLevel", &LuaUtils::AddAutoDownLoadByLevel)
      .function("GetGroup", &LuaUtils::GetGroup)
      .function("ClearPoolManager", &LuaUtils::ClearPoolManager)
      .function("SetAllianceFlag", &LuaUtils::SetAllianceFlag)
      .function("AddAllianceBaseFlag", [](GameObjectPtr) {})
      .function("SetCustomFont", [](OptString, OptString) { LuaUtils::SetCustomFont(); })
      .function("FixCustomFont", &LuaUtils::FixCustomFont)
      .function("ReplaceCustomFont", [](GameObjectPtr) {})
      .function("ReplaceLabelFont", [](ComponentPtr label, std::string checkName, std::string changeName) {
        // Maybe turns nil into a null label that LuaUtils::ReplaceLabelFont receives and ignores,
        // so a script needn't test the label first. Any other kind of component raises.
        LuaUtils::ReplaceLabelFont(Maybe<engine::UILabel>(label, "LuaUtils.ReplaceLabelFont", "UILabel"), checkName,
                                   changeName);
      });
}

// Several members share one implementation and differ in a fixed argument: Format and FormatDirect
// are the same function under two names, and the SplitDesc trio differs only in the separator, a
// comma, a semicolon or an underscore.
void RegisterText(StaticBuilder& b) {
  // Builds one look-up function per suffix, so GetLanguageForName1('x') asks for the key
  // "x_1_name". The suffix is kept as a bare pointer, not copied, so callers have to pass string
  // literals, which live as long as the program.
  auto lang = [](const char* suffix) {
    return [suffix](OptString id) {
      // A nil id has to be stopped here, because reading an empty optional on the next line would
      // be undefined. The same error name, "id", is what a script gets from GetLanguage(nil).
      if (!id) errors::ArgumentNull("id");
      // Passing true means that a missing text is marked while LanguageManager::DebugKey is on;
      // unlike with GetLanguage, a script can't turn this off for the suffixed forms.
      return LuaUtils::GetLanguage(*id + suffix, true);
    };
  };
  // The lambda selects the form of GetLanguage that takes an optional id, so nil reaches the
  // function and raises there. Defaults(true) fills only the last argument: GetLanguage('a') runs
  // as GetLanguage('a', true).
  b.function("GetLanguage", [](OptString id, bool enableDeubg) { return LuaUtils::GetLanguage(id, enableDeubg); },
             Defaults(true))
      .function("GetLanguageForName", lang("_name"))
      .function("GetLanguageForName1", lang("_1_name"))
      .function("GetLanguageForInfo", lang("_description"))
      .function("GetLanguageForInfo1", lang("_1_description"))
      .function("Format", &LuaUtils::Format)
      .function("FormatDirect", &LuaUtils::Format)
      .function("FormatText", &LuaUtils::FormatText)
      .function("FormatDesc", &LuaUtils::FormatDesc)
      .function("SplitDesc", [](std::string s) { return LuaUtils::SplitDesc(s, ','); })
      .function("SplitDesc1", [](std::string s) { return LuaUtils::SplitDesc(s, ';'); })
      .function("SplitDesc2", [](std::string s) { return LuaUtils::SplitDesc(s, '_'); })
      .function("SetSystemLanguage", &LuaUtils::SetSystemLanguage)
      .function("GetCurLanguageCode", &LuaUtils::GetCurLanguageCode)
      .function("TranslateLanguage", &LuaUtils::TranslateLanguage)
      .function("GetTimeChange", &LuaUtils::GetTimeChange)
      .function("GetTimeSpriteChange", &LuaUtils::GetTimeSpriteChange)
      .function("CheckUrl", &LuaUtils::CheckUrl)
      .function("GetUrlData", [](ComponentPtr label) -> OptString {
        // Called for its checks alone; the returned label is dropped. A nil or wrong component
        // therefore gets its own error, and only a real UILabel reaches the "not implemented" one.
        Need<engine::UILabel>(label, "LuaUtils.GetUrlData", "UILabel");
        Absent("GetUrlData", "the toolkit's link look-up at a point (UILabel.GetUrlAtPosition)");
      })
      .function("GetNoSymbolString", &LuaUtils::GetNoSymbolString)
      .function("Substring", &LuaUtils::Substring)
      .function("GetStringLength", &LuaUtils::GetStringLength)
      .function("CompareToString", &LuaUtils::CompareToString)
      .function("IsWordLegal", &LuaUtils::IsWordLegal)
      .function("JudgeHaveEmajiAddHeight", &LuaUtils::JudgeHaveEmajiAddHeight);
}

// AddMessage and RemoveMessage are each registered twice, and the type of the second argument, a
// function or a LuaView, decides which form runs. The preference getters use fixed fallbacks, ""
// and 0, so a script that must tell a missing key from a stored 0 has to ask PlayerPrefsHasKey.
void RegisterBusAndPrefs(StaticBuilder& b) {
  // A Lua function can't sit on the bus itself, so facade::LuaListenerFor supplies a listener for
  // the pair of command and function. RemoveMessage has to go through the same look-up with the
  // same pair to reach the listener added here. The flag is true for adding and false for
  // removing, where a function that was never added leads to nothing.
  b.function("AddMessage",
             [](int32_t cmd, LuaFunction fn) { LuaUtils::AddMessage(cmd, facade::LuaListenerFor(cmd, fn, true)); })
      .function("AddMessage", [](int32_t cmd, std::shared_ptr<LuaView> v) { LuaUtils::AddMessage(cmd, v); })
      .function("RemoveMessage",
                [](int32_t cmd, LuaFunction fn) { LuaUtils::RemoveMessage(cmd, facade::LuaListenerFor(cmd, fn, false)); })
      .function("RemoveMessage", [](int32_t cmd, std::shared_ptr<LuaView> v) { LuaUtils::RemoveMessage(cmd, v); })
      .function("SendMessage", &LuaUtils::SendMessage)
      .function("PlayerPrefsHasKey", [](std::string k) { return engine::PlayerPrefs::HasKey(k); })
      .function("PlayerPrefsGetString", [](std::string k) { return engine::PlayerPrefs::GetString(k, ""); })
      .function("PlayerPrefsSetString", [](std::string k, std::string v) { engine::PlayerPrefs::SetString(k, v); })
      .function("PlayerPrefsGetInt", [](std::string k) { return static_cast<int32_t>(engine::PlayerPrefs::GetInt(k, 0)); })
      .function("PlayerPrefsSetInt", [](std::string k, int32_t v) { engine::PlayerPrefs::SetInt(k, v); })
      .function("PlayerPrefsDelete", [](std::string k) { engine::PlayerPrefs::DeleteKey(k); })
      .function("GetAssetVersion", [] { return GlobalConstants::AssetVersion; })
      .function("GetClientVersion", [] { return GlobalConstants::ClientVersion; });
}

// Calls are forwarded to four places: LuaUtils for logs, HalcykInterface for SDK commands, the
// message bus for changes of role, and the connect server for reconnects. ReloadGame and
// ServerReloadGame are two names for one call.
void RegisterSdkAndSession(StaticBuilder& b) {
  // The trailing number may be left out, so SendGMLog(101032) runs as SendGMLog(101032, 0.0).
  // SendGMLogBILog follows the same rule.
  b.function("SendGMLog", &LuaUtils::SendGMLog, Defaults(0.0))
      .function("SendGMLogBILog", &LuaUtils::SendGMLogBILog, Defaults(0.0))
      .function("SendHalcykCmd", [](std::string cmd, std::string info) { HalcykInterface::SendCmd(cmd, info); },
                Defaults(std::string()))
      .function("SendCustomEvent",
                [](std::string name, std::string other) { HalcykInterface::SendCustomEventNew(name, other); },
                Defaults(std::string()))
      .function(
          "SendHalcykCmdWithWrapper",
          [](OptString func, OptString info, OptString type) {
            // The type goes in by address because WrapperJson tells "no type wanted" from "type is
            // nil" by the pointer. With an address the funcType key is written: ('share', 'p')
            // gives {"funcName":"share","funcParams":"p","funcType":""}, the empty type coming
            // from the default.
            HalcykInterface::SendCmd("sdkcmd_call_custom_func_callback", LuaUtils::WrapperJson(func, info, &type));
          },
          Defaults(OptString(std::string())))
      .function("SendHalcykCmdWithWrapperNoCallback",
                [](OptString func, OptString info) {
                  // The null pointer leaves the funcType key out altogether. A nil info isn't
                  // dropped but written as JSON null, so ('rate', nil) gives
                  // {"funcName":"rate","funcParams":null}.
                  HalcykInterface::SendCmd("sdkcmd_call_custom_func", LuaUtils::WrapperJson(func, info, nullptr));
                })
      .function("TrackCoustomEvent",
                [](std::string eventName) {
                  // The switch has to be tested before Active() is called, because with no
                  // platform selected the SDK path raises. With the switch off a script may call
                  // this at any time and nothing happens.
                  if (Global::isUseSdk) PlatformManager::Active().TrackCoustomEvent(Args{eventName});
                })
      .function("IsSendLog", &LuaUtils::IsSendLog)
      .function("SendGameLogToServer", &LuaUtils::SendGameLogToServer, Defaults(std::string()))
      .function("CallLuaFunSendGameLogToServer", &LuaUtils::CallLuaFunSendGameLogToServer, Defaults(OptString(std::string())))
      .function("GetUploadInfo", [] { return HalcykInterface::GetUploadInfo("action"); })
      .function("GMLogin", &LuaUtils::GMLogin)
      .function("AddRoleReStartGame",
                [](int32_t zoneId, int32_t playerId) {
                  // Receivers read the two ids by position, zone at index 0 and player at index 1,
                  // so the order here is part of the message's contract.
                  Message::Instance().Send(MsgCMD::AddRoleReStartNewGame, Args({Value(zoneId), Value(playerId)}));
                })
      .function("ChangeRoleReStartGame",
                [](int32_t zoneId, int32_t playerId) {
                  // Same layout as AddRoleReStartGame, zone then player; only the command differs,
                  // and that is how a receiver tells adding a role from changing to one.
                  Message::Instance().Send(MsgCMD::ChangeRoleReStartNewGame, Args({Value(zoneId), Value(playerId)}));
                })
      .function("ForceReConnect", [] { NetServices::ConnectServer().ChangeServers(); })
      .function("ReloadGame", [] { NetServices::ConnectServer().ReloadGame(); })
      .function("ServerReloadGame", [] { NetServices::ConnectServer().ReloadGame(); });
}

// The platform questions are answered by constants, except IsAndroid64bit, which measures a
// pointer: 8 bytes gives true and 4 gives false, so it tells how the running process was built and
// not what the device could run.
void RegisterDevice(StaticBuilder& b) {
  b.function("OpenUrl",
             [](std::string url) {
               // The instance is kept in a local so that the null test and the call below work on
               // the same object.
               auto em = ExtendManager::Instance();
               // Without this test a script opening a page before the manager exists would crash
               // the process; now it gets a Lua error naming the member.
               if (!em) errors::NullReference("LuaUtils.OpenUrl: there is no ExtendManager");
               em->OpenUrl(url);
             })
      .function("CopyTextToClipboard", [](std::string str) { PlatformCommon::CopyText(str); })
      .function("AddLocalNotification",
                [](std::string title, std::string body, double delayTime, std::string type) {
                  // Errors of the notification layer are swallowed; a delay outside int32
                  // is one of them.
                  try {
                    // Nothing is returned on either path, so a script can't tell a scheduled
                    // notification from a dropped one. Only exceptions derived from std::exception
                    // are held back here; those of another type still leave the lambda.
                    LocalNotifactionManager::Instance().AddLocalNotification(title, body, delayTime, type);
                  } catch (const std::exception&) {
                  }
                })
      .function("GetKeyboardHeight", &LuaUtils::GetKeyboardHeight)
      .function("IsUnityEditor", [] { return false; })
      .function("IsIOS", [] { return false; })
      .function("IsAndroid64bit", [] { return sizeof(void*) == 8; })
      .function("RandomInt", &LuaUtils::RandomInt)
      .function("RandomFloat", &LuaUtils::RandomFloat);
}

void RegisterWidgets(StaticBuilder& b) { b.function("SetStar", &LuaUtils::SetStar); }

// Adds to the same Lua table that RegisterLuaUtilsHooks fills with ClearForRepair and SetLuaReady,
// so both sets have to be registered before a script sees the complete LuaUtils.
void RegisterLuaUtilsFacade(engine::lua::LuaState& s) {
  // One builder is passed by reference through the six functions below, so their members all land
  // in this table. The split is by subject only; none of the six relies on another having run.
  StaticBuilder b(s, "LuaUtils");
  RegisterResources(b);
  RegisterText(b);
  RegisterBusAndPrefs(b);
  RegisterSdkAndSession(b);
  RegisterDevice(b);
  RegisterWidgets(b);
}

// Absent would put "LuaUtils." in front of the name and point a script at the wrong table, so
// members of the second facade report through this one. It doesn't return either.
[[noreturn]] void Absent2(const char* member, const char* owner) {
  facade::NotBuilt(std::string("LuaUtilsCallAfterCheckGlobalVersionCode.") + member, owner);
}

// The two properties read and write the C++ statics at each access, so a value set by a script is
// at once visible to C++ and the other way round. In the default lists the values belong to the
// last parameters: RemoveResource('Tree') runs with true, and SendTranslate gets 5 as its final
// argument.
void RegisterSecondFacade(engine::lua::LuaState& s) {
  using F = LuaUtilsCallAfterCheckGlobalVersionCode;
  StaticBuilder(s, "LuaUtilsCallAfterCheckGlobalVersionCode")
      .property("sub_app_id", [] { return F::sub_app_id; }, [](std::string v) { F::sub_app_id = std::move(v); })
      .property("blockAppPause", [] { return F::blockAppPause; }, [](bool v) { F::blockAppPause = v; })
      .function("GetGUID", &F::GetGUID)
      .function("RemoveResource", &F::RemoveResource, Defaults(true))
      .function("Repair", &F::Repair)
      .function("ForceNetRestart", &F::ForceNetRestart)
      .function("SendTranslate", &F::SendTranslate, Defaults(int32_t{5}))
      .function("SendLogToServer", [](Args) {})
      .function("GetUIManagerShowList", &F::GetUIManagerShowList)
      .function("Screenshot", &F::Screenshot)
      .function(
          "LockBtn",
          [](GameObjectPtr go, float ox, float oy, float scale, float time, float delayShow) {
            // Checked before ButtonLocker::Get, which works on the object itself.
            NeedObject(go, "LuaUtilsCallAfterCheckGlobalVersionCode.LockBtn");
            // Get adds a locker when the object has none, so its result can be used directly.
            // LockBtn(go) alone runs as Lock(0, 0, -1, -1, 0.5): the time of -1 means no end, and
            // the button stays locked until UnLockBtn is called. A time of 1.5 would release it by
            // itself.
            ButtonLocker::Get(go)->Lock(ox, oy, scale, time, delayShow);
          },
          Defaults(0.0f, 0.0f, -1.0f, -1.0f, 0.5f))
      .function(
          "LockBtnByTime",
          [](GameObjectPtr go, float time) {
            // Raises for nil as in LockBtn, so that the error names this member and not the
            // locker.
            NeedObject(go, "LuaUtilsCallAfterCheckGlobalVersionCode.LockBtnByTime");
            // Without a time the default of 2 seconds applies, so this form ends by itself when
            // called as LockBtnByTime(go), where LockBtn(go) wouldn't.
            ButtonLocker::Get(go)->LockByTime(time);
          },
          Defaults(2.0f))
      .function("UnLockBtn",
                [](GameObjectPtr go) {
                  // Unlocking nil is an error too, not a silent no-op: a script that lost its
                  // button hears about it.
                  NeedObject(go, "LuaUtilsCallAfterCheckGlobalVersionCode.UnLockBtn");
                  // Uses Get like the locking members, so unlocking a button that was never locked
                  // attaches a locker to it.
                  ButtonLocker::Get(go)->UnLock(false);
                })
      .function("IsBtnLocked",
                [](GameObjectPtr go) -> bool {
                  // Has to come first, since the component look-up below goes through the pointer.
                  NeedObject(go, "LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked");
                  // GetComponent is used here instead of ButtonLocker::Get because Get would add a
                  // locker; asking must leave the object as it was.
                  auto locker = go->GetComponent<ButtonLocker>();
                  // No locker counts as not locked, and the pointer is tested before IsLocked is
                  // called on it.
                  return locker && locker->IsLocked();
                })
      .function("SetSpriteType",
                [](ComponentPtr sp, int32_t n) {
                  // The sprite is resolved before the number is looked at, so a call with both
                  // wrong reports the sprite.
                  auto sprite = Need<engine::UISprite>(sp, "LuaUtilsCallAfterCheckGlobalVersionCode.SetSpriteType", "UISprite");
                  // A cast to an enum accepts other numbers without complaint, so the range has to
                  // be tested first: 3 gives Filled, while -1 and 5 raise and leave the sprite as
                  // it was.
                  if (n < 0 || n > 4) errors::ArgumentOutOfRange("n");
                  sprite->type = static_cast<engine::UISprite::Type>(n);
                })
      .function(
          "FixRender",
          [](ComponentPtr w, Callback, bool) {
            // The result is dropped; the call is made for its errors, so a nil or wrong argument
            // is told apart from the missing feature reported next.
            Need<engine::UIWidget>(w, "LuaUtilsCallAfterCheckGlobalVersionCode.FixRender", "UIWidget");
            Absent2("FixRender", "the widget render-callback chain");
          },
          Defaults(true))
      .function("UpdateRenderQueueByUIWidget",
                [](GameObjectPtr go, GameObjectPtr following, int32_t relativeQueue, bool shareMat) {
                  // Has to run before the flag is set, because this call attaches the
                  // RenderQueueByUIWidget component that the flag belongs to.
                  UIHelper::UpdateRenderQueueByUIWidget(go, following, relativeQueue);
                  // A null object is passed to the helper above without a test here, so the
                  // look-up below needs its own.
                  if (go) {
                    // When the object ends up without the component, shareMat is dropped without
                    // an error.
                    if (auto f = go->GetComponent<RenderQueueByUIWidget>()) f->setSharedMat = shareMat;
                  }
                })
      .function("SetUIParticScale",
                [](TransformPtr t, float scale) {
                  // Tested separately and first, because the next line already goes through the
                  // transform to its object.
                  if (!t) errors::NullReference();
                  auto fx = t->gameObject()->GetComponent<CommonFxLogic>();
                  // The root is found by its name in the scene, so this depends on the object
                  // being called exactly "UI Root".
                  auto root = engine::GameObject::Find("UI Root");
                  // A missing object and an object without a UIRoot both end as null here, so one
                  // test below covers them.
                  auto uiRoot = root ? root->GetComponent<engine::UIRoot>() : nullptr;
                  // Everything needed is checked before the scale is touched, so a failed call
                  // leaves the effect unchanged.
                  if (!fx || !uiRoot) errors::NullReference();
                  // Scales the effect by how wide the UI is against the design width. With
                  // manualWidth 1280, scale 0.5 and design width 1080 the effect gets 1280 * 0.5 /
                  // 1080, about 0.593. The casts keep the sum in float, so no fraction is cut off.
                  fx->SetScale(static_cast<float>(uiRoot->manualWidth) * scale / static_cast<float>(Global::designWidth));
                })
      .function("FindShader", &F::FindShader)
      .function("FixCameraColor", &F::FixCameraColor)
      .function("GetComponentsInChildren", &F::GetComponentsInChildren)
      .function("ItemHarvestManager_PlayForUnit",
                [](TransformPtr target, TransformPtr item, GameObjectPtr obj) {
                  // The order is destination, start, flying object: obj itself is moved to the
                  // item's place and flies to the target. No copy is made and its parent stays the
                  // same.
                  ItemHarvestManager::Instance().PlayForUnit(target, item, obj);
                })
      .function("GetUICameraLastHitPoint", &F::GetUICameraLastHitPoint)
      .function("GetActiveSceneName", &F::GetActiveSceneName)
      .function("BindCastleSceneCGCamera", &F::BindCastleSceneCGCamera)
      .function("GetCinemachineBodyComponent", &F::GetCinemachineBodyComponent)
      .function("SetCinemaBrainTransPattern", &F::SetCinemaBrainTransPattern);
}

// The properties have a getter and no setter, and the getter runs at each read, so a script that
// needs one consistent time should read it once and keep it. MarchRecallRequest takes its 64-bit
// id and does nothing.
void RegisterLuaDBHelper(engine::lua::LuaState& s) {
  StaticBuilder(s, "LuaDBHelper")
      .property("SysTime", &LuaDBHelper::SysTime)
      .property("SysTimeMS", &LuaDBHelper::SysTimeMS)
      .property("ServerTime", &LuaDBHelper::ServerTime)
      .property("NextDayTime", &LuaDBHelper::NextDayTime)
      .property("NextDayTimeSecond", &LuaDBHelper::NextDayTimeSecond)
      .property("ServerCode", &LuaDBHelper::ServerCode)
      .property("Downloading", &LuaDBHelper::Downloading)
      .function("GetDisplayDate", &LuaDBHelper::GetDisplayDate)
      .function("GetDisplayDateByFormat", &LuaDBHelper::GetDisplayDateByFormat)
      .function("GetSceneState", &LuaDBHelper::GetSceneState)
      .function("GetPrevStateScene", &LuaDBHelper::GetPrevStateScene)
      .function("SetSceneState", &LuaDBHelper::SetSceneState)
      .function("GetCameraScale", &LuaDBHelper::GetCameraScale)
      .function("IsTouch", &LuaDBHelper::IsTouch)
      .function("GetMapGridPosition", &LuaDBHelper::GetMapGridPosition)
      .function("GetConfigText", &LuaDBHelper::GetConfigText)
      .function("GetTerrainTreeCfgText", &LuaDBHelper::GetTerrainTreeCfgText)
      .function("IsUseSdk", &LuaDBHelper::IsUseSdk)
      .function("OpenFaq", &LuaDBHelper::OpenFaq)
      .function("HelperCenter",
                [](OptString moduleType) {
                  // The optional is tested before its text, since an empty one can't be read. Nil,
                  // a missing argument and '' therefore take the form without a module, and only a
                  // text such as 'pay' is passed on.
                  if (moduleType && !moduleType->empty()) FaqManager::Instance().HelperCenter(*moduleType);
                  else FaqManager::Instance().HelperCenter();
                },
                Defaults(OptString()))
      .function("MarchRecallRequest", [](int64_t) {});
}

}  // namespace

// The hooks and LuaProto are added earlier by AddScriptingBindings, which also places this after
// the LuaView bindings. AddMessage and RemoveMessage take a LuaView in one of their forms, so the
// two groups belong in the same state.
void AddFacadeBindings(engine::lua::BindingSets& sets) {
  // The set's name differs from the Lua table's: "LuaUtils" is already the name of the hook set,
  // while both fill the table LuaUtils.
  sets.Add("LuaUtilsFacade", RegisterLuaUtilsFacade);
  sets.Add("LuaUtilsCallAfterCheckGlobalVersionCode", RegisterSecondFacade);
  sets.Add("LuaDBHelper", RegisterLuaDBHelper);
}
