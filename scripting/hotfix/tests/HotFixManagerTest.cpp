/*
 * Drives the hot-fix host end to end with prebuilt test assemblies: tests load one, call its
 * entries or static probe methods, and compare what interpreted code reports with the state of the
 * host. The HotFixTest fixture supplies a data folder of its own, fake resources and a log
 * capture, while PutLocalFiles and InitBundle prepare the two load paths. Static reaches
 * interpreted code by type and method name, and Journal takes the text gathered there since the
 * last take. HotFixFxTest builds on this with loaded sounds and effects. Because the host is a
 * singleton, it is reset both before and after a test, and Static may be used only once an
 * assembly is loaded.
 */
#include "scripting/hotfix/HotFixManager.h"
#include "scripting/hotfix/UIEventListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/GameConfig.h"
#include "core/JSONConvert.h"
#include "core/Global.h"
#include "core/ThreadRun.h"
#include "core/tests/CoreFakes.h"
#include "engine/il/HostObjects.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "fx/BezierMove.h"
#include "fx/CommonFxLogic.h"
#include "fx/EffectObject.h"
#include "fx/FxReset.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"
#include "fx/UISpriteAnimationImage.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"
#include "ui/UITypes.h"
#include "ui/button/GameButton.h"
#include "ui/tween/UTweener.h"
#include "ui/widgets2/ReferenceCollector.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Reports an unreadable file with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then gets an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string Dll(const std::string& ver) { return std::string(HOTFIX_TEST_ASSEMBLY_DIR) + "/" + ver + "/Battle_Project.dll"; }

// LogCount looks for this as a substring, so it has to stay equal to the text the host logs when a
// load fails.
const char* kLoadFailed = "加载热更DLL失败，请确保已经通过HotFix_Project.sln编译过热更DLL";

// A script host whose "Game.Reload" reloads the hot-fix assembly (the repair road).
class ReloadingScript : public coretest::FakeScriptHost {
 public:
  // The base class runs first so that the call is recorded for CountOf. Init then runs inside this
  // call, which means the interpreted code that asked for the reload is still on the stack.
  void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) override {
    FakeScriptHost::CallFunctionNoNeedReturnValue(name, func, data);
    if (name == "Game" && func == "Reload") HotFixManager::Instance().Init();
  }
};

class HotFixTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Clears the instance and the installed sources that an earlier test in this process may have
    // left, before this test sets up its own.
    HotFixManager::ResetForTests();
    engine::il::ResetHostSingletonsForTests();
    // Process id and test name together keep the folders of tests running in parallel processes
    // apart.
    data = fs::temp_directory_path() / ("hotfix_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(data / "Resource/Configs");
    engine::ApplicationConfig config;
    config.packageFolder = data.string();
    engine::Application::Configure(config);
    resources = std::make_shared<coretest::FakeResources>();
    // With LuaLocal false the load path depends on Global::loadMode alone; the test of the
    // LuaLocal switch replaces this text before it calls Init.
    resources->builtin["GameConfig"] = R"({"LuaLocal": false})";
    Services::SetResources(resources);
    logId = engine::Debug::AddLogMessageReceived(
        [this](const std::string& m, const std::string&, engine::LogType) { logs.push_back(m); });
  }
  void TearDown() override {
    // Goes first because the callback captures this fixture, and the resets below could still log.
    engine::Debug::RemoveLogMessageReceived(logId);
    PoolManager::ResetForTests();
    LoadManager::ResetForTests();
    HotFixManager::ResetForTests();
    engine::il::ResetHostSingletonsForTests();
    fs::remove_all(data);
    CoreTest::TearDown();
  }

  // Bundle mode with the load queue answering `ver` ("" = the load failed).
  HotFixManager& InitBundle(const std::string& ver) {
    Global::loadMode = LoadAssetMode::LocalAssetBundle;
    // The source stays installed after this function returns, so ver is captured by value. Each
    // request is recorded before the answer, which lets tests see a request that ended in a failed
    // load.
    HotFixManager::SetBundleSource([this, ver](const std::string& id) -> std::optional<std::vector<uint8_t>> {
      requested.push_back(id);
      if (ver.empty()) return std::nullopt;
      return ReadFile(Dll(ver));
    });
    // This is the singleton, so a second InitBundle in the same test reloads the object that
    // earlier references already point to.
    auto& m = HotFixManager::Instance();
    m.Init();
    return m;
  }
  // Gives the assembly and its .mdb symbols the names the local path reads:
  // full/Battle_Project.dll becomes Battle_Project.bytes and its .mdb becomes
  // Battle_Project.pdb.bytes. Overwriting allows a repeated call.
  void PutLocalFiles(const std::string& ver) {
    fs::copy_file(Dll(ver), data / "Resource/Configs/Battle_Project.bytes", fs::copy_options::overwrite_existing);
    fs::copy_file(Dll(ver) + ".mdb", data / "Resource/Configs/Battle_Project.pdb.bytes",
                  fs::copy_options::overwrite_existing);
  }
  // The number of arguments selects the method, so a probe called with the wrong count is reported
  // as missing. The std::runtime_error sets a mistyped name apart from an exception raised by
  // interpreted code. The domain must exist, since appdomain is dereferenced unchecked.
  Value Static(const std::string& type, const std::string& name, const Args& args = Args::Empty()) {
    auto t = HotFixManager::Instance().appdomain->FindType(type);
    if (!t) throw std::runtime_error("no type " + type);
    auto m = t->GetStaticMethod(name, static_cast<int>(args.size()));
    if (!m) throw std::runtime_error("no method " + name);
    return m->Invoke(args);
  }
  // Reading empties the journal, so two reads in a row give the text and then an empty string.
  // Tests rely on this to check one step at a time.
  std::string Journal() { return Static("Battle_Project.Match3BattleManager", "Take").asString(); }
  // Counts log entries that contain the part, not occurrences: an entry that holds it twice counts
  // once.
  size_t LogCount(const std::string& part) {
    size_t n = 0;
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  fs::path data;
  std::shared_ptr<coretest::FakeResources> resources;
  // logs keeps the message text without stack or level. requested lists the ids the bundle source
  // was asked for; when it is empty, the bundle path was not taken.
  std::vector<std::string> logs, requested;
  int logId = 0;
};

std::shared_ptr<engine::GameObject> Named(const std::string& name) { return engine::GameObject::Create(name); }

// ---------------------------------------------------------------- loading

TEST_F(HotFixTest, LocalModeReadsTheAssemblyAndItsSymbolsFromTheDataFolder) {
  PutLocalFiles("full");
  // Editor mode selects the local files even though LuaLocal is false in the configuration from
  // SetUp.
  Global::loadMode = LoadAssetMode::Editor;
  auto& m = HotFixManager::Instance();
  m.Init();
  ASSERT_TRUE(m.loaded);
  EXPECT_EQ(m.loaded->name, "Battle_Project");
  EXPECT_TRUE(m.loaded->symbolsLoaded);
  EXPECT_TRUE(m.p);
  // The counter is a static of the loaded assembly, so 1 means that OnInit has run once in this
  // domain.
  EXPECT_EQ(Static("MainManager", "Count").asInt32(), 1);
  // The log redirection: text, "\n", the interpreter's stack.
  ASSERT_EQ(LogCount("MainManager.OnInit 1\n"), 1u);
  // The count asserted above guarantees a matching entry; without it this loop could pass by
  // checking nothing.
  for (const auto& l : logs)
    if (l.find("MainManager.OnInit 1") != std::string::npos) {
      EXPECT_THAT(l, HasSubstr("MainManager.OnInit ()"));
    }
}

TEST_F(HotFixTest, LuaLocalOfTheBuiltInConfigurationSelectsLocalMode) {
  PutLocalFiles("full");
  resources->builtin["GameConfig"] = R"({"LuaLocal": true})";
  // Bundle mode is set on purpose, so LuaLocal alone has to turn the load to the local files. The
  // source below would fail the load, and it records whether it was asked at all.
  Global::loadMode = LoadAssetMode::LocalAssetBundle;
  HotFixManager::SetBundleSource([this](const std::string& id) {
    requested.push_back(id);
    return std::optional<std::vector<uint8_t>>();
  });
  auto& m = HotFixManager::Instance();
  m.Init();
  EXPECT_TRUE(requested.empty());
  ASSERT_TRUE(m.loaded);
  EXPECT_TRUE(m.loaded->symbolsLoaded);
}

TEST_F(HotFixTest, WithoutLuaLocalNothingIsReadFromTheDataFolder) {
  PutLocalFiles("full");  // present, and must not be used
  auto& m = InitBundle("");
  // Comparing the whole list shows that the source was asked exactly once, with the resource name
  // as the id.
  EXPECT_EQ(requested, std::vector<std::string>{"Battle_Project"});
  EXPECT_FALSE(m.loaded);
  EXPECT_FALSE(m.fs);
  EXPECT_FALSE(m.p);
  // A failed load leaves the entries unresolved, and OnInit, checked below, is not run either.
  EXPECT_FALSE(m.methodStartBattle);
  EXPECT_EQ(LogCount(kLoadFailed), 1u);
  EXPECT_EQ(LogCount("MainManager.OnInit"), 0u);
}

TEST_F(HotFixTest, BundleModeNeverPassesSymbolsEvenWhenASymbolFileExists) {
  PutLocalFiles("full");
  auto& m = InitBundle("full");
  ASSERT_TRUE(m.loaded);
  EXPECT_FALSE(m.loaded->symbolsLoaded);
  EXPECT_TRUE(m.loaded->symbolsError.empty());  // none were given
  EXPECT_FALSE(m.p);
  EXPECT_EQ(Static("MainManager", "Count").asInt32(), 1);
}

TEST_F(HotFixTest, MissingOrBrokenAssemblyIsLoggedAndNothingResolves) {
  // The first pass finds no file and the second finds text in place of an assembly. Both call Init
  // on the same instance, so the second pass also covers a retry after a failure.
  for (bool broken : {false, true}) {
    Global::loadMode = LoadAssetMode::Editor;
    if (broken) {
      std::ofstream(data / "Resource/Configs/Battle_Project.bytes") << "not an assembly";
    }
    // Emptied in each pass so that the expected count of one belongs to the current load.
    logs.clear();
    auto& m = HotFixManager::Instance();
    m.Init();
    EXPECT_FALSE(m.loaded);
    EXPECT_EQ(LogCount(kLoadFailed), 1u) << broken;
    // No result comes back because the entry is unresolved; the calls below have no result and are
    // simply skipped.
    EXPECT_FALSE(m.GetDefaultBattleLog(true, "t", 1, 2, Value()));
    m.StartBattle(nullptr, nullptr, nullptr);  // does nothing
    m.ClearBattleConfig();
    m.RunFrameActions();
  }
}

// Covers an instance that has never loaded: there is no domain and no entry, and calls must still
// return quietly.
TEST_F(HotFixTest, BeforeInitNothingIsResolved) {
  auto& m = HotFixManager::Instance();
  m.ClearBattleConfig();
  m.OnCloseBattle();
  EXPECT_FALSE(m.GetDefaultBattleLog(false, "t", 1, 2, Value()));
}

TEST_F(HotFixTest, SecondInitClosesTheFirstStreamsAndRunsOnInitAgain) {
  PutLocalFiles("full");
  Global::loadMode = LoadAssetMode::Editor;
  auto& m = HotFixManager::Instance();
  m.Init();
  ASSERT_TRUE(m.p);
  // Runs the Update delegate of the first domain once before that domain is replaced by the next
  // Init.
  m.RunFrameActions();
  // Then bundle mode: the symbol stream of the first load is closed, not passed again.
  auto& again = InitBundle("full");
  EXPECT_EQ(&again, &m);
  EXPECT_FALSE(m.p);
  ASSERT_TRUE(m.fs);
  // The assembly bytes stay available after the load and are released only by the next Init.
  EXPECT_EQ(*m.fs, ReadFile(Dll("full")));
  // Both entries say 1 because the counter lives in the domain. Had the old domain been reused,
  // the second entry would say 2.
  EXPECT_EQ(LogCount("MainManager.OnInit 1"), 2u);  // fresh statics, OnInit ran again
}

TEST_F(HotFixTest, ReloadReachedFromInterpretedCodeDefersDroppingTheDomain) {
  auto reloading = std::make_shared<ReloadingScript>();
  // Has to be installed before the entry below runs, as that entry reaches Init through the script
  // host.
  Services::SetScript(reloading);
  auto& m = InitBundle("full");
  // The trace is: the entry runs in the first domain, calls Game.Reload, and Init replaces
  // appdomain while that call is still in progress. The old domain must stay alive until the entry
  // returns, or the interpreter would go on in freed memory.
  m.RefreshRallyBtn(true);  // the entry reloads, then goes on in the old domain
  EXPECT_EQ(reloading->CountOf("Game.Reload"), 1u);
  EXPECT_EQ(LogCount("MainManager.OnInit 1"), 2u);
  // The entry was resolved again in the new domain, so the next call no longer runs in the old
  // one.
  ASSERT_TRUE(m.methodRefreshRallyBtn);
  m.RefreshRallyBtn(false);
  // The first call is absent because its text went to the statics of the domain that was replaced.
  EXPECT_EQ(Journal(), "RefreshRallyBtn False,after");  // the new domain's journal
}

TEST_F(HotFixTest, AssemblyWithoutHomeUnitManagerLoadsAndHomeCallsDoNothing) {
  auto& m = InitBundle("nohome");
  ASSERT_TRUE(m.loaded);
  // Entries missing from the assembly stay empty without failing the load, and the entries that do
  // exist, such as StartBattle, still resolve.
  EXPECT_FALSE(m.methodOnInit_HotUnitManager);
  EXPECT_FALSE(m.methodOnDestroy_HotUnitManager);
  EXPECT_FALSE(m.methodConfigRelease);
  EXPECT_FALSE(m.methodOnCloseBattle);  // only a three-parameter one exists
  EXPECT_TRUE(m.methodStartBattle);
  m.MethodOnInit_HotUnitManager(Named("units")->transform());
  m.MethodOnDestroy_HotUnitManager();
  m.ClearBattleConfig();
  m.OnCloseBattle();
  // StartBattle is the only entry checked as present and it was not called, so an empty journal
  // shows that the four calls above reached no other method.
  EXPECT_EQ(Journal(), "");
}

// ---------------------------------------------------------------- entries

TEST_F(HotFixTest, BattleTypesRouteToTheirEntries) {
  auto& m = InitBundle("full");
  auto root = Named("root");
  auto camObj = Named("cam");
  auto camera = camObj->AddComponent<engine::Camera>();
  auto events = Named("events");
  int32_t type = 0;
  // type is captured by reference, so the loop can change it without installing a new source. This
  // works only because the host asks the source at each StartBattle and does not remember an
  // earlier answer.
  HotFixManager::SetBattleTypeSource([&type] { return type; });
  struct Case {
    int32_t type;
    std::string call;
  };
  // The values 0, 1, 14 and -1 lead to the plain entry, so a type without an entry of its own,
  // negative ones included, falls back to it. Type 10 also receives the sweet scene, which is
  // still unset here and therefore prints null.
  const Case cases[] = {{0, "StartBattle root cam"},           {1, "StartBattle root cam"},
                        {14, "StartBattle root cam"},          {-1, "StartBattle root cam"},
                        {2, "StartBattlePvp root cam"},        {10, "StartBattleBeauty root cam null"},
                        {11, "StartGuideBattle root cam"},     {12, "StartSpecialChallengeBattle root"},
                        {13, "StartAllianceTrialBattle root"}};
  for (const auto& c : cases) {
    type = c.type;
    m.StartBattle(root, camera, events);
    // Reading the journal in each pass also shows that one call reached one entry and nothing
    // else.
    EXPECT_EQ(Journal(), c.call) << c.type;
  }
  EXPECT_EQ(m.mViewRoot, root);
  EXPECT_EQ(m.BattleCamera, camera);
  EXPECT_EQ(m.eventSystemObj, events);
  // One entry for each of the nine cases. The tenth StartBattle comes below, so this check has to
  // stay above it.
  EXPECT_EQ(LogCount("sooninbattle"), 9u);
  type = 10;
  // The scene is handed over before the start and kept in the host, so type 10 now prints its name
  // where null stood.
  m.SetSweetScene(Named("sweet"));
  m.StartBattle(root, camera, events);
  EXPECT_EQ(Journal(), "StartBattleBeauty root cam sweet");
}

TEST_F(HotFixTest, EntryArgumentsArriveInOrderAndBoxed) {
  auto& m = InitBundle("full");
  int runs = 0;
  // A null callback must arrive in interpreted code as null. The next call passes a real one, and
  // runs shows that interpreted code called it once.
  m.PreLoadRes(10, nullptr);
  m.PreLoadRes(9, [&runs](const Args&) {
    ++runs;
    return Value();
  });
  EXPECT_EQ(runs, 1);
  m.RefreshRallyBtn(false);
  m.SetScreenBattlePos({5000, 0});
  m.InitBattleConfig();
  m.ClearBattleConfig();
  m.OnCloseBattle();
  m.MethodOnInit_HotUnitManager(Named("units")->transform());
  // A null transform does not skip the call: the entry runs and receives null.
  m.MethodOnInit_HotUnitManager(nullptr);
  m.MethodOnDestroy_HotUnitManager();
  // The text is taken only once at the end, so it checks the order of the calls as well as their
  // arguments. The entry RefreshRallyBtn writes two items, which is why "after" follows it.
  EXPECT_EQ(Journal(),
            "PreLoadRes null 10,PreLoadRes callback 9,RefreshRallyBtn False,after,SetScreenBattlePos 5000 0,ConfigInit,"
            "ConfigRelease,OnCloseBattle,HomeUnitManager.OnInit units,HomeUnitManager.OnInit null,"
            "HomeUnitManager.OnDestroy");
}

TEST_F(HotFixTest, ExceptionsOfInterpretedCodeReachTheCaller) {
  auto& m = InitBundle("full");
  // Caught by hand because both the type name and the message have to survive the way from
  // interpreted code to the caller.
  try {
    m.PreLoadRes(-1, nullptr);
    // Reached only when PreLoadRes returns normally, which would mean that the exception was
    // swallowed.
    FAIL() << "no exception";
  } catch (const engine::il::ManagedException& e) {
    EXPECT_EQ(e.typeName(), "InvalidOperationException");
    EXPECT_STREQ(e.what(), "bad level -1");
  }
}

TEST_F(HotFixTest, DefaultBattleLogReadsTheLuaHeroListAndChecksTheResultType) {
  auto& m = InitBundle("full");
  // The bool prints as False and the null hero list as null, so all five arguments can be told
  // apart in the text.
  EXPECT_EQ(m.GetDefaultBattleLog(false, "tok", 1, 2, Value()), "False|tok|1|2|null");
  engine::lua::LuaState lua;
  lua.doString("heroes = {11, 'b', 33, leader = 'x'}");
  Value heroes = lua.doString("return heroes").at(0);
  // The table is passed as a script handle and not as a converted copy; the write from interpreted
  // code below depends on that.
  ASSERT_TRUE(heroes.is(Value::Kind::Script));
  // In 3:11;b;33;x the 3 is the length of the array part, followed by its three items and then by
  // the field leader, which does not count towards the length.
  EXPECT_EQ(m.GetDefaultBattleLog(true, "tok", 3, 4, heroes), "True|tok|3|4|3:11;b;33;x");
  // Writes go to the same Lua table.
  Static("Battle_Project.Probes", "SetTable", Args{heroes, Value("leader"), Value(int32_t(7))});
  // Lua's assert raises an error if the write went to a copy, as leader would then still be 'x'.
  lua.doString("assert(heroes.leader == 7)");

  auto& other = InitBundle("nohome");
  EXPECT_EQ(&other, &m);
  // In this assembly the entry gives something other than a string for true, which raises, and
  // null for false, which comes back as an empty result.
  EXPECT_EQ(coretest::ErrorType([&] { m.GetDefaultBattleLog(true, "t", 5, 0, Value()); }), "InvalidCastException");
  EXPECT_FALSE(m.GetDefaultBattleLog(false, "t", 5, 0, Value()));
}

// ---------------------------------------------------------------- slots and members

TEST_F(HotFixTest, FrameActionSlotsRunWhileSet) {
  auto& m = InitBundle("full");
  ASSERT_TRUE(m.Update);  // set by MainManager.OnInit
  EXPECT_FALSE(m.Update_Total);
  m.RunFrameActions();
  m.RunFrameActions();
  // Two frames ran and Update adds one for each, which gives 2.
  EXPECT_EQ(Static("Battle_Project.Probes", "FrameCount").asInt32(), 2);
  int totals = 0;
  Callback total = [&totals](const Args&) {
    ++totals;
    return Value();
  };
  // The host callback is passed to interpreted code, which puts it in the total slot; the next
  // frame then has to run both slots.
  EXPECT_TRUE(Static("Battle_Project.Probes", "SlotIsKept", Args{Value(total)}).asBool());
  m.RunFrameActions();
  EXPECT_EQ(totals, 1);
  Static("Battle_Project.Probes", "ClearSlots");
  EXPECT_FALSE(m.Update);
  m.RunFrameActions();
  // The count is 3: two frames before the second slot was set and one with both slots set. The
  // frame after ClearSlots adds nothing, and totals stays at 1 for the same reason.
  EXPECT_EQ(Static("Battle_Project.Probes", "FrameCount").asInt32(), 3);
  EXPECT_EQ(totals, 1);
  // A reload drops the slots of the old domain; the new OnInit sets Update again.
  InitBundle("full");
  EXPECT_TRUE(m.Update);
  EXPECT_FALSE(m.Update_Total);
}

// Run under ThreadSanitizer too (scripts/test): interpreted callbacks on the pool threads.
using HotFixThreadTest = HotFixTest;

// The alias gives this test a suite name of its own, so a test filter can select it alone while
// the fixture stays the same.
TEST_F(HotFixThreadTest, InterpretedCodeRunsOnHostThreads) {
  // The pool has to exist before interpreted code queues work on it.
  ThreadRun::Initialize();
  InitBundle("full");
  Static("Battle_Project.Probes", "StartThreads", Args{Value(int32_t(8))});
  // Without this wait the counter would be read while pool threads still write it, and the result
  // could be less than 8.
  ThreadRun::WaitForWorkItemsForTests();
  EXPECT_EQ(Static("Battle_Project.Probes", "ThreadRunCount").asInt32(), 8);
}

TEST_F(HotFixTest, HostMembersAnswerFromTheirSubsystems) {
  auto& m = InitBundle("full");
  (void)m;
  Value r = Static("Battle_Project.Probes", "Random", Args{Value(int64_t(42))});
  EXPECT_THAT(r.asString(), ::testing::StartsWith("===:True:"));
  EXPECT_EQ(Static("Battle_Project.Probes", "Lists").asString(), "1,2,3,4|a,b");
  EXPECT_EQ(Static("Battle_Project.Probes", "Services").asString(), "abc|False|x-1.01");
  EXPECT_TRUE(Static("Battle_Project.Probes", "SameManager").asBool());
  EXPECT_EQ(coretest::ErrorType([&] { Static("Battle_Project.Probes", "Missing"); }), "NotImplementedException");
}

TEST_F(HotFixTest, TheMatch3StartDataIsReadThroughItsSource) {
  InitBundle("full");
  // Four null fields joined by three bars: without a source each field reads as null and nothing
  // is raised.
  EXPECT_EQ(Static("Battle_Project.Probes", "Match3Data").asString(), "|||");
  HotFixManager::SetMatch3DataSource([](const std::string& field) -> Value {
    if (field == "argData") return Value("args");
    if (field == "BattleStartPvpResponseData") return Value(int32_t(7));
    return Value();
  });
  // The order is argData, start, PvP and beauty data. The source answers the first and the third,
  // so the second and the fourth stay empty. No reload was needed for the source to take effect.
  EXPECT_EQ(Static("Battle_Project.Probes", "Match3Data").asString(), "args||7|");
}

TEST_F(HotFixTest, PoolAndLoadQueueMembersNoLongerRaise) {
  InitBundle("full");
  // One entry is an object with a type and the other a bare name, so both ways of writing a needed
  // resource occur.
  LoadManager::Instance().SetResGroupText(R"({"NeedRes": [{"name": "n1", "Type": "ExcelDataBytesFile"}, "n2"]})");
  auto item = Named("item");
  Value r = Static("Battle_Project.Probes", "Pools", Args{Value(std::static_pointer_cast<engine::Object>(item))});
  EXPECT_EQ(r.asString(), "False,True,True,True,False,False,True,n1+,True");
}

TEST_F(HotFixTest, TimedCallsGiveRoutineHandlesThatStopCoroutionStops) {
  InitBundle("full");
  auto game = Named("Game");
  auto rootFake = std::make_shared<coretest::FakeRoot>();
  // The component on the game object acts as the root's coroutine host, so the root has to be
  // installed before the timed calls are made.
  rootFake->host = game->AddComponent<engine::MonoBehaviour>();
  Services::SetRoot(rootFake);
  Value kept = Static("Battle_Project.Probes", "Later", Args{Value(0.5f), Value("kept")});
  Value stopped = Static("Battle_Project.Probes", "Later", Args{Value(0.5f), Value("stopped")});
  // The handle arrives as an opaque script value, which is all that interpreted code needs to stop
  // the routine later.
  ASSERT_TRUE(kept.is(Value::Kind::Script));
  Static("Battle_Project.Probes", "Stop", Args{stopped});
  Frames(20);  // a third of a second
  // A third of a second is less than the delay of 0.5, so neither action may have run. After 20
  // more frames two thirds have passed, and only the routine that was not stopped has written its
  // text.
  EXPECT_EQ(Journal(), "");
  Frames(20);
  EXPECT_EQ(Journal(), "kept");
  // An inactive host runs the action at once and gives no handle.
  auto idle = Named("idle");
  auto idleHost = idle->AddComponent<engine::MonoBehaviour>();
  idle->SetActive(false);
  Value none = Static("Battle_Project.Probes", "LaterOn",
                      Args{Value(std::static_pointer_cast<engine::Object>(idleHost)), Value(1.0f), Value("now")});
  EXPECT_TRUE(none.isNull());
  EXPECT_EQ(Journal(), "now");
}

TEST_F(HotFixTest, JsonSurfaceReadsAndWritesThroughTheHostReader) {
  InitBundle("full");
  Value r = Static("Battle_Project.Probes", "Json",
                   Args{Value(R"({"name": "n", "list": [5, {"k": "v"}], "z": "1"})")});
  // The expected text comes from the host's own serializer, so the test checks that interpreted
  // code writes the same JSON without fixing the escaping of the quote here.
  const std::string written = JSONConvert::SerializeObject([] {
    auto o = std::make_shared<JSONObject>();
    o->put("id", 7);
    o->put("text", "a\"b");
    auto a = std::make_shared<JSONArray>();
    a->push_back(JSONValue("x"));
    o->set("items", JSONValue(a));
    return o;
  }());
  // Traced from the input: name is n, the list has 2 items, namely 5 and the v inside the nested
  // object, and the keys come back in the order written.
  EXPECT_EQ(r.asString(), "n|2:5,v|name+list+z|False|" + written);
  // Values the reader and writer do not carry are refused.
  EXPECT_EQ(coretest::ErrorType([&] {
              Static("Battle_Project.Probes", "Json", Args{Value("not json")});
            }),
            "NullReferenceException");
}

TEST_F(HotFixTest, CanvasListenerCallsTheSlotsTheHotFixCodeSet) {
  InitBundle("full");
  using Framework::Core::View::UIEventListener;
  auto go = Named("button");
  Static("Battle_Project.Probes", "Listen", Args{Value(std::static_pointer_cast<engine::Object>(go))});
  auto listener = go->GetComponent<UIEventListener>();
  ASSERT_TRUE(listener);
  // Looked up by its base class, the component comes back as the very same object.
  EXPECT_FALSE(go->GetComponent<engine::MonoBehaviour>() != listener);
  engine::PointerEventData e;
  e.position = {3, 4};
  e.delta = {2, 0};
  e.pointerId = 1;
  engine::BaseEventData b;
  engine::AxisEventData a;
  // The handlers are called directly, without an event system, so the journal depends only on the
  // slots and on the event data set above.
  listener->OnPointerDown(e);
  listener->OnPointerUp(e);
  listener->OnPointerClick(e);
  listener->OnPointerEnter(e);
  listener->OnPointerExit(e);
  listener->OnSelect(b);
  listener->OnDeselect(b);
  listener->OnMove(a);
  listener->OnBeginDrag(e);
  listener->OnDrag(e);
  // Pointer data shows up in two places: downEvent prints position 3,4 and pointer 1, and drag
  // prints the x part of the delta, 2. A pointer-up gives only one item, and a click gives two
  // because both click slots are set.
  EXPECT_EQ(Journal(),
            "down button,downEvent button 3,4 #1,up button,click button,clickWithParam button param,enter,exit,select,"
            "deselect,move,beginDrag,drag 2");
  Static("Battle_Project.Probes", "Unlisten", Args{Value(std::static_pointer_cast<engine::Object>(go))});
  EXPECT_FALSE(listener->enabled());
  // Unset slots are skipped.
  auto bare = UIEventListener::Get(Named("bare"));
  bare->OnPointerDown(e);
  bare->OnPointerClick(e);
  bare->OnDrag(e);
  // The empty text also shows that Unlisten wrote nothing, since the journal was last read before
  // it.
  EXPECT_EQ(Journal(), "");
}

TEST_F(HotFixTest, OwnTweenAndGameButtonMembersReachTheirComponents) {
  RegisterUITypes();
  InitBundle("full");
  auto scale = Named("tween")->AddComponent<UTweenScale>();
  scale->from = {1, 1, 1};
  scale->to = {3, 3, 3};
  auto alphaGo = Named("alpha");
  alphaGo->AddComponent<engine::Image>();
  auto alpha = alphaGo->AddComponent<UTweenAlpha>();
  auto button = Named("button")->AddComponent<GameButton>();
  auto obj = [](const std::shared_ptr<engine::Object>& o) { return Value(o); };
  EXPECT_EQ(Static("Battle_Project.Probes", "UiSetup", Args{obj(scale), obj(alpha), obj(button)}).asString(),
            "1,True,True,1,0.5");
  // The duration was written by interpreted code and is read here from the component itself, not
  // through the bindings.
  EXPECT_FLOAT_EQ(scale->m_duration, 0.5f);
  button->ExecuteClickEvent();
  EXPECT_EQ(Journal(), "click");
  Static("Battle_Project.Probes", "UiReset", Args{obj(scale)});
  // ResetToEnd puts the scale at the end value 3 at once, without a frame passing.
  EXPECT_FLOAT_EQ(scale->transform()->localScale().x, 3);
  Static("Battle_Project.Probes", "UiPlay", Args{obj(scale)});
  // PlayForward moves the scale back to the start value 1 immediately, so the tween runs from its
  // beginning even after a reset to the end.
  EXPECT_FLOAT_EQ(scale->transform()->localScale().x, 1);
  // Four steps of 0.25 make one second, well past the duration of 0.5, so the tween must have
  // finished.
  for (int i = 0; i < 4; ++i) Frame(0.25);
  EXPECT_EQ(Journal(), "finished2");  // the second delegate replaced the first
  EXPECT_FLOAT_EQ(scale->transform()->localScale().x, 3);  // the tween's own reset to the end stays
  // A destroyed tween is a null reference for hot-fix code, not a crash.
  engine::Object::DestroyImmediate(scale->gameObject());
  // The local pointer still holds the component, so the error comes from its destroyed state and
  // not from a null argument.
  EXPECT_THROW(Static("Battle_Project.Probes", "UiReset", Args{obj(scale)}), ScriptError);
}

// ---------------------------------------------------------------- effects members

class HotFixFxTest : public HotFixTest {
 protected:
  // The managers are cleared before the assembly is loaded, and the full assembly is loaded here
  // so that tests of this fixture can call its probes at once.
  void SetUp() override {
    HotFixTest::SetUp();
    ResetFxForTests();
    ResourceManager::ResetForTests();
    engine::RegisterRenderTypes();
    InitBundle("full");
  }
  void TearDown() override {
    // Effect and resource state goes first, while the host and the data folder of the base fixture
    // still exist.
    ResetFxForTests();
    ResourceManager::ResetForTests();
    HotFixTest::TearDown();
  }
  // A loaded resource `name` of that type holding `object` under its own name.
  void AddLoaded(const std::string& name, ResourceType type, const Value& object) {
    // Registers the object in two places: in the resource registry as already loaded, with a map
    // from name to object, and in the fake resources under a doubled path. For "hit" that path is
    // "hit/hit".
    auto rc = ResourceManager::Instance().Add(name, "", ".ab");
    rc->resType = type;
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[name] = object;
    rc->setData(map);
    resources->objects[name + "/" + name] = object;
  }
  // A loaded sound resource `name` holding a clip of `seconds`.
  void AddClip(const std::string& name, float seconds) {
    // The sample count is the length times the rate of 1000, so a clip of 1.0 has 1000 samples and
    // lasts one second.
    auto clip = std::make_shared<engine::AudioClip>(name, 1000, 1, static_cast<int64_t>(seconds * 1000));
    AddLoaded(name, ResourceType::Sound, Value(clip));
  }
  // The sound manager is updated by hand, after the frame, so that it works with the time that has
  // just been advanced.
  void SoundFrame(double dt) {
    Frame(dt);
    SoundManager::Instance().Update();
  }
  Value Fx(const std::string& name, const Args& args = Args::Empty()) { return Static("Battle_Project.FxProbes", name, args); }
};

TEST_F(HotFixFxTest, SoundPlaysWithItsArgumentsAndItsCallbackReachesManagedCodeAtTheEnd) {
  AddClip("hit", 1.0f);
  EXPECT_EQ(Fx("PlaySound", Args{Value("hit"), Value(0.5f)}).asString(), "True,True,True");
  const auto& sounds = SoundManager::Instance().sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_FLOAT_EQ(sounds[0]->time, 1.5f);  // clip length + delay
  EXPECT_EQ(sounds[0]->source.lock()->priority(), 128);
  SoundFrame(1.0);
  // After 1.0 of 1.5 seconds the sound still plays. The next step brings the total to 1.6, which
  // ends it and runs the callback.
  EXPECT_EQ(Journal(), "");
  SoundFrame(0.6);
  EXPECT_EQ(Journal(), "ended hit");
  EXPECT_FALSE(Fx("IsPlaying", Args{Value("hit")}).asBool());
  // A missing clip gives a null entity; a null callback is allowed.
  EXPECT_EQ(Fx("PlaySound", Args{Value("none"), Value(0.0f)}).asString(), "True,False,False");
  // At 100 seconds the music cannot run out during the test.
  AddClip("bgm", 100.0f);
  Fx("PlayMusic", Args{Value("bgm")});
  EXPECT_TRUE(SoundManager::Instance().IsPlaying("bgm"));
}

TEST_F(HotFixFxTest, StopByTypeAndByNameReachTheirOverloads) {
  // The clips are far longer than the few short frames below, so a sound that is gone was stopped
  // and did not end by itself.
  for (const char* n : {"a", "b", "bgm"}) AddClip(n, 100.0f);
  Fx("PlaySound", Args{Value("a"), Value(0.0f)});
  Fx("PlaySound", Args{Value("b"), Value(0.0f)});
  Fx("PlayMusic", Args{Value("bgm")});
  Fx("StopName", Args{Value("a")});
  // A stop is checked after a sound update, because stopped sounds may stay listed until then.
  SoundFrame(0.1);
  EXPECT_FALSE(Fx("IsPlaying", Args{Value("a")}).asBool());
  EXPECT_TRUE(Fx("IsPlaying", Args{Value("b")}).asBool());
  EXPECT_TRUE(Fx("IsPlaying", Args{Value("bgm")}).asBool());
  Fx("StopType", Args{Value(int32_t(0))});  // Music
  SoundFrame(0.1);
  EXPECT_FALSE(Fx("IsPlaying", Args{Value("bgm")}).asBool());
  // Stopping the music type must leave the sound effect b playing; the next stop then removes it
  // by its own type.
  EXPECT_TRUE(Fx("IsPlaying", Args{Value("b")}).asBool());
  Fx("StopType", Args{Value(int32_t(1))});  // Sound
  SoundFrame(0.1);
  EXPECT_FALSE(Fx("IsPlaying", Args{Value("b")}).asBool());
  // The switch: off marks the sound effects for removal and reads back.
  Fx("PlaySound", Args{Value("a"), Value(0.0f)});
  EXPECT_FALSE(Fx("SwitchSound", Args{Value(false)}).asBool());
  EXPECT_FALSE(SoundManager::Instance().IsSound());
  SoundFrame(0.1);
  EXPECT_FALSE(Fx("IsPlaying", Args{Value("a")}).asBool());
  // Switched on again so that the setting does not stay off once this test is done.
  EXPECT_TRUE(Fx("SwitchSound", Args{Value(true)}).asBool());
}

TEST_F(HotFixFxTest, ParticleClearAndShaderEffectsReachTheFxManagers) {
  // A loaded effect template "eff" of one particle system.
  auto tplRoot = engine::GameObject::CreateTemplate("eff");
  tplRoot->AddComponent<engine::ParticleSystem>();
  auto tpl = std::make_shared<engine::Template>("eff", nullptr, tplRoot);
  AddLoaded("eff", ResourceType::Object, Value(std::static_pointer_cast<engine::Object>(tpl)));
  auto& pm = ParticleManager::Instance();
  auto entity = pm.Add("eff", "eff", 5, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(entity);
  ASSERT_EQ(pm.particleList().size(), 1u);
  // The effect really has an object in the scene, so the clear below has something to dispose of.
  ASSERT_TRUE(entity->obj);
  Fx("ClearParticles");
  EXPECT_TRUE(pm.particleList().empty());
  // The local pointer keeps the entity readable after the manager has dropped it from its list.
  EXPECT_TRUE(entity->disposed);

  // The gray effect is looked up by shader name, so a shader of that name has to be registered
  // before the effect is set.
  engine::Shader::Register("UGUI/ImageGray", 3000);
  auto root = Named("ui");
  auto image = root->AddComponent<engine::Image>();
  auto renderer = root->AddComponent<engine::MeshRenderer>();
  // Starts from another shader, so finding the gray one later proves that the effect changed the
  // renderer.
  renderer->setSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find("Standard")));
  const Value t(std::static_pointer_cast<engine::Object>(root->transform()));
  Fx("SetEffect", Args{t, Value(int32_t(1))});  // Gray
  ASSERT_TRUE(image->materialOverride());
  EXPECT_EQ(image->materialOverride()->shader()->name(), "UGUI/ImageGray");
  Fx("SetEffect", Args{t, Value(int32_t(0))});  // None restores the default
  // An image is changed through an override, so removing the override is enough to restore it. The
  // renderer below has its material replaced instead and is therefore checked through its
  // materials.
  EXPECT_FALSE(image->materialOverride());
  Fx("SetEffectRender", Args{t, Value(int32_t(1))});
  EXPECT_EQ(renderer->materials().at(0)->shader()->name(), "UGUI/ImageGray");
  for (const char* f : {"SetEffect", "SetEffectRender"})
    EXPECT_EQ(coretest::ErrorType([&] { Fx(f, Args{Value(), Value(int32_t(1))}); }), "NullReferenceException") << f;
}

TEST_F(HotFixFxTest, ParMoveTakesItsTargetAndRunsTheManagedCallBackOnce) {
  auto go = Named("mover");
  auto par = go->AddComponent<engine::ParticleSystem>();
  auto mover = go->AddComponent<ParMove>();
  auto target = Named("target");
  const Value m(std::static_pointer_cast<engine::Object>(mover));
  EXPECT_TRUE(Fx("MoverSetup", Args{m, Value(std::static_pointer_cast<engine::Object>(target->transform()))}).asBool());
  EXPECT_EQ(mover->target.lock(), target->transform());
  // Setting the target also makes it the simulation space of the particle system on the same
  // object.
  EXPECT_EQ(par->main().customSimulationSpace.lock(), target->transform());
  EXPECT_TRUE(par->isPlaying());
  // The probe returns True on the second call too, so the journal is what shows whether the
  // callback ran: "moved" first, then nothing.
  EXPECT_TRUE(Fx("MoverCallBack", Args{m}).asBool());
  EXPECT_EQ(Journal(), "moved");
  EXPECT_TRUE(Fx("MoverCallBack", Args{m}).asBool());  // forgotten after one run
  EXPECT_EQ(Journal(), "");
  EXPECT_EQ(coretest::ErrorType([&] { Fx("MoverCallBack", Args{Value()}); }), "NullReferenceException");
  // A null target is taken: the mover then stays put.
  EXPECT_TRUE(Fx("MoverSetup", Args{m, Value()}).asBool());
  EXPECT_FALSE(mover->target.lock());
  // A frame has to pass without a target, raising nothing and running no callback.
  Frame();
  EXPECT_EQ(Journal(), "");
}

TEST_F(HotFixFxTest, EffectObjectSortsAbsolutelyAndSuperBoomTrailsAreReadAndWritten) {
  auto effect = Named("fx");
  auto effectRenderer = effect->AddComponent<engine::ParticleSystemRenderer>();
  // Starts at a value other than zero to tell absolute from relative sorting: the result is 7,
  // where adding would give 47.
  effectRenderer->sortingOrder = 40;
  auto hidden = Named("hidden");
  hidden->transform()->SetParent(effect->transform(), false);
  auto hiddenRenderer = hidden->AddComponent<engine::SpriteRenderer>();
  hiddenRenderer->sortingOrder = 3;
  hidden->SetActive(false);
  auto sorter = effect->AddComponent<EffectObject>();
  const auto E = [](const std::shared_ptr<engine::Component>& c) { return Value(std::static_pointer_cast<engine::Object>(c)); };
  Static("Battle_Project.EffectProbes", "SortByActor2", Args{E(sorter), Value(int32_t(7))});
  EXPECT_EQ(effectRenderer->sortingOrder, 7);
  EXPECT_EQ(hiddenRenderer->sortingOrder, 3) << "inactive renderers keep theirs";

  // "<name>/pivot/trail_{left,right,up,down}" under the burst's own object.
  auto boomGo = Named("Boom");
  // The child carries the same name as its parent because the path to the trails begins with the
  // name of the burst object itself.
  auto own = Named("Boom");
  own->transform()->SetParent(boomGo->transform(), false);
  auto pivot = Named("pivot");
  pivot->transform()->SetParent(own->transform(), false);
  for (const char* side : {"trail_left", "trail_right", "trail_up", "trail_down"})
    Named(side)->transform()->SetParent(pivot->transform(), false);
  // Added once the hierarchy is complete, so the trails can already be found by their path.
  auto boom = boomGo->AddComponent<EffectSuperBoom>();
  auto other = Named("other");
  // Before the bar stand the trails as found. After it stand the values written by interpreted
  // code: left and right swapped, up replaced by other, and down set to null.
  EXPECT_EQ(Static("Battle_Project.EffectProbes", "Trails", Args{E(boom), Value(other)}).asString(),
            "trail_left,trail_right,trail_up,trail_down|trail_right,trail_left,other,null");
  EXPECT_EQ(boom->LeftObj.lock()->name(), "trail_right");
  EXPECT_FALSE(boom->DownObj.lock());
  EXPECT_EQ(coretest::ErrorType([&] { Static("Battle_Project.EffectProbes", "SortByActor2", Args{Value(), Value(int32_t(1))}); }),
            "NullReferenceException");
}

TEST_F(HotFixTest, ReferenceCollectorGetAnswersTheHotFixCode) {
  InitBundle("full");
  auto item = Named("Item");
  auto title = Named("Title");
  auto cam = Named("CamObj")->AddComponent<engine::Camera>();
  auto rc = item->AddComponent<ReferenceCollector>();
  // One key holds a scene object and the other a component, so the lookup has to serve both kinds.
  rc->SetData({{"title", engine::Handle<engine::Object>(std::static_pointer_cast<engine::Object>(title))},
               {"cam", engine::Handle<engine::Object>(std::static_pointer_cast<engine::Object>(cam))}});
  const Args args{Value(std::static_pointer_cast<engine::Object>(rc))};
  EXPECT_EQ(Static("Battle_Project.Probes", "Collect", args).asString(), "Title|True|CamObj|True|True");
  // A destroyed object is a miss.
  engine::Object::DestroyImmediate(title);
  // The local variable still keeps title in memory, so the miss comes from its destroyed state.
  // The other key is unaffected.
  EXPECT_EQ(Static("Battle_Project.Probes", "Collect", args).asString(), "null|False|CamObj|True|True");
}

TEST_F(HotFixTest, SceneHelpersAndLuaCallsAnswerFromCore) {
  auto& lua = UseScript();
  // The fake answers this one function, and 42 must come back through interpreted code as the
  // third part of the result.
  lua.answers["Demo.Answer"] = Value(int32_t(42));
  InitBundle("full");
  auto root = Named("root");
  auto child = Named("child");
  child->transform()->SetParent(root->transform(), false);
  auto camObj = Named("cam");
  camObj->AddComponent<engine::Camera>();
  auto host = Named("host")->AddComponent<engine::MonoBehaviour>();
  Value r = Static("Battle_Project.Probes", "Scene",
                   Args{Value(std::static_pointer_cast<engine::Object>(root)), Value(std::static_pointer_cast<engine::Object>(host))});
  EXPECT_EQ(r.asString(), "child|cam|42|text");
  // The probe also deactivated the child, so writes from interpreted code reach the scene as well
  // as reads.
  EXPECT_FALSE(child->activeSelf());
  ASSERT_EQ(lua.calls.size(), 1u);
  EXPECT_EQ(lua.calls[0].name + "." + lua.calls[0].func, "Demo.Answer");
  EXPECT_EQ(lua.calls[0].data.at(0), Value(int32_t(2)));
  // The action queued for the next frame has not run yet; one frame later it has written its text.
  EXPECT_EQ(Journal(), "");
  Frame();
  EXPECT_EQ(Journal(), "frame");
}

TEST_F(HotFixTest, ComponentsByManagedTypeAreHostComponents) {
  InitBundle("full");
  auto root = Named("root");
  Value obj(std::static_pointer_cast<engine::Object>(root));
  EXPECT_EQ(Static("Battle_Project.Probes", "Components", Args{obj}).asString(), "True,True,True,True");
  Frame();  // Destroy takes effect at the end of the frame
  // The probe added the listener and destroyed it again, which shows only after the frame has
  // ended.
  EXPECT_FALSE(root->GetComponent<Framework::Core::View::UIEventListener>());
  // A class defined in interpreted code is not a host component type, so asking for one is refused
  // with an exception and not answered with null.
  EXPECT_EQ(coretest::ErrorType([&] { Static("Battle_Project.Probes", "ComponentOfInterpretedType", Args{obj}); }),
            "NotSupportedException");
}

TEST_F(HotFixTest, Object2BytesGivesExactlyTheBytesWritten) {
  Value v(Args{Value(int32_t(1)), Value("two"), Value()});
  auto bytes = HotFixManager::Object2Bytes(v);
  // The string is built from the whole byte vector, so spare buffer space or a closing zero byte
  // would make the comparison fail.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"([1,"two",null])");
}

TEST_F(HotFixTest, DemoAssemblyResolvesEveryBattleEntryAndStartsUp) {
  Global::loadMode = LoadAssetMode::LocalAssetBundle;
  // This source reads the demo assembly for whatever id it is asked, and it records nothing.
  HotFixManager::SetBundleSource([](const std::string&) { return std::optional(ReadFile(HOTFIX_DEMO_DLL)); });
  auto& m = HotFixManager::Instance();
  m.Init();
  ASSERT_TRUE(m.loaded);
  EXPECT_EQ(LogCount("Battle_Project: MainManager.OnInit"), 1u);
  // The list holds pointers to the optionals, so the loop checks the fields themselves without
  // copying them. It names all fifteen entry fields of the host; an entry added there has to be
  // added here too.
  for (auto* e : {&m.methodStartBattle, &m.methodStartBattlePvp, &m.methodStartBattleBeauty,
                  &m.methodStartSpecialChallengeBattle, &m.methodStartAllianceTrialBattle, &m.methodPreLoadRes,
                  &m.methodInitBattleConfig, &m.methodOnCloseBattle, &m.methodGuideStartBattle, &m.methodConfigRelease,
                  &m.methodGetDefaultBattleLog, &m.methodRefreshRallyBtn, &m.methodSetScreenBattlePos,
                  &m.methodOnInit_HotUnitManager, &m.methodOnDestroy_HotUnitManager})
    EXPECT_TRUE(*e);
  auto log = m.GetDefaultBattleLog(true, "tok", 7, 9, Value());
  ASSERT_TRUE(log);
  // Nothing stands between the two closing bars because the hero list is null. Only the start is
  // compared, so the rest of the text may vary.
  EXPECT_THAT(*log, ::testing::StartsWith("win|tok|7|9||"));
}

TEST_F(HotFixTest, Installing) {
  HotFixManager::Install();
  // Addresses are compared because the service must be this very instance and not a second one.
  EXPECT_EQ(&Services::HotFix(), &HotFixManager::Instance());
}

}  // namespace

namespace {

TEST_F(HotFixFxTest, BezierMoveStartsFromTheManagedPointListAndCallsBackAtTheEnd) {
  auto mover = Named("arrow")->AddComponent<BezierMove>();
  const Value m(std::static_pointer_cast<engine::Object>(mover));
  auto start = [&](int32_t type, int32_t count) {
    return Static("Battle_Project.MoverProbes", "Start", Args{m, Value(type), Value(count)}).asBool();
  };
  EXPECT_TRUE(start(1, 6));
  ASSERT_TRUE(mover->isTrue);
  // The interpolated path has 50 points although the managed list held only six.
  EXPECT_EQ(mover->line_pointList.size(), 50u);
  EXPECT_EQ(mover->line_pointList[0], engine::Vector3(0, 0, 0));
  // The mover is placed on the first point at the start, before a frame has passed.
  EXPECT_EQ(mover->transform()->localPosition(), engine::Vector3(0, 0, 0));
  // Between 50 points lie 49 steps, and after 49 frames of 0.02 the callback has run.
  Frames(49, 0.02);
  EXPECT_EQ(Journal(), "arrived");
  // A null list, too few points and another type make no path.
  for (auto [type, count] : {std::pair{1, -1}, std::pair{2, 5}, std::pair{3, 6}}) {
    EXPECT_TRUE(start(type, count));
    EXPECT_FALSE(mover->isTrue) << type << " " << count;
  }
  // More frames than the valid path needed, so a path started by mistake would have arrived and
  // written to the journal.
  Frames(60, 0.02);
  EXPECT_EQ(Journal(), "");
  EXPECT_EQ(coretest::ErrorType([&] {
              Static("Battle_Project.MoverProbes", "Start", Args{Value(), Value(int32_t(1)), Value(int32_t(6))});
            }),
            "NullReferenceException");
}

TEST_F(HotFixFxTest, UISpriteAnimationImageResetsToItsFirstSprite) {
  auto texture = std::make_shared<engine::Texture2D>(32, 8);
  auto atlas = std::make_shared<engine::Atlas>("frames", texture);
  for (int i = 0; i < 2; ++i) {
    // The two frames are the halves of the texture, at x = 0 and x = 16, named f0 and f1 to match
    // the prefix set below.
    auto s = engine::Sprite::Create(texture, engine::Rect(static_cast<float>(16 * i), 0, 16, 8), {0.5f, 0.5f});
    s->setName("f" + std::to_string(i));
    atlas->AddSprite(s);
  }
  AddLoaded("frames", ResourceType::Object, Value(std::static_pointer_cast<engine::Object>(atlas)));
  auto go = Named("glow");
  auto image = go->AddComponent<engine::Image>();
  auto anim = go->AddComponent<UISpriteAnimationImage>();
  anim->spriteAtlasName = "frames";
  anim->mPrefix = "f";
  // This is the last index and not a count: with 1 the animation has the frames 0 and 1, and so
  // two sprites.
  anim->maxFrame = 1;
  // One frame has to pass for the component to fetch its sprites; the count below is asserted
  // because index 1 would be invalid without them.
  Frame();
  ASSERT_EQ(anim->frames(), 2);
  anim->frameIndex = 1;
  // Moved off the first sprite and paused, so the reset has both to undo: the index returns to 0
  // and the animation plays again.
  anim->Pause();
  Static("Battle_Project.MoverProbes", "ResetImage", Args{Value(std::static_pointer_cast<engine::Object>(anim))});
  EXPECT_EQ(anim->frameIndex, 0);
  EXPECT_TRUE(anim->isPlaying());
  EXPECT_EQ(image->sprite()->name(), "f0");
}

}  // namespace
