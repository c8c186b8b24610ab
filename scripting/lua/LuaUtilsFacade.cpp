// LuaUtils' resource, bus, preference, log, SDK, session and device members.
#include "scripting/lua/LuaUtilsFacade.h"

#include <lua.hpp>

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/XRandom.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/lua/Stack.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "fx/MeshBuilders.h"
#include "platform/ExtendManager.h"
#include "platform/HalcykInterface.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "resources/TextureLoadManager.h"
#include "scripting/lua/LuaUtils.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "ui/widgets2/Star.h"

namespace facade {

// Never returns, so a caller may use the value it has just tested right after this call.
void NotBuilt(const std::string& member, const std::string& owner) {
  throw ScriptError("NotImplementedException", member + " is not implemented: " + owner + " is not built");
}

// The Lua function gets exactly two arguments, the command and the whole data array as one value;
// the elements are not spread over further parameters.
void LuaMessageListener::RecvMsg(int32_t cmd, const Args& data) {
  if (!fn_.valid()) {  // its state has been closed
    // A message for a closed state is dropped without an error, and the flag records that this
    // happened.
    skipped_ = true;
    return;
  }
  fn_.call(Args({Value(cmd), Value(data)}));
}

namespace {
// (state token, function identity, cmd) -> the listener registered for them.
using ListenerKey = std::tuple<const void*, const void*, int32_t>;
// The pointers are weak, so this table never keeps a listener alive; an entry expires when the
// last outside owner lets go.
std::map<ListenerKey, std::weak_ptr<IMessage>>& Listeners() {
  static std::map<ListenerKey, std::weak_ptr<IMessage>> m;
  return m;
}
// Uses the address of the Lua function object as its identity. The function is pushed only to read
// that address and popped again, which leaves the Lua stack as it was. Two separate closures
// differ even when their code is the same.
const void* Identity(const engine::lua::LuaFunction& fn) {
  lua_State* L = fn.ref()->stateOrThrow("register a bus listener");
  fn.ref()->push(L);
  const void* p = lua_topointer(L, -1);
  lua_pop(L, 1);
  return p;
}
}  // namespace

// Gives one listener per state, function and command, so that a removal finds the very object that
// was added. Registering f for command 5 and then for 6 makes two listeners; asking for 5 again
// returns the first while it is still alive. The state token keeps equal addresses in different
// states apart.
std::shared_ptr<IMessage> LuaListenerFor(int32_t cmd, const engine::lua::LuaFunction& fn, bool create) {
  if (!fn.valid()) errors::ArgumentNull("msg");
  const ListenerKey key{fn.ref()->token().get(), Identity(fn), cmd};
  auto& m = Listeners();
  // Dead entries go first, because Lua may reuse the address of a collected function and a stale
  // key would then match a new one. erase returns the next iterator, so the loop never steps from
  // an erased element.
  for (auto it = m.begin(); it != m.end();) it = it->second.expired() ? m.erase(it) : std::next(it);
  if (auto it = m.find(key); it != m.end()) return it->second.lock();
  // With create off, a function that was never registered gives null, which RemoveMessage ignores.
  if (!create) return nullptr;
  auto listener = std::make_shared<LuaMessageListener>(fn);
  // Only a weak pointer is kept, so the caller has to hold the returned listener or hand it to an
  // owner; otherwise the entry expires at once.
  m[key] = listener;
  return listener;
}

void ResetLuaListenersForTests() { Listeners().clear(); }

}  // namespace facade

namespace {

ResourceManager& Registry() { return ResourceManager::Instance(); }
// Look-ups of loaded objects go through the registry's seam (the resource manager installs
// itself there).
IResourceRegistry& Loaded() { return Services::Resources(); }

// A missing resource, a value that is not an object and an object of another type all come back as
// null, so callers need a single check.
template <class T>
std::shared_ptr<T> TypedResource(const std::string& package, const std::string& id) {
  Value v = Loaded().GetResource(package, id);
  if (v.isNull() || !v.is(Value::Kind::Object)) return nullptr;
  return std::dynamic_pointer_cast<T>(v.asObject());
}

// RandomInt and RandomFloat draw from this one generator, so a call to either advances the
// sequence of both.
XRandom& Rng() {
  static XRandom r;
  return r;
}

}  // namespace

// ---- resources ------------------------------------------------------------------------

bool LuaUtils::Load(const std::string& loadType, const std::string& id, std::function<void()> callBack) {
  // The result is true whatever becomes of the load, so it says nothing about success; callBack is
  // what gets handed to the loader.
  LoadManager::Instance().Load(loadType, id, std::move(callBack), "");
  return true;
}
void LuaUtils::AddUnLoadAssetTable(const std::string& luaName, const std::string& resourceKey) {
  Registry().AddUnLoadAssetTable(luaName, resourceKey);
}
void LuaUtils::ClearUnLoadAssetTable(const std::string& luaName) { Registry().ClearUnLoadAssetTable(luaName); }
void LuaUtils::RemoveResourceInLoading(const std::string& id) { LoadManager::Instance().RemoveWaitLoadRes(id); }
void LuaUtils::RemoveResourceGod(const std::string& id) { Registry().RemoveResourceGod(id); }
void LuaUtils::RemoveResource(const std::string& id, bool unLoad) { Registry().RemoveResource(id, unLoad); }
void LuaUtils::UnloadUnusedAssets() { engine::Resources::UnloadUnusedAssets(); }
Value LuaUtils::GetResource(const std::string& package, const std::string& id) {
  return Loaded().GetResource(package, id);
}
std::shared_ptr<engine::GameObject> LuaUtils::GetResourceGO(const std::string& package, const std::string& id) {
  // A loaded template (a prefab of a bundle) is copied through the template itself.
  if (auto tpl = TypedResource<engine::Template>(package, id)) return tpl->Instantiate();
  // The caller gets a clone, so changes made to it do not alter the loaded object that later calls
  // copy.
  auto temp = TypedResource<engine::GameObject>(package, id);
  if (!temp) return nullptr;
  return engine::GameObject::Instantiate(temp);
}
std::shared_ptr<engine::Sprite> LuaUtils::GetSprite(const std::string& package, const std::string& name) {
  return Registry().GetSprite(package, name);
}
Value LuaUtils::GetABResource(const std::string& /*package*/, const std::string& id) {
  Value v = Loaded().GetResource(id, id);
  if (!v.isNull()) return v;
  engine::Debug::LogError(id + ".prefab未找到预加载，临时加载无类型 GameUI");
  LoadManager::Instance().LoadSync("GameUI", id);
  // LoadSync's outcome is not examined; the second look-up decides, and the result is still null
  // when the load brought nothing in.
  return Loaded().GetResource(id, id);
}
bool LuaUtils::HasResource(const std::string& id) { return Registry().HasResource(id); }
bool LuaUtils::HasResourceLoad(const std::string& id) { return Registry().HasResourceLoad(id); }
bool LuaUtils::HasResourecLocation(const std::string& id) { return Registry().HasResourecLocation(id); }
Value LuaUtils::ResourcesLoad(const std::string& path) {
  auto o = engine::Resources::Load(path);
  // A missing asset becomes a null Value, not an object Value wrapping a null pointer.
  if (!o) return Value();
  return Value(std::static_pointer_cast<engine::Object>(o));
}
std::shared_ptr<engine::UIAtlas> LuaUtils::GetAtlas(const std::string& package, const std::string& id) {
  return Registry().GetAtlas(package, id);
}
std::shared_ptr<engine::Material> LuaUtils::GetMaterial(const std::string& package, const std::string& name) {
  return TypedResource<engine::Material>(package, name);
}
std::shared_ptr<engine::Texture> LuaUtils::GetTexture(const std::string& package, const std::string& name) {
  return TypedResource<engine::Texture>(package, name);
}
void LuaUtils::SetUITexture(const std::string& package, const std::string& id,
                            const std::shared_ptr<engine::UITexture>& uiTexture, bool isSetDefult) {
  GameUtils::ResetUITextureMaterialShader(uiTexture);
  TextureLoadManager::Instance().GetTexture(package, id, uiTexture, isSetDefult);
  // Sent as soon as GetTexture returns, without looking at a result, so the message alone does not
  // prove that the texture is in place.
  Message::Instance().Send(MsgCMD::LoadTexture, Args({Value(package), Value(id)}));
}
void LuaUtils::SetSpriteRenderer(const std::shared_ptr<engine::Transform>& tf, const std::string& package,
                                 const std::string& sprName) {
  if (!tf) return;
  auto go = tf->gameObject();
  auto renderer = go ? go->GetComponent<engine::SpriteRenderer>() : nullptr;
  if (!renderer) {
    GameUtils::LogError("不存在 SpriteRenderer组件");
    return;
  }
  // The sprite is fetched before the renderer is touched, so a missing one is logged and the
  // renderer keeps what it was showing.
  auto sprite = Registry().GetSprite(package, sprName);
  if (sprite) {
    renderer->setSprite(sprite);
  } else {
    GameUtils::LogError("资源不存在 package=" + package + ", sprName=" + sprName);
  }
}
Args LuaUtils::LoadEventTrigger(const std::string& packageName) {
  std::vector<Value> out;
  if (auto names = LoadManager::Instance().GetGroupName(packageName)) {
    // Adds one element per name, in group order. A resource that is not loaded adds a null, so
    // positions still match the names; an unknown group gives an empty array.
    for (const auto& name : *names) out.push_back(Loaded().GetResource(name, name));
  }
  return Args(std::move(out));
}
void LuaUtils::EnableAutoDownLoad(bool enable) { LoadManager::Instance().EnableAutoLoad(enable); }
void LuaUtils::AddAutoDownLoadByLevel(int32_t level) { LoadManager::Instance().StartAutoByExtraP1(level); }
std::optional<std::vector<std::string>> LuaUtils::GetGroup(const std::string& name) {
  return LoadManager::Instance().GetGroup(name);
}
void LuaUtils::ClearPoolManager() { PoolManager::Instance().ClearExaList({}); }
void LuaUtils::SetAllianceFlag(const std::shared_ptr<engine::GameObject>& gameObject, int32_t flagIdx) {
  if (!gameObject) errors::NullReference("LuaUtils.SetAllianceFlag: the scene object is null or destroyed");
  auto flag = gameObject->GetComponentInChildren<FlagWave>();
  if (!flag) return;
  flag->SetFlag(TypedResource<engine::Texture2D>("MapAllianceFlagTex", "Tex_AllianceFlag" + std::to_string(flagIdx)));
}
void LuaUtils::ReplaceLabelFont(const std::shared_ptr<engine::UILabel>& label, const std::string& checkName,
                                const std::string& changeName) {
  if (!label) return;
  auto font = label->trueTypeFont();
  // Only a label whose current font is named checkName is changed, so a caller can run this over
  // many labels and leave the others as they are.
  if (!font || font->name() != checkName) return;
  Value v = Loaded().GetResource(changeName, changeName);
  auto replacement = v.is(Value::Kind::Object) ? v.asObjectOf<engine::Font>() : nullptr;
  label->setTrueTypeFont(replacement);
}

void LuaUtils::SetCustomFont() { DynamicFontTextureRebuildTracker::InitCustomFont(Global::font, 512); }

void LuaUtils::FixCustomFont(const std::string& packageName, const std::string& fontName, int32_t size) {
  Value v = Loaded().GetResource(packageName, fontName);
  if (!v.is(Value::Kind::Object)) return;
  // The tracker takes only fonts; any other object does nothing.
  if (auto font = v.asObject()) DynamicFontTextureRebuildTracker::InitCustomFont(font, size);
}

// ---- widgets ----------------------------------------------------------------------------

void LuaUtils::SetStar(const std::shared_ptr<engine::GameObject>& go, int32_t number) {
  // A null object raises, whereas an object without the component is only logged and the script
  // carries on.
  if (!go) errors::NullReference("LuaUtils.SetStar: the scene object is null or destroyed");
  auto star = go->GetComponent<Basic::UI::Star>();
  if (!star) {
    GameUtils::LogError("你还未添加Star组件");
    return;
  }
  star->SetStar(number);
}

// ---- bus ------------------------------------------------------------------------------

void LuaUtils::AddMessage(int32_t cmd, const std::shared_ptr<IMessage>& msg) {
  if (!msg) errors::ArgumentNull("msg");
  Message::Instance().Add(cmd, msg);
}
void LuaUtils::RemoveMessage(int32_t cmd, const std::shared_ptr<IMessage>& msg) {
  // Null is accepted here, unlike in AddMessage, because the listener look-up gives null for a
  // function that was never added.
  if (msg) Message::Instance().Remove(cmd, msg);
}
void LuaUtils::SendMessage(int32_t cmd, const Args& data) { Message::Instance().Send(cmd, data); }

// ---- logs and SDK ---------------------------------------------------------------------

void LuaUtils::SendGMLog(int32_t logId, double time) { Services::Root().SendGMLogTime(logId, static_cast<float>(time)); }
void LuaUtils::SendGMLogBILog(int32_t logId, double time) {
  // The time goes only into this first log; the script call below receives just the command name
  // and logId.
  SendGMLog(logId, time);
  Services::Script().CallFunctionNoNeedReturnValue(ScriptFunctions::kLGameUtils, "DaDian",
                                                   Args({Value("sdkcmd_guid_analytics"), Value(logId)}));
}
// Absence has two levels for type: a null pointer leaves the key out, while a pointer to an empty
// optional writes null. With func "a", no info and a null type pointer the text is
// {"funcName":"a","funcParams":null}. The ordered json type keeps the keys in the order they are
// put.
std::string LuaUtils::WrapperJson(const OptString& func, const OptString& info, const OptString* type) {
  nlohmann::ordered_json j;
  auto put = [&j](const char* key, const OptString& v) {
    if (v) j[key] = *v;
    else j[key] = nullptr;
  };
  put("funcName", func);
  put("funcParams", info);
  if (type) put("funcType", *type);
  // -1 gives one compact line. The replace handler substitutes invalid UTF-8 bytes; the default
  // handler would throw on them.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
bool LuaUtils::IsSendLog() {
  // One true condition is enough, so the answer is false only outside the editor with isDebug and
  // debugPay off and isUseHalcyk on.
  return RunPlatformHelper::IsEditor() || Global::isDebug || !Global::isUseHalcyk || Global::debugPay;
}
void LuaUtils::SendGameLogToServer(int32_t step, const std::string& result) {
  std::string info = HalcykInterface::GetLoadingUploadInfo(step, result);
  if (luaReady) {
    CallLuaFunSendGameLogToServer(info);
  } else {
    // Scripts cannot take the log yet, so it waits in the queue. Setting luaReady does not send
    // it; that takes a call of CallLuaFunSendGameLogToServer with an empty string.
    HalcykInterface::logQueue.push_back(std::move(info));
  }
}
// The argument selects one of three actions: no value sends a single null, a non-empty text sends
// that text, and the empty string, which is the default, sends everything queued so far.
void LuaUtils::CallLuaFunSendGameLogToServer(const OptString& info) {
  auto send = [](const Value& text) {
    Services::Script().CallFunctionNoNeedReturnValue(ScriptFunctions::kLuaUIHelper, "SendGameLogToServer",
                                                     Args({text}));
  };
  if (!info || !info->empty()) {
    send(info ? Value(*info) : Value());
    return;
  }
  auto& queue = HalcykInterface::logQueue;
  while (!queue.empty()) {
    // The entry leaves the queue before it is sent. If the script call raises, that entry is not
    // sent twice and the later ones stay queued; entries added during the call are picked up by
    // the same loop.
    std::string text = std::move(queue.front());
    queue.pop_front();
    send(Value(text));
  }
}
void LuaUtils::GMLogin(const std::string& encode, const std::string& id) {
  // The account values are set before the message goes out, so whatever handles the restart
  // already reads the new ones.
  HalcykInterface::platformId = id;
  Global::sdkAccountId = id;
  Global::SignEncode = encode;
  Message::Instance().Send(MsgCMD::ReStartNewGame, Args({Value(false)}));
}

// ---- device ---------------------------------------------------------------------------

int32_t LuaUtils::GetKeyboardHeight() {
  // This client runs as the Android build: the Java side is asked, then the last height it
  // reported counts while the on-screen keyboard is visible. The engine has no on-screen
  // keyboard, so it is never visible and the height is 0.
  if (auto em = ExtendManager::Instance()) em->Call("GetKeyboardHeight");
  return 0;
}
// Both bounds can be returned. RandomInt(1, 6) has a span of 6, draws an offset from 0 to 5 and
// gives 1 to 6.
int32_t LuaUtils::RandomInt(int32_t min, int32_t max) {
  // max + 1 in 64 bits: RandomInt(x, INT_MAX) must not overflow.
  const int64_t span = static_cast<int64_t>(max) + 1 - min;
  // Equal or reversed bounds give min without drawing a number: (5, 5) has span 1 and (5, 2) has
  // span -2.
  if (span <= 1) return min;
  int64_t offset;
  // nextInt takes a 32-bit bound, so a wider span needs the 64-bit draw; the full int32 range has
  // a span of 4294967296.
  if (span <= std::numeric_limits<int32_t>::max()) {
    offset = Rng().nextInt(static_cast<int32_t>(span));
  } else {
    // The draw is made unsigned before the remainder is taken, since a negative long would
    // otherwise give a negative offset and a result below min.
    offset = static_cast<int64_t>(static_cast<uint64_t>(Rng().nextLong()) % static_cast<uint64_t>(span));
  }
  // Added in 64 bits, because the offset alone may exceed int32. The sum lies between min and max,
  // so narrowing loses nothing.
  return static_cast<int32_t>(min + offset);
}
// Scales a fraction onto the range: 0.25 with bounds 2 and 4 gives 2.5. Reversed bounds are not
// rejected; the value then runs down from min towards max.
float LuaUtils::RandomFloat(float min, float max) { return min + Rng().nextFloat() * (max - min); }
