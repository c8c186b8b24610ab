/*
 * Ties a pooled list item to a Lua module: Init, SetData and Clear call the function of the same
 * name in module luaName, through a function cache shared by all items. Init has to come first,
 * because it stores the object handles that the other methods lock. With luaName empty the item is
 * still shown, placed and hidden, but no Lua runs.
 */
#include "ui/list/ScrollItem.h"

#include <map>

#include "core/Services.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "engine/object/Transform.h"
#include "ui/list/ScrollController.h"

namespace {

// module name -> function name -> cached function.
std::map<std::string, std::map<std::string, engine::lua::LuaFunction>>& FuncDic() {
  static std::map<std::string, std::map<std::string, engine::lua::LuaFunction>> dic;
  return dic;
}

}  // namespace

void ScrollItem::CallFunc(const std::string& module, const std::string& function, const Args& args) {
  engine::lua::LuaState* state = Services::Script().Lua();
  if (!state || !state->isOpen()) return;
  auto& fns = FuncDic()[module];
  auto it = fns.find(function);
  if (it != fns.end() && !it->second.valid()) {
    // A function of a state that was closed since: look it up again in the current one.
    it->second.Dispose();
    fns.erase(it);
    // Marks the entry as missing, so the lookup below runs in the same call.
    it = fns.end();
  }
  if (it == fns.end()) {
    engine::lua::LuaFunction f = state->getFunction(module + "." + function, false);
    if (!f.valid()) return;
    it = fns.emplace(function, std::move(f)).first;
  }
  const engine::lua::LuaFunction fn = it->second;  // the call may run ClearAll
  fn.call(args);
}

void ScrollItem::ClearAll() {
  for (auto& [module, fns] : FuncDic()) {
    for (auto& [name, f] : fns) f.Dispose();
  }
  FuncDic().clear();
}

size_t ScrollItem::CachedCount() {
  size_t n = 0;
  for (const auto& [module, fns] : FuncDic()) n += fns.size();
  return n;
}

// Gives 0 before Init, after Dispose and once the object is gone.
int32_t ScrollItem::InstanceId() const {
  auto go = mGameObject.lock();
  return go ? go->GetInstanceID() : 0;
}

void ScrollItem::Init(const std::shared_ptr<ScrollController>& list) {
  mGameObject = gameObject();
  mTransform = transform();
  scrollCtrl = list;
  if (!luaName.empty()) {
    CallFunc(luaName, "Init", Args{Value(InstanceId()), Value(transform()), Value(list)});
  }
}

void ScrollItem::SetData(const std::shared_ptr<ScrollData>& d) {
  // Activated before the Lua call, so the module fills an active object.
  if (auto go = mGameObject.lock()) go->SetActive(true);
  if (!luaName.empty()) CallFunc(luaName, "SetData", Args{Value(InstanceId()), d ? d->data : Value()});
  data = d;
}

void ScrollItem::SetPosition(float x, float y) {
  if (auto tf = mTransform.lock()) tf->setLocalPosition({x, y, 0});
}

void ScrollItem::Clear() {
  if (auto go = mGameObject.lock()) go->SetActive(false);
  if (!luaName.empty()) CallFunc(luaName, "Clear", Args{Value(InstanceId())});
}

void ScrollItem::Dispose() {
  // Has to run before the handles are reset, since it needs them to hide the object and to pass
  // Lua the instance id.
  Clear();
  auto go = mGameObject.lock();
  mGameObject.reset();
  mTransform.reset();
  scrollCtrl.reset();
  data.reset();
  if (go) engine::Object::DestroyImmediate(go);
}
