/*
 * Carries a Lua-driven screen from reading its parameters to its disposal, calling the module
 * function that belongs to each step. LoadNeedResAssetBundle fills the layer and the resource
 * tables, and InitLuaView attaches the object and gathers sprites from needResSecond, so the
 * parameters have to be read first. Show and Hide may then alternate until Dispose drops the
 * function cache, the state and the object. A view reaches its own module functions through Find,
 * which does nothing once the Lua state is gone. The blur methods hide an object, start a capture
 * and show the object again when the texture arrives.
 */
#include "scripting/lua/LuaView.h"

#include "core/GameUtils.h"
#include "core/Global.h"
#include "engine/lua/Stack.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "resources/PrefabSpriteAssetManager.h"
#include "resources/ResourceManager.h"
#include "scripting/lua/LuaManager.h"

using engine::lua::LuaFunction;
using engine::lua::LuaTable;

namespace {

// Null for everything that is not a table, including other script values such as functions; the
// caller decides whether that is an error or an empty list.
std::shared_ptr<LuaTable> AsTable(const Value& v) {
  if (!v.is(Value::Kind::Script)) return nullptr;
  return std::dynamic_pointer_cast<LuaTable>(v.asScript());
}

[[noreturn]] void WrongKind(const std::string& view, const std::string& field, const char* want, const Value& got) {
  throw ScriptError("InvalidCastException",
                    view + ".GetParameter: '" + field + "' must be " + want + ", not " + got.typeName());
}

// Only a string is accepted; numbers are not converted.
std::string TextField(const std::string& view, const std::shared_ptr<LuaTable>& t, const std::string& key) {
  Value v = t->get(key);
  if (!v.is(Value::Kind::String)) WrongKind(view, key, "a string", v);
  return v.asString();
}

// needResAssetBundle: [{type, name}, ...] -> name -> type; a repeated name fails.
void ReadBundles(const std::string& view, const Value& list, std::map<std::string, std::string>& out) {
  auto t = AsTable(list);
  if (!t) return;
  const size_t n = t->length();
  // Lua lists start at index 1, and the index in the error text follows that.
  for (size_t k = 1; k <= n; ++k) {
    auto entry = AsTable(t->get(static_cast<int64_t>(k)));
    if (!entry) WrongKind(view, "needResAssetBundle[" + std::to_string(k) + "]", "a table", t->get(static_cast<int64_t>(k)));
    std::string name = TextField(view, entry, "name");
    std::string type = TextField(view, entry, "type");
    // emplace keeps the first entry and reports the repeat. The name is copied rather than moved
    // because the error text still needs it.
    if (!out.emplace(name, std::move(type)).second)
      errors::Argument("An item with the same key has already been added. Key: " + name);
  }
}

// Only the first return value counts; no result, or one that is not a table, gives null.
std::shared_ptr<LuaTable> CallForTable(const LuaFunction& f) {
  Args r = f.callResults();
  if (r.empty()) return nullptr;
  return AsTable(r[0]);
}

}  // namespace

// With no open state the view is still created, but the module is not loaded and later calls are
// skipped by Find.
LuaView::LuaView(const std::string& name) : luaName(name), lua(LuaManager::Instance().LuaPtr()) {
  if (auto s = lua.lock(); s && s->isOpen()) s->require(luaName);
}

std::shared_ptr<LuaView> LuaView::Create(const std::string& name, UILayer layer, bool full,
                                         std::shared_ptr<engine::GameObject> object) {
  // Built without requiring the module: the template is already instantiated.
  auto v = std::make_shared<LuaView>(name, Instantiated{});
  // The layer has to be set before PixelOffest, which uses it to choose the top offset.
  v->layer = layer;
  v->isFull = full;
  v->mGameObject = std::move(object);
  if (v->mGameObject) v->PixelOffest(v->mGameObject->transform());
  // Init receives the shared view, so it can be called only after construction. Unlike
  // InitLuaView, this path collects no sprites and leaves viewHasInit false.
  if (auto f = v->Find("Init"); f && v->mGameObject) f->invoke<void>(v->mGameObject->transform(), v);
  v->CallFunc("Adaptive");
  return v;
}

LuaView::LuaView(const std::string& name, Instantiated) : luaName(name), lua(LuaManager::Instance().LuaPtr()) {}

LuaView::~LuaView() = default;

// The returned pointer refers to an entry of funcDic. Later insertions do not move map entries, so
// it stays good until Dispose clears the map. A function that is not found is not cached, so one
// the module defines later is picked up by the next call.
const LuaFunction* LuaView::Find(const std::string& name, bool logMiss) {
  auto it = funcDic.find(name);
  if (it != funcDic.end()) {
    if (it->second.valid()) return &it->second;
    if (!closedLogged_) {
      closedLogged_ = true;
      GameUtils::LogWarning("LuaView " + luaName + ": its Lua state has been closed; " + name + " not called");
    }
    return nullptr;
  }
  // A name not cached yet needs an open state. This branch shares closedLogged_ with the one
  // above, so a view warns once in total.
  auto s = lua.lock();
  if (!s || !s->isOpen()) {
    if (!closedLogged_) {
      closedLogged_ = true;
      GameUtils::LogWarning("LuaView " + luaName + ": its Lua state has been closed; " + name + " not called");
    }
    return nullptr;
  }
  LuaFunction f = s->getFunction(luaName + "." + name, logMiss);
  if (!f.valid()) return nullptr;
  return &funcDic.emplace(name, std::move(f)).first->second;
}

void LuaView::CallFunc(const std::string& name, const Args& data) {
  if (const LuaFunction* f = Find(name)) f->call(data);
}

// While needReInit is set, the module's parameters are read; after that, calls only switch needRes
// to the second list. Since a bad parameter throws before the fields are assigned, needReInit then
// stays set and the next call reads them again.
void LuaView::LoadNeedResAssetBundle(const Args& data) {
  if (needReInit) {
    // Wrapping data in one Value hands it to the module as a single argument instead of spreading
    // its elements. ReInit runs first, so what GetParameter returns can depend on it.
    CallFunc("ReInit", Args{Value(data)});
    const LuaFunction* get = Find("GetParameter", true);
    if (!get) {
      GameUtils::LogError(luaName + " 未定义GetParameter方法");
    } else if (auto t = CallForTable(*get)) {
      Value layerV = t->get("layer");
      // -1 stands for a layer that is not a number and fails the range check below.
      double l = -1;
      if (layerV.isNumber()) l = layerV.toDouble();
      // The round trip through an integer rejects fractions: 2.5 becomes 2, which differs.
      if (l != static_cast<double>(static_cast<int32_t>(l)) || l < 0 || l > static_cast<int32_t>(UILayer::MapUI))
        WrongKind(luaName, "layer", "a UILayer value", layerV);
      Value fullV = t->get("isFull");
      if (!fullV.is(Value::Kind::Bool)) WrongKind(luaName, "isFull", "a bool", fullV);
      Value reInitV = t->get("needReInit");
      if (!reInitV.isNull() && !reInitV.is(Value::Kind::Bool)) WrongKind(luaName, "needReInit", "a bool", reInitV);
      Value packageV = t->get("prefabPackage");
      if (!packageV.isNull() && !packageV.is(Value::Kind::String)) WrongKind(luaName, "prefabPackage", "a string", packageV);
      std::map<std::string, std::string> res;
      ReadBundles(luaName, t->get("needResAssetBundle"), res);
      // Every check passed: the step takes effect as a whole.
      layer = static_cast<UILayer>(static_cast<int32_t>(l));
      isFull = fullV.asBool();
      // A missing needReInit counts as false, so the parameters are read again on later calls only
      // if the module returns true.
      if (reInitV.isNull() || !reInitV.asBool()) needReInit = false;
      needRes = std::move(res);
      prefabPackage = packageV.isNull() ? std::string() : packageV.asString();
    }
    if (const LuaFunction* reload = Find("GetParameterReLoad")) {
      if (auto t = CallForTable(*reload)) {
        // Read into a local map first, so a failing entry leaves the former needResSecond in
        // place. The values from GetParameter have already taken effect by then.
        std::map<std::string, std::string> second;
        ReadBundles(luaName, t->get("needResAssetBundle"), second);
        needResSecond = std::move(second);
      }
    }
  } else if (!needResSecond.empty()) {
    needResHasAllLoad = false;
    needRes = needResSecond;
  }
  // With nothing to load, the view counts as loaded at once; otherwise the flag keeps its value.
  if (needRes.empty()) needResHasAllLoad = true;
}

// The flags are set before the module runs, so Init already sees an initialised view.
// shared_from_this requires that a shared_ptr owns the view. Without an object Init is skipped,
// but Adaptive is still called.
void LuaView::InitLuaView(std::shared_ptr<engine::GameObject> object) {
  mGameObject = std::move(object);
  needResHasAllLoad = true;
  viewHasInit = true;
  if (const LuaFunction* f = Find("Init"); f && mGameObject) f->invoke<void>(mGameObject->transform(), shared_from_this());
  CallFunc("Adaptive");
  CollectAtlasUsers();
}

void LuaView::CollectAtlasUsers() {
  if (!mGameObject) return;
  const PrefabData* data = PrefabSpriteAssetManager::Instance().GetPrefabData(prefabPackage);
  if (!data) return;
  auto root = mGameObject->transform();
  // Registry paths are relative to the template root and are resolved after Init and Adaptive, so
  // a child those functions renamed or moved is not found and is skipped.
  for (const auto& entry : needResSecond) {
    auto paths = data->SpriteDictionary.find(entry.first);
    if (paths == data->SpriteDictionary.end()) continue;
    for (const auto& path : paths->second) {
      auto child = root->Find(path);
      if (!child) continue;
      // A listed child without a sprite widget has nothing to re-bind.
      if (auto sprite = child->GetComponent<engine::UISprite>()) spriteList[entry.first].push_back(std::move(sprite));
    }
  }
}

void LuaView::RebindAtlases() {
  auto& resources = ResourceManager::Instance();
  for (const auto& [key, widgets] : spriteList) {
    // The atlas name is the part before the first slash: "Icons/Small" gives "Icons", and a key
    // without a slash is used whole.
    KeyName = key.substr(0, key.find('/'));
    for (const auto& widget : widgets) {
      widget->setAtlas(resources.GetAtlas(KeyName, KeyName));
      // Recorded once per widget, under the full key rather than the shortened name.
      resources.AddUnLoadAssetTable(luaName, key);
    }
  }
}

void LuaView::PixelOffest(const std::shared_ptr<engine::Transform>& tf) {
  if (!tf) return;
  if (auto top = tf->Find("Top"))
    if (auto anchor = top->GetComponent<engine::UIAnchor>()) anchor->pixelOffset = Global::GetPixelOffestByName(luaName, layer);
  if (auto bottom = tf->Find("Bottom"))
    if (auto anchor = bottom->GetComponent<engine::UIAnchor>()) anchor->pixelOffset = Global::pixelOffestBottom;
}

// Without an object nothing happens, and data is not stored either. The object is activated before
// the module's Show, so that function works on an active object.
void LuaView::Show(const Args& data) {
  if (!mGameObject) return;
  showViewData = data;
  // Called on the first show, and again only after the flag has been raised from outside.
  if (isLanguageText) {
    isLanguageText = false;
    CallFunc("LanguageText");
  }
  // Hide releases the recorded atlases, so every show after the first has to fetch them again. The
  // first show finds the template's sprites still bound and only records the resources, once per
  // name.
  if (!IsFirstShow) {
    RebindAtlases();
  } else if (!spriteList.empty()) {
    for (const auto& entry : needResSecond) ResourceManager::Instance().AddUnLoadAssetTable(luaName, entry.first);
  }
  IsFirstShow = false;
  mGameObject->SetActive(true);
  isShow = true;
  CallFunc("Show", Args{Value(data)});
  // Comes after the module's Show, so it finds the labels as that function left them.
  if (auto s = lua.lock(); s && s->isOpen()) s->call("LuaUIHelper.ResetLabelText", Args{Value(mGameObject)});
}

// The module's Hide runs while the object is still active. With isShow already false, a capture
// that arrives later is destroyed by CreateBlurbackgroundEnd instead of being displayed. The
// messages are sent and the unload table is cleared even when there is no object.
void LuaView::Hide() {
  DestoryBlurBackground();
  isShow = false;
  if (mGameObject) {
    CallFunc("Hide");
    mGameObject->SetActive(false);
  }
  Message::Instance().Send(1202, Args{Value(luaName), Value(static_cast<int32_t>(layer))});
  ResourceManager::Instance().ClearUnLoadAssetTable(luaName);
  if (isFull) Message::Instance().Send(1094, Args::Empty());
}

void LuaView::Back() { CallFunc("Back"); }

// The module's Dispose has to run first, while the cache, the state and the object still exist.
// Afterwards Find has no state to look in, so further calls do nothing beyond the single warning.
void LuaView::Dispose() {
  CallFunc("Dispose");
  funcDic.clear();
  lua.reset();
  if (mGameObject) engine::Object::DestroyImmediate(mGameObject);
  mGameObject.reset();
}

void LuaView::RecvMsg(int32_t cmd, const Args& data) { CallFunc("RecvMsg", Args{Value(cmd), Value(data)}); }

void LuaView::ScrollCallBack() { CallFunc("MoveCallBack"); }

int32_t LuaView::GetViewHeight() const { return Global::GetViewHeightByName(luaName, layer); }

// Here needResAssetBundle is a list of plain names, not the {type, name} tables read by
// ReadBundles. Names "a", "b" and package "p" are queued as a, b, p. All checks come before Load,
// so a bad entry queues nothing.
void LuaView::LoadLuaViewResource(const std::string& module) {
  auto* s = LuaManager::Instance().Lua();
  if (!s || !s->isOpen()) return;
  s->require(module);
  LuaFunction get = s->getFunction(module + ".GetParameter");
  if (!get.valid()) {
    GameUtils::LogError(module + " 未定义GetParameter方法");
    return;
  }
  auto t = CallForTable(get);
  if (!t) return;
  std::vector<std::string> names;
  if (auto list = AsTable(t->get("needResAssetBundle"))) {
    for (size_t k = 1, n = list->length(); k <= n; ++k) {
      Value v = list->get(static_cast<int64_t>(k));
      if (!v.is(Value::Kind::String)) WrongKind(module, "needResAssetBundle[" + std::to_string(k) + "]", "a string", v);
      names.push_back(v.asString());
    }
  }
  Value package = t->get("prefabPackage");
  if (!package.isNull() && !package.is(Value::Kind::String)) WrongKind(module, "prefabPackage", "a string", package);
  if (!package.isNull() && !package.asString().empty()) names.push_back(package.asString());
  if (!names.empty()) Services::LoadQueue().Load(names);
}

// The view hides itself so that it is not part of the captured picture; CreateBlurbackgroundEnd
// activates it again. A null widget is only logged, and the capture is still requested.
void LuaView::CreateBlurBackground(std::shared_ptr<engine::UITexture> w) {
  blurUITexture = std::move(w);
  if (!blurUITexture) GameUtils::LogWarning("LuaView CreateBlurBackground参数为空 name = " + luaName);
  if (mGameObject) mGameObject->SetActive(false);
  if (StartCreateBackground) StartCreateBackground(shared_from_this(), true);
  if (blurUITexture) blurUITexture->setColor(engine::Color(70.0f / 255, 70.0f / 255, 70.0f / 255, 1.0f));
}

// Hides the given object instead of the view's own, and leaves the widget's colour alone.
void LuaView::CreateBlurBackgroundForFull(std::shared_ptr<engine::UITexture> w, std::shared_ptr<engine::GameObject> object) {
  blurUITexture = std::move(w);
  if (!blurUITexture) GameUtils::LogWarning("LuaView CreateBlurBackground参数为空 name = " + luaName);
  hideObj = std::move(object);
  if (hideObj) hideObj->SetActive(false);
  if (StartCreateBackground) StartCreateBackground(shared_from_this(), true);
}

// A texture that can be displayed is kept in blurTexture2d until DestoryBlurBackground. If the
// view is hidden or has no widget, the texture has no user and is destroyed here; a visible view
// is activated in either case.
void LuaView::CreateBlurbackgroundEnd(std::shared_ptr<engine::Texture> texture) {
  if (isShow && blurUITexture) {
    if (hideObj) hideObj->SetActive(true);
    if (mGameObject) mGameObject->SetActive(true);
    blurTexture2d = texture;
    blurUITexture->setMainTexture(texture);
    auto tf = blurUITexture->transform();
    const engine::Vector3 p = tf->position();
    // Centres the widget at the world origin but keeps its depth; the size exceeds the design size
    // by two units in each direction.
    tf->setPosition(engine::Vector3(0, 0, p.z));
    blurUITexture->SetDimensions(Global::designWidth + 2, Global::designHeight + 2);
  } else if (isShow) {
    if (mGameObject) mGameObject->SetActive(true);
    if (texture) engine::Object::DestroyImmediate(texture);
  } else if (texture) {
    engine::Object::DestroyImmediate(texture);
  }
}

// The widget lets go of the texture before it is destroyed, so it is not left pointing at a dead
// one.
void LuaView::DestoryBlurBackground() {
  if (blurUITexture) blurUITexture->setMainTexture(nullptr);
  blurUITexture.reset();
  if (blurTexture2d) engine::Object::DestroyImmediate(blurTexture2d);
  blurTexture2d.reset();
}
