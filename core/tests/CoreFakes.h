/*
 * Implements core's service interfaces with small in-memory classes, so that tests can script the
 * answers core receives and read back the calls it made. A test creates a fake, fills its public
 * fields, registers it through Services or Global, runs core code and then compares the recorded
 * strings, counters or lists. Calls are written as flat text such as "Load x 1", so one vector
 * comparison checks names, arguments and order together. CoreTest wraps this in a fixture: it
 * clears core's static state before and after the test and holds a script host that stays
 * unregistered until UseScript is called.
 */
#pragma once
#include <functional>
#include <string>
// Recording fakes of the neighbouring services and a fixture that resets everything core
// keeps between tests.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DatabaseManager.h"
#include "core/GameConfig.h"
#include "core/Global.h"
#include "core/Message.h"
#include "core/Pool.h"
#include "core/Services.h"
#include "core/ThreadRun.h"
#include "core/TimerManager.h"
#include "engine/object/Object.h"
#include "engine/render/Camera.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/TestSupport.h"

namespace coretest {

// The .NET type name of the ScriptError `f` raises, or "none".
inline std::string ErrorType(const std::function<void()>& f) {
  // Only ScriptError is turned into a name. An exception of another type passes through to the
  // test framework, and "none" means that f returned normally.
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "none";
}


// One recorded script call. The function name is kept apart from the table name; CountOf and the
// answers map join the two with a dot.
struct ScriptCall {
  std::string name, func;
  Args data;
};

// A script host whose functions are scripted answers; every call is recorded.
class FakeScriptHost : public IScriptHost {
 public:
  // While this is false the host neither records nor answers calls, and HasFunction reports false
  // even for scripted names.
  bool open = true;
  std::map<std::string, Value> answers;  // "name.func" → result (present = function exists)
  std::vector<ScriptCall> calls;

  bool IsLuaSystemOpen() const override { return open; }
  void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) override {
    if (!open) return;
    calls.push_back({name, func, data});
  }
  std::optional<Value> CallFunction(const std::string& name, const std::string& func, const Args& data) override {
    if (!open) return std::nullopt;
    // Recorded before the lookup, so a call to a function that has no answer still shows up in
    // calls.
    calls.push_back({name, func, data});
    auto it = answers.find(name + "." + func);
    // An empty optional stands for a missing function. A function that exists but returns nothing
    // needs an entry holding an empty Value.
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  // Asking whether a function exists leaves calls untouched, so such a query does not disturb
  // CountOf.
  bool HasFunction(const std::string& name, const std::string& func) const override {
    return open && answers.count(name + "." + func) != 0;
  }
  // Expects the joined form: "LuaMain.ClearDB" matches a record with name "LuaMain" and func
  // "ClearDB". Calls count whether or not they were answered.
  size_t CountOf(const std::string& fullName) const {
    size_t n = 0;
    for (const auto& c : calls)
      if (c.name + "." + c.func == fullName) ++n;
    return n;
  }
};

// Keeps clears as counters, but music and component calls as lists whose order matters. The lists
// are separate, so the order between a PlayMusic and a component call cannot be read from them.
class FakeEffects : public IEffectsService {
 public:
  std::vector<std::string> music;
  int particleClears = 0, soundClears = 0;
  void ClearParticles() override { ++particleClears; }
  void ClearSounds() override { ++soundClears; }
  void PlayMusic(const std::string& id) override { music.push_back(id); }
  // The effect-component calls, in order: "AddEffectObject <name>", "RemoveEffectObject <name>",
  // "SetEffectSortingOrder <name> <order>", "SetSpineSortingOrder <name> <order>".
  std::vector<std::string> components;
  void AddEffectObject(const std::shared_ptr<engine::GameObject>& go) override {
    components.push_back("AddEffectObject " + NameOf(go));
  }
  void RemoveEffectObject(const std::shared_ptr<engine::GameObject>& go) override {
    components.push_back("RemoveEffectObject " + NameOf(go));
  }
  void SetEffectSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) override {
    components.push_back("SetEffectSortingOrder " + NameOf(go) + " " + std::to_string(order));
  }
  void SetSpineSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) override {
    components.push_back("SetSpineSortingOrder " + NameOf(go) + " " + std::to_string(order));
  }

 private:
  // Gives a null object the text "null", so a call with a null argument is recorded instead of
  // dereferencing it.
  static std::string NameOf(const std::shared_ptr<engine::GameObject>& go) { return go ? go->name() : "null"; }
};

class FakeLoadQueue : public ILoadQueue {
 public:
  // Borrowed pointer to a list the test owns, which must outlive the calls made here. Sharing one
  // list with other recorders shows where ClearAuto falls among their calls; when it is null only
  // clears is updated.
  std::vector<std::string>* journal = nullptr;
  int clears = 0;
  void ClearAuto() override {
    ++clears;
    if (journal) journal->push_back("ClearAuto");
  }
  std::vector<std::vector<std::string>> loads;  // every Load, in order
  void Load(const std::vector<std::string>& names) override { loads.push_back(names); }
};

// Serves built-in texts and objects from maps that the test fills. An unknown built-in name gives
// an empty optional, an unknown object a default Value.
class FakeResources : public IResourceRegistry {
 public:
  std::map<std::string, std::string> builtin;
  // The key joins package and id with a slash, so the sprite atlas "ItemIcon" in package
  // "ItemIcon" is stored under "ItemIcon/ItemIcon".
  std::map<std::string, Value> objects;  // "package/id"
  std::string clientVersion;
  std::optional<std::string> GetBuiltinText(const std::string& name) override {
    auto it = builtin.find(name);
    if (it == builtin.end()) return std::nullopt;
    return it->second;
  }
  // Reports no text for any name, whatever builtin contains; only GetBuiltinText reads that map.
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  Value GetResource(const std::string& package, const std::string& id) override {
    auto it = objects.find(package + "/" + id);
    return it == objects.end() ? Value() : it->second;
  }
  std::string ClientVersion() override { return clientVersion; }
};

class FakeView : public IViewService {
 public:
  // Left unset, it makes UICameraOrthographicSize return an empty optional, which is how a test
  // represents an absent size.
  std::optional<float> size;
  std::optional<float> UICameraOrthographicSize() const override { return size; }
  // Hands the position back unchanged, so expected values in tests need no camera arithmetic.
  engine::Vector3 GetPerspectCameraPos(float x, float y, float z) override { return {x, y, z}; }
};

class FakeFSM : public ISceneFSM {
 public:
  // Public so that a test can place the machine in a state directly, without going through
  // SetState and changing prev.
  int32_t state = 0, prev = 0;
  int32_t GetState() const override { return state; }
  void SetState(int32_t id) override {
    // The old state must be saved before it is overwritten. Setting the same state again is not
    // filtered: from 0, SetState(3) twice leaves both state and prev at 3.
    prev = state;
    state = id;
  }
  int32_t PrevState() const override { return prev; }
};

// A world-scene layer that records its calls as "AddMapScene <object>", "InitMapScene
// <object>", "DisposeMapScene <object>"; AddMapScene answers `adds`.
class FakeWorldScenes : public IWorldScenes {
 public:
  bool adds = true;
  std::vector<std::string> calls;
  bool AddMapScene(const std::shared_ptr<engine::GameObject>& main) override {
    calls.push_back("AddMapScene " + (main ? main->name() : std::string("null")));
    return adds;
  }
  void InitMapScene(const std::shared_ptr<engine::GameObject>& main) override {
    calls.push_back("InitMapScene " + (main ? main->name() : std::string("null")));
  }
  void DisposeMapScene(const std::shared_ptr<engine::GameObject>& main) override {
    calls.push_back("DisposeMapScene " + (main ? main->name() : std::string("null")));
  }
};

class FakeRoot : public IRootObject {
 public:
  // Null until a test assigns it, and RoutineHost then returns null as well.
  std::shared_ptr<engine::MonoBehaviour> host;
  // The login-road and telemetry calls, in order, as "SendGMLog 101002",
  // "SendGameLogToServer 0 ", "Report eventName=custom_loss,...", "OnSDKLoginFail 5 msg",
  // "LoginServerListServer 0".
  std::vector<std::string> journal;
  // The bare step numbers, for tests that care about the sequence of steps but not about the text
  // or the other calls in journal.
  std::vector<int32_t> gmLogs, funnelSteps;
  std::vector<std::vector<std::pair<std::string, std::string>>> reports;
  std::shared_ptr<engine::MonoBehaviour> RoutineHost() override { return host; }
  void SendGMLog(int32_t step) override {
    gmLogs.push_back(step);
    journal.push_back("SendGMLog " + std::to_string(step));
  }
  void SendGameLogToServer(int32_t step, const std::string& result) override {
    funnelSteps.push_back(step);
    journal.push_back("SendGameLogToServer " + std::to_string(step) + " " + result);
  }
  void Report(const std::vector<std::pair<std::string, std::string>>& fields) override {
    reports.push_back(fields);
    std::string line = "Report ";
    // A comma goes before each field except the first, so the pairs (a, 1) and (b, 2) give "Report
    // a=1,b=2". No escaping is done; tests that need exact values can read reports.
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i].first + "=" + fields[i].second;
    journal.push_back(line);
  }
  void OnSDKLoginFail(int32_t code, const std::string& message) override {
    journal.push_back("OnSDKLoginFail " + std::to_string(code) + " " + message);
  }
  void LoginServerListServer(int32_t index) override {
    journal.push_back("LoginServerListServer " + std::to_string(index));
  }
  void SetCdnFullPath(const std::string& rootPath) override { journal.push_back("SetCdnFullPath " + rootPath); }
};

// A hot-fix host that records every call, in order, as "Init", "InitBattleConfig",
// "ClearBattleConfig", "PreLoadRes 10 callback|null", "StartBattle <root> <camera> <events>",
// "SetSweetScene <root>", "OnCloseBattle", "GetDefaultBattleLog false token 1 2",
// "RefreshRallyBtn true", "SetScreenBattlePos 5000 0", "MethodOnInit_HotUnitManager <root>",
// "MethodOnDestroy_HotUnitManager", "RunFrameActions"; GetDefaultBattleLog answers battleLog.
class FakeHotFix : public IHotFixHost {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> battleLog;
  // Holds the callback without running it. The test decides when preloading finishes by invoking
  // it, and a later PreLoadRes replaces it.
  Callback lastPreLoadCallback;
  void Init() override { calls.push_back("Init"); }
  void InitBattleConfig() override { calls.push_back("InitBattleConfig"); }
  void ClearBattleConfig() override { calls.push_back("ClearBattleConfig"); }
  void PreLoadRes(int32_t levelId, Callback callBack) override {
    // The callback is tested before the next statement moves it away; after the move its state
    // could no longer be relied on for the record.
    calls.push_back("PreLoadRes " + std::to_string(levelId) + (callBack ? " callback" : " null"));
    lastPreLoadCallback = std::move(callBack);
  }
  void StartBattle(const std::shared_ptr<engine::GameObject>& root, const std::shared_ptr<engine::Camera>& camera,
                   const std::shared_ptr<engine::GameObject>& events) override {
    calls.push_back("StartBattle " + Name(root) + " " + Name(camera) + " " + Name(events));
  }
  void SetSweetScene(const std::shared_ptr<engine::GameObject>& root) override {
    calls.push_back("SetSweetScene " + Name(root));
  }
  void OnCloseBattle() override { calls.push_back("OnCloseBattle"); }
  // Returned by GetBattleCamera, which adds nothing to calls, so reading the camera does not alter
  // an expected call list.
  std::shared_ptr<engine::Camera> battleCamera;
  std::shared_ptr<engine::Camera> GetBattleCamera() override { return battleCamera; }
  std::optional<std::string> GetDefaultBattleLog(bool isWin, const std::string& token, int32_t seed,
                                                 int32_t serverSeed, const Value&) override {
    // The std::string wrapper makes the joining legal, since two character pointers cannot be
    // added. The final Value argument is ignored and does not appear in the record.
    calls.push_back(std::string("GetDefaultBattleLog ") + (isWin ? "true " : "false ") + token + " " +
                    std::to_string(seed) + " " + std::to_string(serverSeed));
    return battleLog;
  }
  void RefreshRallyBtn(bool state) override { calls.push_back(std::string("RefreshRallyBtn ") + (state ? "true" : "false")); }
  void SetScreenBattlePos(engine::Vector2 pos) override {
    // The casts drop the fraction toward zero, so 5000.9 is recorded as 5000 and -0.5 as 0. This
    // keeps the text free of decimal digits.
    calls.push_back("SetScreenBattlePos " + std::to_string(int(pos.x)) + " " + std::to_string(int(pos.y)));
  }
  void MethodOnInit_HotUnitManager(const std::shared_ptr<engine::Transform>& root) override {
    calls.push_back("MethodOnInit_HotUnitManager " + Name(root));
  }
  void MethodOnDestroy_HotUnitManager() override { calls.push_back("MethodOnDestroy_HotUnitManager"); }
  void RunFrameActions() override { calls.push_back("RunFrameActions"); }

 private:
  // Works for game objects, cameras and transforms alike by going up to their common base,
  // engine::Object, to read the name. T must derive from it.
  template <class T>
  static std::string Name(const std::shared_ptr<T>& o) {
    if (!o) return "null";
    return std::static_pointer_cast<engine::Object>(o)->name();
  }
};

// A platform service with scripted answers; every call is recorded by name.
class FakePlatform : public IPlatformService {
 public:
  bool lowLevel = false;
  // The text handed out as is by GetNotificationsStringData; it stays empty unless a test fills
  // it.
  std::string notifications;
  std::vector<std::string> calls;      // "IsLowLevelDevice", "GetNotificationsStringData", "SetLanaguage <x>"
  bool IsLowLevelDevice() override {
    calls.push_back("IsLowLevelDevice");
    return lowLevel;
  }
  std::string GetNotificationsStringData() override {
    calls.push_back("GetNotificationsStringData");
    return notifications;
  }
  void SetLanaguage(const std::string& lanaguage) override { calls.push_back("SetLanaguage " + lanaguage); }
  // The analytics events, in order: "custom_loss update_confirm_show 1", "login LoadReviewVersionFail".
  std::vector<std::string> events;
  void SendCustomEvent(const std::string& eventId, const std::string& eventKey, const std::string& eventValue) override {
    events.push_back(eventId + " " + eventKey + " " + eventValue);
  }
  void SendLoginAnalyticsEvent(const std::string& eventId) override { events.push_back("login " + eventId); }
};

// Resets core's static state one holder at a time. A new class in core that keeps state between
// calls needs its own line here, or one test's leftovers can change the result of the next.
inline void ResetCore() {
  Services::ResetForTests();
  Global::ResetForTests();
  Message::Instance().ResetForTests();
  TimerManager::ResetForTests();
  DatabaseManager::ResetForTests();
  GameConfigManager::ResetForTests();
  ThreadRun::ResetForTests();
  ObjectPool::ResetForTests();
  engine::PlayerPrefs::ResetForTests();
}

// Engine with a manual clock plus a clean core.
class CoreTest : public engine::EngineTest {
 protected:
  // The engine comes up before core is reset, and TearDown goes the opposite way, so core's resets
  // run while the engine part of the fixture is still in place.
  void SetUp() override {
    engine::EngineTest::SetUp();
    ResetCore();
    // A new host per test, so answers and calls do not carry over. It is not registered here:
    // tests that skip UseScript run without this script host.
    script = std::make_shared<FakeScriptHost>();
  }
  void TearDown() override {
    ResetCore();
    engine::EngineTest::TearDown();
  }
  // Registers the fake script host (open unless told otherwise).
  FakeScriptHost& UseScript(bool open = true) {
    // A second UseScript in the same test returns the same object with its old answers and calls,
    // so a test that loops over cases must clear them itself.
    script->open = open;
    Services::SetScript(script);
    return *script;
  }
  // The fixture shares ownership, so the reference UseScript returned stays valid even after
  // Services drops the host.
  std::shared_ptr<FakeScriptHost> script;
};

}  // namespace coretest
