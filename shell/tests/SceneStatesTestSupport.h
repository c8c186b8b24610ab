#pragma once
// Fixture of the scene-machine tests: an empty machine in Global::sceneFSM, the load queue with a scripted loader (loads finish on
// the next tick unless the id is marked to fail), the demo package's scenes in a bundle, the
// root object "Game" with the sequencer, a view service that shows the real transition view
// (the demo template) and a minimal loading view, recording fakes of the script host, effects,
// hot-fix host and world scenes. One journal records, in order, the bus commands 1006/1007/9060, the view
// calls, the Lua calls and the probe states' calls.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AsyncOperation.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/SceneLoader.h"
#include "engine/runtime/SceneManager.h"
#include "resources/tests/LoadQueueSupport.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "shell/fsm/ChangeSceneView.h"
#include "shell/fsm/FSM.h"
#include "shell/states/SceneStates.h"
#include "net/NetServices.h"
#include "scenes/ScenesTypes.h"
#include "scripting/hotfix/HotFixManager.h"
#include "engine/lua/LuaState.h"
#include "ui/ViewRegistry.h"
#include "ui/tests/UITestSupport.h"

namespace scenetest {

namespace fs = std::filesystem;

// Every journal line of the test, in order.
using Journal = std::vector<std::string>;

// A view with a bare instance (the loading view and other views the states open).
class PlainView : public View {};

class SceneViews : public IViewService {
 public:
  explicit SceneViews(Journal& j) : journal(j) {}
  Journal& journal;
  std::map<std::string, std::shared_ptr<View>> views;
  std::shared_ptr<engine::Texture> blur;

  std::optional<float> UICameraOrthographicSize() const override { return 1.0f; }
  engine::Vector3 GetPerspectCameraPos(float x, float y, float z) override { return {x, y, z}; }
  void Show(const std::string& name, const Args& data) override {
    std::string line = "Show " + name;
    for (const auto& v : data.items()) line += " " + (v.is(Value::Kind::Enum) ? std::to_string(v.asEnum().value) : v.toString());
    journal.push_back(line);
    if (auto it = views.find(name); it != views.end()) it->second->Showing(data);
  }
  void Hide(const std::string& name) override {
    journal.push_back("Hide " + name);
    if (auto it = views.find(name); it != views.end() && it->second->IsShow()) it->second->Hiding();
  }
  void Destroy(const std::string& name) override { journal.push_back("Destroy " + name); }
  void ShowLuaNew(const std::string& name, const Args&) override { journal.push_back("ShowLuaNew " + name); }
  bool IsShow(const std::string& name) override {
    auto it = views.find(name);
    return it != views.end() && it->second->IsShow();
  }
  std::shared_ptr<engine::Texture> CachedBlurTexture() override { return blur; }
};

// Records the commands of the cover protocol: "1007 Home", "1006 callback", "1006 null", "9060".
class CoverRecorder : public IMessage {
 public:
  explicit CoverRecorder(Journal& j) : journal(j) {}
  Journal& journal;
  void RecvMsg(int32_t cmd, const Args& data) override {
    std::string line = std::to_string(cmd);
    if (cmd == 1007 && !data.empty()) line += " " + data[0].toString();
    if (cmd == 1006) line += data.isNull() ? " null" : (data.empty() ? " []" : " callback");
    journal.push_back(line);
  }
};

// A script host that journals "Lua SceneManager.EnterBattleNewScene" for the calls the test
// watches (all calls are recorded by the base).
class JournalScript : public coretest::FakeScriptHost {
 public:
  explicit JournalScript(Journal& j) : journal(j) {}
  Journal& journal;
  std::set<std::string> watched;
  void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) override {
    coretest::FakeScriptHost::CallFunctionNoNeedReturnValue(name, func, data);
    if (watched.count(name + "." + func)) journal.push_back("Lua " + name + "." + func);
  }
  std::optional<Value> CallFunction(const std::string& name, const std::string& func, const Args& data) override {
    if (watched.count(name + "." + func)) journal.push_back("Lua " + name + "." + func);
    return coretest::FakeScriptHost::CallFunction(name, func, data);
  }
};

// A state standing in for a registered id, journaling "Enter <tag>" and "Exit <tag>".
class ProbeState : public IFSMState {
 public:
  ProbeState(Journal& j, std::string t) : journal(j), tag(std::move(t)) {}
  Journal& journal;
  std::string tag;
  int exits = 0;
  void Enter(const Value&) override { journal.push_back("Enter " + tag); }
  void Execute(float) override {}
  void Exit() override {
    ++exits;
    journal.push_back("Exit " + tag);
  }
};

// Command 1006 with null data, as a state sends it after putting the cover up.
inline void SendCoverForTests() { Message::Instance().Send(1006, Args::Null()); }

// The demo content folder in the source tree.
inline fs::path DemoContentDir() { return GAMECORE_DEMO_CONTENT_DIR; }

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The groups the states load. "Battle" holds plain ids (state 6 reads them as text).
constexpr const char* kGroups = R"({
  "Home": [{"name": "home_a", "Type": "ExcelDataBytesFile"}],
  "Timeline": [{"name": "timeline_a", "Type": "ExcelDataBytesFile"}],
  "Map": [{"name": "map_a", "Type": "ExcelDataBytesFile"}],
  "LevelMap": [{"name": "levelmap_1", "Type": "ExcelDataBytesFile"}],
  "Sweet": [{"name": "sweet_a", "Type": "ExcelDataBytesFile"}],
  "Battle": ["battle_a"],
  "CityOutBattle": ["cob_a"],
  "SLGPVEBattle": [{"name": "pve_a", "Type": "ExcelDataBytesFile"}]
})";

class SceneTest : public loadqtest::LoadQueueTest {
 protected:
  void SetUp() override {
    loadqtest::LoadQueueTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    RegisterScenesTypes();  // the demo's map scenes carry the world scenes' camera and touch components
    LanguageManager::ResetForTests();
    InitQueue();
    Q().SetResGroupText(kGroups);
    engine::AssetAsyncQueue::Instance().ResetForTests();
    engine::SceneManager::ResetForTests();
    engine::SceneLoader::Install();
    std::vector<engine::bundle::EntryInput> scenes;
    for (const auto& f : fs::directory_iterator(DemoContentDir() / "Scenes")) {
      if (f.path().extension() != ".scene") continue;
      engine::bundle::EntryInput e;
      e.name = "Scenes/" + f.path().filename().string();
      e.kind = engine::bundle::AssetKind::Scene;
      e.encoding = engine::bundle::TextEncoding::Utf8;
      const std::string text = ReadFile(f.path());
      e.data.assign(text.begin(), text.end());
      scenes.push_back(std::move(e));
    }
    sceneBundle = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(std::move(scenes)));
    ASSERT_TRUE(sceneBundle);

    game = engine::GameObject::Create("Game");
    engine::Object::DontDestroyOnLoad(game);
    csm = game->AddComponent<ChangeSceneManager>();
    rootObj->host = csm;

    views = std::make_shared<SceneViews>(journal);
    Services::SetView(views);
    auto csv = std::make_shared<ChangeSceneView>();
    auto csvGo = uitest::LoadTemplate("ChangeSceneView");
    ASSERT_TRUE(csvGo);
    engine::Object::DontDestroyOnLoad(csvGo);
    csvGo->SetActive(false);
    csv->viewName = "ChangeSceneView";
    csv->layer = UILayer::Tip;
    csv->SetPrefab(csvGo);
    changeView = csv;
    views->views["ChangeSceneView"] = csv;
    auto loading = std::make_shared<PlainView>();
    auto loadingGo = engine::GameObject::Create("LoadingView");
    engine::Object::DontDestroyOnLoad(loadingGo);
    loadingGo->SetActive(false);
    loading->viewName = "LoadingView";
    loading->SetPrefab(loadingGo);
    views->views["LoadingView"] = loading;

    lua = std::make_shared<JournalScript>(journal);
    Services::SetScript(lua);
    effects = std::make_shared<coretest::FakeEffects>();
    Services::SetEffects(effects);
    hotfix = std::make_shared<coretest::FakeHotFix>();
    Services::SetHotFix(hotfix);
    world = std::make_shared<coretest::FakeWorldScenes>();
    Services::SetWorldScenes(world);

    cover = std::make_shared<CoverRecorder>(journal);
    for (int cmd : {1006, 1007, 9060}) Message::Instance().Add(cmd, cover);

    fsm = std::make_shared<FSM>();
    Global::sceneFSM = fsm;
  }
  void TearDown() override {
    Global::sceneFSM.reset();
    fsm.reset();
    ChangeSceneManager::ResetForTests();
    engine::SceneLoader::ResetForTests();
    engine::SceneManager::ResetForTests();
    engine::AssetAsyncQueue::Instance().ResetForTests();
    LanguageManager::ResetForTests();
    loadqtest::LoadQueueTest::TearDown();
  }

  // One frame of `dt` seconds: the engine frame (routines, scene loads, tweeners), the load
  // queue and the timers, as the root object ticks them. A load in progress succeeds unless
  // its id is in `failing`.
  void Step(double dt = 0.05) {
    Frame(dt);
    if (fakeLoader && fakeLoader->current && fakeLoader->State() == LoadState::Progress) {
      fakeLoader->Finish(failing.count(fakeLoader->current->id) ? LoadState::Fail : LoadState::Success);
    }
    Q().Update();
    TimerManager::Instance().Update();
  }
  // Steps until `seconds` of clock time have passed.
  void Run(double seconds, double dt = 0.05) {
    const int n = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < n; ++i) Step(dt);
  }
  // Registers resources as already loaded.
  void Loaded(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      auto rc = Reg(id);
      rc->setData(std::make_shared<ResourceConfig::DataMap>());
    }
  }
  // Registers resources that still have to load.
  void Unloaded(std::initializer_list<const char*> ids) {
    for (const char* id : ids) Reg(id);
  }
  std::string ActiveScene() const { return engine::SceneManager::GetActiveScene().name; }
  size_t Count(const std::string& line) const {
    size_t n = 0;
    for (const auto& j : journal) n += j == line;
    return n;
  }
  // Index of the first line equal to `line` at or after `from`; -1 when absent.
  int IndexOf(const std::string& line, int from = 0) const {
    for (size_t i = static_cast<size_t>(from); i < journal.size(); ++i)
      if (journal[i] == line) return static_cast<int>(i);
    return -1;
  }
  // Replaces the state registered under id with a journaling probe.
  std::shared_ptr<ProbeState> Probe(int32_t id, const std::string& tag) {
    auto p = std::make_shared<ProbeState>(journal, tag);
    fsm->Add(id, p);
    return p;
  }
  // Brings the machine to `id` the way the game does and lets the change finish.
  void EnterAndSettle(int32_t id, double seconds = 3.0) {
    fsm->State(id);
    Run(seconds);
  }

  Journal journal;
  std::set<std::string> failing;
  std::shared_ptr<engine::AssetBundle> sceneBundle;
  std::shared_ptr<engine::GameObject> game;
  std::shared_ptr<ChangeSceneManager> csm;
  std::shared_ptr<SceneViews> views;
  std::shared_ptr<ChangeSceneView> changeView;
  std::shared_ptr<JournalScript> lua;
  std::shared_ptr<coretest::FakeEffects> effects;
  std::shared_ptr<coretest::FakeHotFix> hotfix;
  std::shared_ptr<coretest::FakeWorldScenes> world;
  std::shared_ptr<CoverRecorder> cover;
  std::shared_ptr<FSM> fsm;
};

// A connection manager that journals "ReStartGameCallback".
class JournalConnect : public IConnectServerManager {
 public:
  explicit JournalConnect(Journal& j) : journal(j) {}
  Journal& journal;
  void AutoReloadOrConnect() override {}
  void ClearRetry() override {}
  void ReloadGame() override {}
  void KickOutByOtherDevice() override {}
  void ChangeServers() override {}
  void UnConnectTip() override {}
  void ForceReConnect() override {}
  void ReStartGameCallback() override { journal.push_back("ReStartGameCallback"); }
};

// The scene states registered in the machine, the game's connection manager journaling its
// restart callback, and a Lua state to build the tables Lua functions return.
class StatesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    BattleMatch3SceneState::ResetStaticsForTests();
    RegisterSceneStates(*fsm);
    connect = std::make_shared<JournalConnect>(journal);
    NetServices::SetConnectServer(connect);
    lua->watched = {"SceneManager.EnterBattleNewScene", "SceneManager.ExitBattleNewScene",
                    "SceneManager.EnterCityOutBattleScene", "SceneManager.ExitCityOutBattleScene",
                    "LuaHelper.ShowNewTip"};
  }
  void TearDown() override {
    NetServices::ResetForTests();
    HotFixManager::ResetForTests();
    BattleMatch3SceneState::ResetStaticsForTests();
    SceneTest::TearDown();
  }
  // A Lua value built by `code` ("return {...}").
  Value LuaValue(const std::string& code) {
    auto r = luaState.doString(code);
    return r.empty() ? Value() : r[0];
  }
  template <class T>
  std::shared_ptr<T> StateOf(int32_t id) {
    return std::dynamic_pointer_cast<T>(fsm->stateDic.at(id));
  }
  // Switches with a journal mark "switch <id>".
  void Switch(int32_t id) {
    journal.push_back("switch " + std::to_string(id));
    fsm->State(id);
  }
  // Start-up: Login entered and its first login step done, then Home entered and settled.
  void StartInHome() {
    Loaded({"home_a"});
    Switch(1);
    Run(1.0);
    Switch(2);
    Run(2.0);
    ASSERT_EQ(ActiveScene(), "Home");
  }
  // Index of the last line equal to `line`; -1 when absent.
  int LastIndexOf(const std::string& line) const {
    for (int i = static_cast<int>(journal.size()) - 1; i >= 0; --i)
      if (journal[static_cast<size_t>(i)] == line) return i;
    return -1;
  }
  std::shared_ptr<JournalConnect> connect;
  engine::lua::LuaState luaState;
};

}  // namespace scenetest
