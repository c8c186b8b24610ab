/*
 * Gives the scene states one route to the services they share: the scene-change sequencer, step
 * logs, views, resource groups and the cover message. Lua results pass through ListResult, which
 * turns either kind of list into plain values, and Field then picks a value out of an element. A
 * wrong shape there raises an error carrying the Lua function's name, whereas unsuitable resource
 * group entries are skipped. Nothing here keeps state of its own.
 */
#include "shell/states/SceneStateSupport.h"

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/lua/LuaRef.h"
#include "engine/value/ScriptError.h"
#include "resources/LoadManager.h"

namespace scenestates {

ChangeSceneManager& CSM() {
  // This call has to leave the function by throwing, because the next line dereferences the
  // pointer.
  if (!ChangeSceneManager::instance) errors::NullReference("ChangeSceneManager.instance");
  return *ChangeSceneManager::instance;
}

void GM(int32_t step) { Services::Root().SendGMLog(step); }
void GameLog(int32_t step) { Services::Root().SendGameLogToServer(step, ""); }

std::vector<Value> ListResult(const Value& v, const std::string& function) {
  if (v.isNull()) return {};
  if (v.is(Value::Kind::Array)) return v.asArray().items();
  if (v.is(Value::Kind::Script)) {
    // A script object need not be a table; one that is not falls through to the error below.
    if (auto t = std::dynamic_pointer_cast<engine::lua::LuaTable>(v.asScript())) return t->toList().items();
  }
  errors::InvalidCast("Lua function " + function + " did not return a table but " + v.typeName());
}

Value Field(const Value& element, const std::string& key, const std::string& function) {
  if (element.is(Value::Kind::Script)) {
    if (auto t = std::dynamic_pointer_cast<engine::lua::LuaTable>(element.asScript())) return t->get(key);
  }
  errors::InvalidCast("Lua function " + function + ": an element is " + element.typeName() + ", not a table");
}

void AddGroupEntries(const std::string& group, std::map<std::string, std::string>& into) {
  auto entries = LoadManager::Instance().GetResGroup(group);
  if (!entries) return;
  for (const auto& e : *entries) {
    // The tests come before the lookups because indexing a const JSON object with a missing key is
    // undefined in this library.
    if (!e.is_object() || !e.contains("name") || !e.contains("Type")) continue;
    const auto& n = e["name"];
    const auto& t = e["Type"];
    into.emplace(n.is_string() ? n.get<std::string>() : n.dump(), t.is_string() ? t.get<std::string>() : t.dump());
  }
}

bool IsLoadingViewShown() { return Services::View().IsShow("LoadingView"); }
void ShowView(const std::string& name, const Args& data) { Services::View().Show(name, data); }
void HideView(const std::string& name) { Services::View().Hide(name); }
void HideLoadingOrBeginMask(ChangeSceneManager& csm) {
  if (IsLoadingViewShown()) {
    HideView("LoadingView");
    csm.animType(eChangeAnim::Mask);
  } else {
    csm.animType(eChangeAnim::BeginMask);
  }
}

void ShowChangeSceneView(ChangeSceneViewMode mode) {
  ShowView("ChangeSceneView", Args{Value(EnumValue{"ChangeSceneViewMode", static_cast<int64_t>(mode)})});
}

void SendCover() { Message::Instance().Send(MsgCMD::ChangeSceneAnimation, Args::Null()); }

std::string BoolText(bool b) { return b ? "True" : "False"; }

}  // namespace scenestates
