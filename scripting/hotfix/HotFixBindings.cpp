/*
 * Lets managed hot-fix code call into the host, through small adapter functions registered under
 * "Type::Member" names. An adapter resolves its self or object argument to a host type, turning a
 * wrong type into a script error, then forwards the call and wraps the result as a value the
 * managed side can hold. Null is not treated alike everywhere: some adapters raise an error,
 * others pass it on. Lasting state sits in the host managers and objects, which wrappers refer to
 * without copying. RegisterBindings and RegisterJsonBindings are separate entry points, and
 * neither calls the other.
 */
#include "scripting/hotfix/HotFixBindings.h"

#include <mutex>

#include "core/DotNetFormat.h"
#include "core/GameConfig.h"
#include "core/GameObjectUtil.h"
#include "core/JSONConvert.h"
#include "core/LanguageManager.h"
#include "core/Reflection.h"
#include "core/Services.h"
#include "core/StrPart.h"
#include "core/ThreadRun.h"
#include "core/UnityUtil.h"
#include "core/XRandom.h"
#include "engine/il/HostCalls.h"
#include "engine/il/HostObjects.h"
#include "engine/il/IlAdaptor.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "resources/LoadManager.h"
#include "resources/PoolInstantiater.h"
#include "resources/PoolManager.h"
#include "scripting/hotfix/HotFixManager.h"
#include "scripting/hotfix/UIEventListener.h"
#include "ui/widgets2/ReferenceCollector.h"

namespace hotfix {

namespace {

using engine::il::AddHostCall;
using engine::il::HostObjectAs;
using engine::il::HostObjectValue;

// Null comes back as null and only a wrong type throws, so an adapter that needs an object must
// check the result itself.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<engine::Object>& o) {
  if (!o) return nullptr;
  auto t = std::dynamic_pointer_cast<T>(o);
  if (!t) errors::InvalidCast();
  return t;
}

// ---- HotFixManager: the per-frame action slots

HotFixManager& Manager(const Value& self) { return HostObjectAs<HotFixManager>(self); }
engine::il::ManagedDelegate GetUpdate(Value self) { return Manager(self).Update; }
// Assigning replaces the delegate the slot held; it does not add to it.
void SetUpdate(Value self, engine::il::ManagedDelegate d) { Manager(self).Update = std::move(d); }
engine::il::ManagedDelegate GetUpdateTotal(Value self) { return Manager(self).Update_Total; }
void SetUpdateTotal(Value self, engine::il::ManagedDelegate d) { Manager(self).Update_Total = std::move(d); }

// ---- LuaTable

const engine::lua::LuaTable& Table(const Value& self) {
  // Null and plain values raise a null reference, while a script object of another kind raises an
  // invalid cast. The returned reference points into the object that self keeps alive, so it must
  // not be used after self is gone.
  if (self.isNull() || !self.is(Value::Kind::Script)) errors::NullReference();
  auto t = std::dynamic_pointer_cast<engine::lua::LuaTable>(self.asScript());
  if (!t) errors::InvalidCast("Specified cast is not valid: not a Lua table");
  return *t;
}
Value TableGetField(Value self, std::string key) { return Table(self).get(key); }
Value TableGetIndex(Value self, int32_t index) { return Table(self).get(int64_t(index)); }
int32_t TableLength(Value self) {
  size_t n = Table(self).length();
  // The managed length is a 32-bit int; a larger count raises an overflow here and does not wrap
  // to a negative number.
  if (n > size_t(INT32_MAX)) errors::Overflow();
  return static_cast<int32_t>(n);
}
void TableSetField(Value self, std::string key, Value value) {
  const auto& t = Table(self);
  lua_State* L = t.ref().stateOrThrow("write a Lua table");
  // The stack height is noted before anything is pushed, so both the normal path and the catch can
  // restore it. Without that, a failed write would leave stray values for whoever uses this Lua
  // state next.
  int top = lua_gettop(L);
  try {
    t.push(L);
    // The explicit length keeps keys that contain zero bytes whole.
    lua_pushlstring(L, key.data(), key.size());
    engine::lua::PushValue(L, value);
    // With table, key and value pushed, the table is at -3. The raw write skips a __newindex
    // metamethod and pops the key and value; the settop below then removes the table.
    lua_rawset(L, -3);
    lua_settop(L, top);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

// ---- XRandom

void XRandomCreate(MonoObject* self) { engine::il::AttachHostObject(self, std::make_shared<XRandom>(), "XRandom"); }
void XRandomCreateSeeded(MonoObject* self, int64_t seed) {
  engine::il::AttachHostObject(self, std::make_shared<XRandom>(seed), "XRandom");
}
int32_t XRandomNext(Value self) { return HostObjectAs<XRandom>(self).nextInt(); }
int32_t XRandomNextBound(Value self, int32_t bound) { return HostObjectAs<XRandom>(self).nextInt(bound); }
int64_t XRandomGetSeed(Value self) { return HostObjectAs<XRandom>(self).seed; }
// Writes the generator's seed field directly, the same field the getter reads.
void XRandomSetSeed(Value self, int64_t seed) { HostObjectAs<XRandom>(self).seed = seed; }

// ---- small services

Args ListPlusItems(Args l1, Args l2, Value bonus) {
  if (l1.isNull()) errors::ArgumentNull("l1");
  if (l2.isNull()) errors::ArgumentNull("l2");
  // A null bonus is handed on as no bonus, which is different from a list item that is null.
  std::optional<Value> b;
  if (!bonus.isNull()) b = bonus;
  return Args(ArrayUtils::ListPlus<Value>(l1.items(), l2.items(), b));
}

Value LanguageInstance() {
  // The manager lives for the process; the wrapper does not own it.
  return HostObjectValue(std::shared_ptr<LanguageManager>(&LanguageManager::Instance(), [](LanguageManager*) {}),
                         "LanguageManager");
}
std::string LanguageText(Value self, std::string key) {
  // A key without a text gives an empty string, so managed code never gets null from here.
  return HostObjectAs<LanguageManager>(self).GetLanguageText(key, Args::Null()).value_or("");
}

void RunAsync(Callback work) {
  // Checked before the work is handed over, so the error reaches the caller and not the code that
  // later runs it.
  if (!work) errors::ArgumentNull("work");
  ThreadRun::RunAsync([work = std::move(work)] { work(Args::Empty()); });
}

std::string ToLower2(std::string text) { return StringEx::ToLower2(text); }

Value GameConfigInstance() {
  // Created on the first call and then shared by every wrapper; C++ makes the initialisation of a
  // local static safe across threads.
  static const auto manager = std::make_shared<GameConfigManager>();
  return HostObjectValue(manager, "GameConfigManager");
}
// The argument is ignored because the record is process-wide. Instance() yields the GameConfig
// itself, hence the nested type name, and the empty deleter keeps a released wrapper from freeing
// it.
Value GameConfigRecord(Value) {
  return HostObjectValue(std::shared_ptr<GameConfig>(&GameConfigManager::Instance(), [](GameConfig*) {}),
                         "GameConfigManager/GameConfig");
}
// Expects the wrapper made by GameConfigRecord; the one from GameConfigInstance holds a different
// type.
bool GameConfigTestPattern(Value self) { return HostObjectAs<GameConfig>(self).TestPattern; }

std::shared_ptr<engine::Object> FindChild(std::shared_ptr<engine::Object> root, std::string name) {
  auto go = As<engine::GameObject>(root);
  if (!go) errors::NullReference();
  return Framework::Util::GameObjectUtil::FindChild(go, name);
}

// ---- components by managed type

std::shared_ptr<engine::Object> TouchComponent(std::shared_ptr<engine::Object> obj, MonoObject* type) {
  // Finds the component or adds it, so repeated calls with one type give back the existing
  // component and do not stack up new ones. The managed type object serves only to supply the name
  // for the lookup.
  auto go = As<engine::GameObject>(obj);
  if (!go) errors::NullReference();
  const std::string name = engine::il::detail::HostTypeName(type);
  if (auto c = go->GetComponent(name)) return c;
  return go->AddComponent(name);
}
void RemoveComponent(std::shared_ptr<engine::Object> obj, MonoObject* type) {
  auto go = As<engine::GameObject>(obj);
  if (!go) errors::NullReference();
  // Removes the one component the lookup finds; if there is none, nothing happens.
  if (auto c = go->GetComponent(engine::il::detail::HostTypeName(type))) engine::Object::Destroy(c);
}
std::shared_ptr<engine::Object> FindChildComponent(std::shared_ptr<engine::Object> root, std::string name, MonoObject* type) {
  const std::string typeName = engine::il::detail::HostTypeName(type);
  // Unlike FindChild above, a null root is passed on and raises no error here. The result is null
  // both when no child is found and when the child lacks the component.
  auto go = Framework::Util::GameObjectUtil::FindChild(As<engine::GameObject>(root), name);
  return go ? go->GetComponent(typeName) : nullptr;
}

// ---- ReferenceCollector

std::shared_ptr<engine::Object> CollectorGet(std::shared_ptr<engine::Object> self, std::string key) {
  auto c = As<ReferenceCollector>(self);
  if (!c) errors::NullReference();
  return c->GetObject(key);
}

// ---- UnityUtil

std::shared_ptr<engine::Object> GetCamera(std::string name, std::string tag) { return UnityUtil::GetCamera(name, tag); }
engine::Vector3 GetInputPos() { return UnityUtil::GetInputPos(); }
// As only casts and does not look up components, so passing a GameObject where its Transform is
// expected raises an invalid cast.
void ClearChildren(std::shared_ptr<engine::Object> parent) { UnityUtil::ClearChildren(As<engine::Transform>(parent)); }
void ClearChildrenImmediate(std::shared_ptr<engine::Object> parent) {
  UnityUtil::ClearChildrenImmediate(As<engine::Transform>(parent));
}
void ActiveChildren(std::shared_ptr<engine::Object> parent, bool active) {
  UnityUtil::ActiveChildren(As<engine::Transform>(parent), active);
}
void DelayFrameCall(int32_t frames, std::shared_ptr<engine::Object> host, Callback action) {
  // The lambda holds its own copy of the callback, because it runs after this call has returned. A
  // null action is accepted: the delay still takes place and then nothing is called.
  UnityUtil::DelayFrameCall(frames, As<engine::MonoBehaviour>(host), [action] {
    if (action) action(Args::Empty());
  });
}
// Returns the routine wrapped as a managed object, which StopCoroution unwraps again to cancel it.
MonoObject* SetTimeOut(float seconds, Callback action) {
  return engine::il::WrapRoutine(UnityUtil::SetTimeOut(seconds, [action] {
    if (action) action(Args::Empty());
  }));
}
MonoObject* DelayTimeCall(float seconds, std::shared_ptr<engine::Object> host, Callback action) {
  return engine::il::WrapRoutine(UnityUtil::DelayTimeCall(seconds, As<engine::MonoBehaviour>(host), [action] {
    if (action) action(Args::Empty());
  }));
}
void StopCoroution(MonoObject* routine) { UnityUtil::StopCoroution(engine::il::RoutineOf(routine)); }
// Returns no routine, so unlike SetTimeOut it gives the caller nothing to pass to StopCoroution.
void SetFrameOut(int32_t frames, Callback action) {
  UnityUtil::SetFrameOut(frames, [action] {
    if (action) action(Args::Empty());
  });
}

// ---- the load queue and the scene-object pools (process-wide managers: the wrappers do not
// own them)

// ---- BattleMatch3SceneState: the battle's start data, set by Lua before state 9
Value Match3ArgData() { return HotFixManager::Match3Data("argData"); }
Value Match3StartData() { return HotFixManager::Match3Data("BattleStartResponseData"); }
Value Match3StartPvpData() { return HotFixManager::Match3Data("BattleStartPvpResponseData"); }
Value Match3StartBeautyData() { return HotFixManager::Match3Data("BattleStartBeautyResponseData"); }

Value LoadManagerInstance() { return Unowned(LoadManager::Instance(), "LoadManager"); }
Value GroupNames(Value self, std::string group) {
  auto names = HostObjectAs<LoadManager>(self).GetGroupName(group);
  // An unknown group gives null, which managed code can tell apart from an empty list. Otherwise
  // the names are copied, so changing the result does not touch the manager's own list.
  if (!names) return Value();
  std::vector<Value> items(names->begin(), names->end());
  return Value(Args(std::move(items)));
}

std::vector<std::string> Strings(const Args& list) {
  std::vector<std::string> out;
  // A null entry becomes an empty string and is not dropped, so the result has as many entries as
  // the input.
  for (const Value& v : list.items()) out.push_back(v.isNull() ? std::string() : v.asString());
  return out;
}
PoolManager& Pools(const Value& self) { return HostObjectAs<PoolManager>(self); }
Value PoolManagerInstance() { return Unowned(PoolManager::Instance(), "PoolManager"); }
std::shared_ptr<engine::Object> PoolRoot(Value self) { return Pools(self).PoolRoot(); }
std::shared_ptr<engine::Object> GetAtPool(Value self, std::string temp, std::shared_ptr<engine::Object> parent) {
  // The parent may be null; it then reaches the pool as a null transform.
  return Pools(self).GetAtPool(temp, As<engine::Transform>(parent));
}
void AddToPoolNoRoot(Value self, std::string temp, std::shared_ptr<engine::Object> go) {
  Pools(self).AddToPoolNoRoot(temp, As<engine::GameObject>(go));
}
void SetResParent(Value self, std::shared_ptr<engine::Object> go) { Pools(self).SetResParent(As<engine::GameObject>(go)); }
void PoolGo(Value self, std::shared_ptr<engine::Object> go) { Pools(self).PoolGo(As<engine::GameObject>(go)); }
bool IsHasPool(Value self, std::string name) { return Pools(self).IsHasPool(name); }
void ClearNames(Value self, Args names) {
  // A null list is refused, so it cannot be mistaken for an empty one. The names go to
  // ClearResExceptNames, not to a call that takes names to clear.
  if (names.isNull()) errors::ArgumentNull("names");
  Pools(self).ClearResExceptNames(Strings(names));
}
void ClearExceptions(Value self, Args exceptions) {
  if (exceptions.isNull()) errors::ArgumentNull("exceptions");
  Pools(self).ClearExaList(Strings(exceptions));
}
void AddToPool(Value self, std::string temp, std::shared_ptr<engine::Object> go) {
  Pools(self).AddToPool(temp, As<engine::GameObject>(go));
}
// Here the object may be null as well, as As lets it through; a value that is not a GameObject
// fails before the pool code is reached.
void UnSpawn(bool isPool, std::shared_ptr<engine::Object> go, std::string poolName, bool force) {
  PoolInstantiater::UnSpawn(isPool, As<engine::GameObject>(go), poolName, force);
}
std::shared_ptr<engine::Object> GetPoolObject(std::string name, engine::Vector3 position, bool isUI, bool isShow,
                                              int32_t prenum, bool audoVisible, int32_t orderlayer) {
  return PoolInstantiater::GetPoolObject(name, position, isUI, isShow, prenum, audoVisible, orderlayer);
}
void AddPoolEff(std::string name, int32_t count) { PoolInstantiater::AddPoolEff(name, count); }
void AddPoolSpineObj(std::string name, int32_t count) { PoolInstantiater::AddPoolSpineObj(name, count); }

// ---- LuaUtils

std::string Format(std::string format, Args args) { return DotNetFormat::Format(format, args); }
void CallFunctionNoNeedReturnValue(std::string name, std::string func, Args args) {
  Services::Script().CallFunctionNoNeedReturnValue(name, func, args);
}
Value InvokeFunction(std::string name, std::string func, Args args) {
  auto r = Services::Script().CallFunction(name, func, args);
  // A call that yields no result is returned as null, so the caller cannot tell it from a function
  // that returned null.
  return r ? *r : Value();
}

// ---- JSON

Value FromJson(const JSONValue& v) {
  // One overload for each kind of JSON value, picked by std::visit. Plain values are copied, but
  // objects and arrays are wrapped around the same shared node, so an edit made through the
  // wrapper changes the original document.
  struct Visit {
    Value operator()(std::monostate) const { return Value(); }
    Value operator()(const std::string& s) const { return Value(s); }
    Value operator()(int32_t i) const { return Value(i); }
    Value operator()(int64_t i) const { return Value(i); }
    Value operator()(bool b) const { return Value(b); }
    Value operator()(double d) const { return Value(d); }
    Value operator()(const std::shared_ptr<JSONObject>& o) const { return HostObjectValue(o, "JSONObject"); }
    Value operator()(const std::shared_ptr<JSONArray>& a) const { return HostObjectValue(a, "JSONArray"); }
  };
  return std::visit(Visit{}, v.v);
}

// The reverse of FromJson, used when managed code stores a value in a JSON object or array.
JSONValue ToJson(const Value& v) {
  using K = Value::Kind;
  switch (v.kind()) {
    case K::Null: return JSONValue();
    case K::String: return JSONValue(v.asString());
    case K::Int32: return JSONValue(v.asInt32());
    case K::Int64: return JSONValue(v.asInt64());
    case K::Bool: return JSONValue(v.asBool());
    // JSON numbers have no float kind here, so a float is widened and reads back as a double: 0.1f
    // returns as about 0.100000001.
    case K::Float: return JSONValue(double(v.asFloat()));
    case K::Double: return JSONValue(v.asDouble());
    case K::Script:
      if (auto ref = std::dynamic_pointer_cast<engine::il::HostObjectRef>(v.asScript())) {
        // The exact type comparison is what makes the static cast valid. The node is shared, not
        // copied, so later changes to the stored object show up in its new parent too.
        if (ref->type() == typeid(JSONObject)) return JSONValue(std::static_pointer_cast<JSONObject>(ref->object()));
        if (ref->type() == typeid(JSONArray)) return JSONValue(std::static_pointer_cast<JSONArray>(ref->object()));
      }
      // Other host objects, and script values such as Lua tables, fall through to the error below.
      break;
    default: break;
  }
  errors::Argument("A JSON value is a text, a number, a bool, null, a JSONObject or a JSONArray, not " + v.typeName());
}

std::shared_ptr<JSONObject> SharedObject(const Value& self) {
  // This throws on a wrong type, which is why the casts in the next line need no check of their
  // own. A shared pointer is fetched because the serialiser takes one, while HostObjectAs gives a
  // plain reference.
  HostObjectAs<JSONObject>(self);  // type check
  return std::static_pointer_cast<JSONObject>(std::dynamic_pointer_cast<engine::il::HostObjectRef>(self.asScript())->object());
}
std::shared_ptr<JSONArray> SharedArray(const Value& self) {
  HostObjectAs<JSONArray>(self);
  return std::static_pointer_cast<JSONArray>(std::dynamic_pointer_cast<engine::il::HostObjectRef>(self.asScript())->object());
}

void JsonObjectCreate(MonoObject* self) { engine::il::AttachHostObject(self, std::make_shared<JSONObject>(), "JSONObject"); }
void JsonObjectPut(Value self, std::string key, std::string value) { HostObjectAs<JSONObject>(self).put(key, value); }
void JsonObjectPutInt(Value self, std::string key, int32_t value) { HostObjectAs<JSONObject>(self).put(key, value); }
// The value is converted before set runs, so an unsupported kind throws and leaves the object
// unchanged.
void JsonObjectSet(Value self, std::string key, Value value) { HostObjectAs<JSONObject>(self).set(key, ToJson(value)); }
bool JsonObjectContains(Value self, std::string key) { return HostObjectAs<JSONObject>(self).contains(key); }
Value JsonObjectGet(Value self, std::string key) { return FromJson(HostObjectAs<JSONObject>(self).at(key)); }
int32_t JsonObjectCount(Value self) { return static_cast<int32_t>(HostObjectAs<JSONObject>(self).size()); }
Args JsonObjectKeys(Value self) {
  // The keys are copied into a new list, so managed code can loop over it while adding to or
  // changing the object.
  std::vector<Value> keys;
  for (const auto& [k, v] : HostObjectAs<JSONObject>(self).entries()) keys.emplace_back(k);
  return Args(std::move(keys));
}
void JsonArrayCreate(MonoObject* self) { engine::il::AttachHostObject(self, std::make_shared<JSONArray>(), "JSONArray"); }
void JsonArrayAdd(Value self, Value value) { HostObjectAs<JSONArray>(self).push_back(ToJson(value)); }
int32_t JsonArrayCount(Value self) { return static_cast<int32_t>(HostObjectAs<JSONArray>(self).size()); }
Value JsonArrayGet(Value self, int32_t index) {
  // Must come before the cast: -1 as a 64-bit size_t would be 18446744073709551615. The upper
  // bound is left to at().
  if (index < 0) errors::IndexOutOfRange();
  return FromJson(HostObjectAs<JSONArray>(self).at(size_t(index)));
}
Value DeserializeObject(std::string input) { return HostObjectValue(JSONConvert::DeserializeObject(input), "JSONObject"); }
Value DeserializeArray(std::string input) { return HostObjectValue(JSONConvert::DeserializeArray(input), "JSONArray"); }
std::string SerializeObject(Value obj) {
  // Null is reported as a null reference before SharedObject does its type check.
  if (obj.isNull()) errors::NullReference();
  return JSONConvert::SerializeObject(SharedObject(obj));
}
std::string SerializeArray(Value arr) {
  if (arr.isNull()) errors::NullReference();
  return JSONConvert::SerializeArray(SharedArray(arr));
}

}  // namespace

void RegisterJsonBindings() {
  static std::once_flag once;
  // Later calls do nothing, and a call made at the same time on another thread waits until the
  // first has finished. If a registration throws, the flag stays unset and the next call starts
  // again.
  std::call_once(once, [] {
    AddHostCall<&JsonObjectCreate>("JSONObject::Create");
    AddHostCall<&JsonObjectPut>("JSONObject::put");
    AddHostCall<&JsonObjectPutInt>("JSONObject::PutInt");
    AddHostCall<&JsonObjectSet>("JSONObject::SetValue");
    AddHostCall<&JsonObjectContains>("JSONObject::contains");
    AddHostCall<&JsonObjectGet>("JSONObject::GetValue");
    // .NET exposes the getter of a property Count as a method named get_Count, so properties are
    // registered under their accessor names.
    AddHostCall<&JsonObjectCount>("JSONObject::get_Count");
    AddHostCall<&JsonObjectKeys>("JSONObject::KeysOf");
    AddHostCall<&JsonArrayCreate>("JSONArray::Create");
    AddHostCall<&JsonArrayAdd>("JSONArray::Add");
    AddHostCall<&JsonArrayCount>("JSONArray::get_Count");
    AddHostCall<&JsonArrayGet>("JSONArray::GetItem");
    AddHostCall<&DeserializeObject>("JSONConvert::DeserializeObject");
    AddHostCall<&DeserializeArray>("JSONConvert::DeserializeArray");
    AddHostCall<&SerializeObject>("JSONConvert::SerializeObject");
    AddHostCall<&SerializeArray>("JSONConvert::SerializeArray");
  });
}

void RegisterBindings() {
  static std::once_flag once;
  std::call_once(once, [] {
    AddHostCall<&GetUpdate>("HotFixManager::get_Update");
    AddHostCall<&SetUpdate>("HotFixManager::set_Update");
    AddHostCall<&GetUpdateTotal>("HotFixManager::get_Update_Total");
    AddHostCall<&SetUpdateTotal>("HotFixManager::set_Update_Total");

    AddHostCall<&TableGetField>("LuaTable::GetField");
    AddHostCall<&TableSetField>("LuaTable::SetField");
    AddHostCall<&TableGetIndex>("LuaTable::GetIndex");
    AddHostCall<&TableLength>("LuaTable::get_Length");

    AddHostCall<&XRandomCreate>("XRandom::Create");
    AddHostCall<&XRandomCreateSeeded>("XRandom::CreateSeeded");
    AddHostCall<&XRandomNext>("XRandom::NextInt");
    AddHostCall<&XRandomNextBound>("XRandom::NextIntBound");
    AddHostCall<&XRandomGetSeed>("XRandom::get_seed");
    AddHostCall<&XRandomSetSeed>("XRandom::set_seed");

    AddHostCall<&ListPlusItems>("ArrayUtils::ListPlusItems");
    AddHostCall<&LanguageInstance>("LanguageManager::get_Instance");
    AddHostCall<&LanguageText>("LanguageManager::GetLanguageText");
    AddHostCall<&RunAsync>("ThreadRun::RunAsync");
    AddHostCall<&ToLower2>("StringEx::ToLower2");
    AddHostCall<&GameConfigInstance>("GameConfigManager::get_Instance");
    AddHostCall<&GameConfigRecord>("GameConfigManager::get_gameConfig");
    // The slash separates a nested type from the type around it, and matches the name given to the
    // wrapper in GameConfigRecord.
    AddHostCall<&GameConfigTestPattern>("GameConfigManager/GameConfig::get_TestPattern");
    // A type inside a namespace is registered with its full dotted name.
    AddHostCall<&FindChild>("Framework.Util.GameObjectUtil::FindChild");
    AddHostCall<&FindChildComponent>("Framework.Util.GameObjectUtil::FindChildComponent");
    AddHostCall<&TouchComponent>("UnityUtil::TouchComponent");
    AddHostCall<&CollectorGet>("ReferenceCollector::Get");
    AddHostCall<&RemoveComponent>("UnityUtil::RemoveComponent");

    AddHostCall<&GetCamera>("UnityUtil::GetCamera");
    AddHostCall<&GetInputPos>("UnityUtil::GetInputPos");
    AddHostCall<&ClearChildren>("UnityUtil::ClearChildren");
    AddHostCall<&ClearChildrenImmediate>("UnityUtil::ClearChildrenImmediate");
    AddHostCall<&ActiveChildren>("UnityUtil::ActiveChildren");
    AddHostCall<&DelayFrameCall>("UnityUtil::DelayFrameCall");
    AddHostCall<&SetFrameOut>("UnityUtil::SetFrameOut");
    AddHostCall<&SetTimeOut>("UnityUtil::SetTimeOut");
    AddHostCall<&DelayTimeCall>("UnityUtil::DelayTimeCall");
    AddHostCall<&StopCoroution>("UnityUtil::StopCoroution");

    AddHostCall<&Match3ArgData>("BattleMatch3SceneState::get_argData");
    AddHostCall<&Match3StartData>("BattleMatch3SceneState::get_BattleStartResponseData");
    AddHostCall<&Match3StartPvpData>("BattleMatch3SceneState::get_BattleStartPvpResponseData");
    AddHostCall<&Match3StartBeautyData>("BattleMatch3SceneState::get_BattleStartBeautyResponseData");

    AddHostCall<&LoadManagerInstance>("LoadManager::get_Instance");
    AddHostCall<&GroupNames>("LoadManager::GroupNames");
    AddHostCall<&PoolManagerInstance>("PoolManager::get_Instance");
    AddHostCall<&PoolRoot>("PoolManager::get_PoolRoot");
    AddHostCall<&GetAtPool>("PoolManager::GetAtPool");
    AddHostCall<&AddToPoolNoRoot>("PoolManager::AddToPoolNoRoot");
    AddHostCall<&SetResParent>("PoolManager::SetResParent");
    AddHostCall<&PoolGo>("PoolManager::PoolGo");
    AddHostCall<&IsHasPool>("PoolManager::IsHasPool");
    AddHostCall<&ClearNames>("PoolManager::ClearNames");
    AddHostCall<&ClearExceptions>("PoolManager::ClearExceptions");
    AddHostCall<&AddToPool>("PoolManager::AddToPool");
    AddHostCall<&UnSpawn>("PoolInstantiater::UnSpawn");
    AddHostCall<&GetPoolObject>("PoolInstantiater::GetPoolObject");
    AddHostCall<&AddPoolEff>("PoolInstantiater::AddPoolEff");
    AddHostCall<&AddPoolSpineObj>("PoolInstantiater::AddPoolSpineObj");

    AddHostCall<&Format>("LuaUtils::Format");
    AddHostCall<&CallFunctionNoNeedReturnValue>("LuaUtils::CallFunctionNoNeedReturnValue");
    AddHostCall<&InvokeFunction>("LuaUtils::InvokeFunction");
    // The UI and effect bindings are part of the same one-time block, so they too are registered
    // once per process.
    RegisterUIBindings();
    RegisterFxBindings();
  });
  // This and the singleton below are outside the once block and run on each call of
  // RegisterBindings, so both have to tolerate being repeated.
  Framework::Core::View::RegisterUIEventListener();
  // The manager is looked up when the lambda runs and not at registration, so managed code gets
  // the instance that is current at that moment.
  engine::il::RegisterHostSingleton("HotFixManager", [] { return HostObjectValue(HotFixManager::InstancePtr(), "HotFixManager"); });
}

}  // namespace hotfix
