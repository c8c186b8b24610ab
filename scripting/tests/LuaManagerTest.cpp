// The Lua host on real bundles: start-up order, the loader's search order and shadowing,
// what start-up removes, failures that leave the host closed, the per-frame hooks, calls by
// name, local-source mode, and reloads (also one asked for from inside Lua).
#include "engine/lua/Binding.h"
#include "engine/luaglue/LuaLooper.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Engine.h"
#include "scripting/tests/ScriptingFixture.h"

namespace scriptingtest {
namespace {

using engine::LogType;

// The global `order` begins as {'LuaMain'} and each listed module appends its own name, so joining
// it with commas gives the run order. 'NotThere' has no entry here on purpose, and First pulls in
// msg_pb, which is only in kProto. The counters start at 0, so a test can read them as the number
// of hook calls.
const LuaFiles kGame = {
    {"LuaMain.lua",
     "order = {'LuaMain'}\n"
     "LuaMain = {frames = 0, lateFrames = 0}\n"
     "function LuaMain.GameLuas() return {'First', 'Second', 'NotThere'} end\n"
     "function LuaMain.GameLuas2() return {'Dropped'} end\n"
     "function LuaMain.Update() LuaMain.frames = LuaMain.frames + 1 end\n"
     "function LuaMain.LateUpdate() LuaMain.lateFrames = LuaMain.lateFrames + 1 end\n"
     "function LuaMain.Pair(a, b) return a + b, a .. '|' .. b end\n"},
    {"First.lua", "order[#order + 1] = 'First'\nproto = require('msg_pb')\n"},
    {"Second.lua", "order[#order + 1] = 'Second'\n"},
    {"Dropped.lua", "order[#order + 1] = 'Dropped'\n"},
    {"Later.lua", "return {from = 'GameLua'}\n"},
    {"shared.lua", "return 'game'\n"},
};
// `shared.lua` exists here and in kGame with different results, so the returned string tells which
// bundle answered. `onlyproto.lua` is required by none of the kGame scripts, so it is not already
// loaded when a test asks for it after start-up.
const LuaFiles kProto = {
    {"msg_pb.lua", "return {from = 'ProtoLua'}\n"},
    {"shared.lua", "return 'proto'\n"},
    {"onlyproto.lua", "return 'proto only'\n"},
};

using LuaManagerTest = ScriptingTest;

TEST_F(LuaManagerTest, StartUpRunsTheEntryThenItsModulesAndOpensTheHost) {
  LuaManager& m = Start(kGame, kProto);
  ASSERT_TRUE(m.IsLuaSystemOpen);
  EXPECT_EQ(L().doString("return table.concat(order, ',')")[0].asString(), "LuaMain,First,Second")
      << "GameLuas in order; a missing name is skipped; GameLuas2 names are not run";
  // `proto` is set by First through require('msg_pb'), so this value proves the protocol bundle
  // could still be searched while the GameLuas modules ran.
  EXPECT_EQ(Global("proto.from").asString(), "ProtoLua") << "protocol modules load during start-up";
  for (const char* step : {"OpenLibs", "DoString LuaMain", "DoString GameLuas"}) EXPECT_TRUE(Logged(step, LogType::Log)) << step;
  // The addresses are compared, so both accessors must give the same object and not merely an
  // equivalent one.
  EXPECT_EQ(&Services::Script(), LuaUtils::ScriptHost().get()) << "the script host is registered";
  EXPECT_TRUE(Services::Script().HasFunction("LuaMain", "Update"));
  // The whole vector is compared: ProtoLua must be recorded once and no other bundle beside it.
  EXPECT_EQ(registry->removedGod, std::vector<std::string>{"ProtoLua"});
  auto looperHost = engine::GameObject::Find("GameLooper");
  ASSERT_TRUE(looperHost);
  EXPECT_TRUE(looperHost->GetComponent<engine::lua::LuaLooper>());
  // The native modules are there.
  EXPECT_TRUE(L().doString("return pb ~= nil and struct ~= nil and package.loaded.cjson ~= nil and "
                           "package.loaded['cjson.safe'] ~= nil and package.preload['socket.core'] ~= nil")[0]
                  .asBool());
}

TEST_F(LuaManagerTest, RequireFindsTheLastPathElementInSearchOrder) {
  // Second.lua is put in the binding layer's bundle as well as in GameLua, so the last check can
  // tell the two apart by what require returns.
  Start(kGame, kProto, {{"tolua.lua", "return {}"}, {"Second.lua", "return 'tolua shadows'"}});
  struct Case {
    const char* require;
    const char* want;
  } cases[] = {
      {"Later", "GameLua"}, {"game.ui.Later", "GameLua"}, {"game/ui/Later", "GameLua"}
  };
  for (const auto& c : cases) {
    // Lua caches a module under the exact string passed to require, so 'game.ui.Later' and
    // 'game/ui/Later' are separate keys. Clearing the key makes sure the loader is asked, not the
    // cache.
    L().doString("package.loaded['" + std::string(c.require) + "'] = nil");
    EXPECT_EQ(L().doString("return require('" + std::string(c.require) + "').from")[0].asString(), c.want) << c.require;
  }
  EXPECT_EQ(L().doString("return require('Second')")[0].asString(), "tolua shadows")
      << "the binding layer's bundle comes first (and Second's GameLua source was removed)";
  // "shared" is in GameLua and ProtoLua; ProtoLua is gone after start-up anyway.
  EXPECT_EQ(L().doString("return require('shared')")[0].asString(), "game");
}

TEST_F(LuaManagerTest, GameLuaShadowsProtoLuaDuringStartUp) {
  LuaFiles game = kGame;
  // This replaces the whole of First, so msg_pb is not required here. The result goes into a
  // global because the shadowing has to be seen while both bundles are registered; after start-up
  // ProtoLua is gone and the answer would be 'game' in either search order.
  game["First.lua"] = "order[#order + 1] = 'First'\nsharedSeen = require('shared')\n";
  Start(game, kProto);
  EXPECT_EQ(Global("sharedSeen").asString(), "game");
}

TEST_F(LuaManagerTest, StartUpRemovesWhatItRanAndDropsTheProtocolBundle) {
  Start(kGame, kProto);
  auto& files = LuaFileUtils::Instance();
  auto game = files.GetLuaAsset("GameLua");
  ASSERT_TRUE(game);
  EXPECT_FALSE(game->GetLuaStrings("First")) << "run GameLuas modules are removed";
  EXPECT_FALSE(game->GetLuaStrings("Dropped")) << "GameLuas2 modules are removed unrun";
  EXPECT_TRUE(game->GetLuaStrings("Later"));
  // The three names take different paths. First was run and then removed, and its failing require
  // also shows that running it left nothing under that name in package.loaded. onlyproto went away
  // with its bundle. msg_pb has lost its source too, but require answers from package.loaded.
  for (const char* gone : {"First", "onlyproto", "msg_pb"}) {
    auto r = L().doString(std::string("return pcall(require, '") + gone + "')");
    if (std::string(gone) == "msg_pb") {
      EXPECT_TRUE(r[0].asBool()) << "already loaded during start-up";
      continue;
    }
    ASSERT_FALSE(r[0].asBool()) << gone;
    const std::string err = r[1].asString();
    EXPECT_NE(err.find(std::string("no file '") + gone + ".lua' in ToLua"), std::string::npos) << err;
    // ProtoLua is still named in the error although it has been dropped, so the message follows
    // the search order and not the bundles that happen to be registered.
    EXPECT_NE(err.find(std::string("no file '") + gone + ".lua' in ProtoLua"), std::string::npos) << err;
    // Lua's stock file searcher would add lines such as "no file './First.lua'"; their absence
    // shows that it takes no part in the lookup.
    EXPECT_EQ(err.find("no file './"), std::string::npos) << "no source is looked for on disk: " << err;
  }
}

TEST_F(LuaManagerTest, FailuresDuringStartUpAreLoggedAndLeaveTheHostClosed) {
  // The cases fail at three depths: while compiling a listed module, in a require nested inside
  // one, and in the entry before it defines LuaMain. In the second, 'nowhere.Missing' is reported
  // as 'Missing.lua' because the lookup keeps only the last path element.
  struct Case {
    const char* what;
    LuaFiles game;
    const char* logged;
  } cases[] = {
      {"a GameLuas module with a syntax error",
       {{"LuaMain.lua", "LuaMain = {}\nfunction LuaMain.GameLuas() return {'Broken'} end\n"}, {"Broken.lua", "x = = 1"}},
       "unexpected symbol"},
      {"a module that requires a missing one",
       {{"LuaMain.lua", "LuaMain = {}\nfunction LuaMain.GameLuas() return {'Needs'} end\n"},
        {"Needs.lua", "require('nowhere.Missing')"}},
       "no file 'Missing.lua' in GameLua"},
      {"an erroring entry", {{"LuaMain.lua", "error('entry fails')"}}, "entry fails"},
  };
  for (const auto& c : cases) {
    // Each case starts over with empty logs; otherwise an error logged by one case could satisfy
    // the check of the next.
    Reset();
    logs.clear();
    LuaManager& m = Start(c.game);
    EXPECT_FALSE(m.IsLuaSystemOpen) << c.what;
    EXPECT_TRUE(Logged(c.logged, LogType::Error)) << c.what;
    EXPECT_FALSE(Services::Script().IsLuaSystemOpen()) << c.what;
    EXPECT_FALSE(LuaUtils::HasUpdateHook()) << c.what;
  }
}

// Only GameLua is registered, so Init runs no script and the host stays closed, yet the Lua state
// itself exists and can run code. That separates the calls that depend on an open host from the
// one that does not.
TEST_F(LuaManagerTest, WithoutTheBindingBundleTheHostStaysClosedButInvokeStillCalls) {
  AddBundle("GameLua", kGame);
  LuaManager& m = LuaManager::Instance();
  m.Init();
  EXPECT_FALSE(m.IsLuaSystemOpen);
  EXPECT_FALSE(Logged("DoString LuaMain", LogType::Log)) << "nothing ran";
  m.Lua()->doString("Probe = {calls = 0}\nfunction Probe.Hit() Probe.calls = Probe.calls + 1 return true end");
  // Both of these calls are stopped by the closed host, so Probe.calls stays 0. InvokeFunction
  // does reach Lua, which raises the count to 1, and the call to the missing function then leaves
  // it there.
  EXPECT_TRUE(LuaUtils::CallFunction("Probe", "Hit", Args::Empty()).isNull());
  LuaUtils::CallFunctionNoNeedReturnValue("Probe", "Hit", Args::Empty());
  EXPECT_EQ(Global("Probe.calls").asInt32(), 0);
  EXPECT_TRUE(LuaUtils::InvokeFunction<bool>("Probe", "Hit"));
  EXPECT_FALSE(LuaUtils::InvokeFunction<bool>("Probe", "Missing")) << "the default";
  EXPECT_EQ(Global("Probe.calls").asInt32(), 1);
}

TEST_F(LuaManagerTest, CallsByNameGiveEveryResultOrNone) {
  Start(kGame, kProto);
  // Pair(2, 3) returns 2 + 3 = 5 and the string '2|3'. Both must come back in order, while the
  // call through Services::Script() further down keeps just the first.
  Args r = LuaUtils::CallFunction("LuaMain", "Pair", Args{Value(2), Value(3)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].toInt32(), 5);
  EXPECT_EQ(r[1].asString(), "2|3");
  EXPECT_TRUE(LuaUtils::CallFunction("LuaMain", "Nope", Args::Empty()).isNull());
  auto first = Services::Script().CallFunction("LuaMain", "Pair", Args{Value(1), Value(1)});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->toInt32(), 2) << "the seam keeps the first result";
  engine::Application::setIsPlaying(false);
  LuaUtils::CallFunctionNoNeedReturnValue("LuaMain", "Update", Args::Empty());
  // The playing flag is static state shared by the process, so it is put back as soon as the one
  // call that needs it off is done.
  engine::Application::setIsPlaying(true);
  EXPECT_EQ(Global("LuaMain.frames").asInt32(), 0) << "nothing while the application does not run";
}

TEST_F(LuaManagerTest, HooksRunEveryFrameAndAnErroringHookIsLoggedWhileTheNextFrameRuns) {
  LuaUtils::LuaUpdate();  // before any start-up: nothing
  LuaUtils::LuaLateUpdate();
  LuaFiles game = kGame;
  // The text is appended, so this later definition of LuaMain.Update replaces the one in kGame
  // when the chunk runs. It counts before it raises the error, so the failing frame is counted as
  // well: 1, 2 (error), 3.
  game["LuaMain.lua"] +=
      "function LuaMain.Update()\n"
      "  LuaMain.frames = LuaMain.frames + 1\n"
      "  if LuaMain.frames == 2 then error('frame two fails') end\n"
      "end\n";
  Start(game, kProto);
  // The root object's per-frame calls, guarded by the engine's frame loop.
  engine::Engine::Instance().AddFrameHook(engine::FramePhase::AfterUpdate, [] { LuaUtils::LuaUpdate(); });
  // The late hook sits in a phase of its own, so the error in the second frame's Update must not
  // cost a late call: lateFrames reaches 3 too.
  engine::Engine::Instance().AddFrameHook(engine::FramePhase::EndOfFrame, [] { LuaUtils::LuaLateUpdate(); });
  Frames(3);
  EXPECT_EQ(Global("LuaMain.frames").asInt32(), 3);
  EXPECT_EQ(Global("LuaMain.lateFrames").asInt32(), 3);
  EXPECT_TRUE(Logged("frame two fails", LogType::Exception) || Logged("frame two fails", LogType::Error));
  // Hooks are cached: replacing the function later does not change what runs.
  L().doString("function LuaMain.Update() LuaMain.frames = 100 end");
  // The cached function still looks up the LuaMain table on each call, so the count goes from 3 to
  // 4; the replacement would have set it to 100.
  Frame();
  EXPECT_EQ(Global("LuaMain.frames").asInt32(), 4);
}

TEST_F(LuaManagerTest, BusSendsReachTransmitGlobalMessage) {
  LuaFiles game = kGame;
  game["SceneManager.lua"] =
      "SceneManager = {got = {}}\n"
      "function SceneManager.TransmitGlobalMessage(cmd, a, b) SceneManager.got[#SceneManager.got + 1] = cmd .. ':' .. tostring(a) .. ':' .. tostring(b) end\n";
  // This redefines GameLuas, so SceneManager is the one module run after the entry; First and
  // Second are not.
  game["LuaMain.lua"] += "function LuaMain.GameLuas() return {'SceneManager'} end\n";
  Start(game, kProto);
  // The message number arrives as the first Lua argument and the Args follow it, giving
  // '1202:UIDemoView:3'. With empty Args the remaining parameters are nil, hence '7:nil:nil'.
  Message::Instance().Send(1202, Args{Value("UIDemoView"), Value(3)});
  Message::Instance().Send(7, Args::Empty());
  EXPECT_EQ(L().doString("return table.concat(SceneManager.got, ',')")[0].asString(), "1202:UIDemoView:3,7:nil:nil");
}

TEST_F(LuaManagerTest, TheBusForwardFollowsAScriptThatReplacesIt) {
  LuaFiles game = kGame;
  game["SceneManager.lua"] =
      "SceneManager = {got = {}}\n"
      "function SceneManager.TransmitGlobalMessage(cmd) SceneManager.got[#SceneManager.got + 1] = 'first ' .. cmd end\n";
  game["LuaMain.lua"] += "function LuaMain.GameLuas() return {'SceneManager'} end\n";
  Start(game, kProto);
  Message::Instance().Send(1, Args::Empty());
  // The cases build on each other in one state, so their order matters. The scripts that replace
  // SceneManager carry the old `got` table over, and each expected string is the full history
  // since the first send. The last script removes both the field and the metatable, so its send
  // adds nothing.
  struct Case {
    const char* script;
    const char* got;  // SceneManager.got after one send of 2
  } cases[] = {
      {"function SceneManager.TransmitGlobalMessage(cmd) SceneManager.got[#SceneManager.got + 1] = 'second ' .. cmd end",
       "first 1,second 2"},
      {"local got = SceneManager.got\n"
       "SceneManager = {got = got, TransmitGlobalMessage = function(cmd) got[#got + 1] = 'module ' .. cmd end}",
       "first 1,second 2,module 2"},
      // Inherited through a metatable: taken by the call by name.
      {"local got = SceneManager.got\n"
       "SceneManager = setmetatable({got = got}, {__index = {TransmitGlobalMessage = function(cmd) got[#got + 1] = 'meta ' .. cmd end}})",
       "first 1,second 2,module 2,meta 2"},
      {"SceneManager.TransmitGlobalMessage = nil setmetatable(SceneManager, nil)", "first 1,second 2,module 2,meta 2"},
  };
  for (const auto& c : cases) {
    L().doString(c.script);
    Message::Instance().Send(2, Args::Empty());
    EXPECT_EQ(L().doString("return table.concat(SceneManager.got, ',')")[0].asString(), c.got) << c.script;
  }
  EXPECT_TRUE(Logged("SceneManager.TransmitGlobalMessage", LogType::Error)) << "a missing forward is logged by the call by name";
  // With the table itself gone there is nothing to index, and a send must still return normally to
  // its C++ caller.
  L().doString("SceneManager = nil");
  EXPECT_NO_THROW(Message::Instance().Send(3, Args::Empty()));
}

TEST_F(LuaManagerTest, AClickHandlerOfAReplacedStateDoesNothing) {
  // The button belongs to the engine and not to the Lua state, so the handler attached to it
  // outlives the state that created it.
  auto button = engine::GameObject::Create("Button");
  const char* bind = "clicks = 0\nUIEventListener.Get(GameObject.Find('Button')).onClick = function(go) clicks = clicks + 1 end";
  Start(kGame, kProto);
  L().doString(bind);
  button->SendMessage("OnClick");
  EXPECT_EQ(Global("clicks").toInt32(), 1);

  LuaManager::RelaodInstance();
  AddBundle("ProtoLua", kProto);
  LuaManager::Instance().Init();
  ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  // Two clicks but one expected log entry: the stale handler reports itself the first time and
  // then stays quiet.
  button->SendMessage("OnClick");
  button->SendMessage("OnClick");
  EXPECT_EQ(CountLogged("UIEventListener.onClick: its Lua state has been closed; not called"), 1u);
  EXPECT_TRUE(Global("clicks").isNull()) << "nothing reached the new state";

  // Binding again sets clicks back to 0 in the new state, so one click must give exactly 1; a
  // higher count would mean that more than one handler had run.
  L().doString(bind);  // the new state's own handler works
  button->SendMessage("OnClick");
  EXPECT_EQ(Global("clicks").toInt32(), 1);
}

TEST_F(LuaManagerTest, LocalSourceModeIsReadOnlyFromTheBuiltInConfiguration) {
  // LuaMain and Bad lie in the root folder and Good in a subfolder, while GameLuas gives bare
  // names, so Good runs only if subfolders are searched as well.
  const fs::path data = dir / "data";
  fs::create_directories(data / "Scripts/Lua/sub");
  std::ofstream(data / "Scripts/Lua/LuaMain.lua")
      << "LuaMain = {}\nlocalRan = {}\nfunction LuaMain.GameLuas() return {'Bad', 'Good'} end\n";
  std::ofstream(data / "Scripts/Lua/sub/Good.lua") << "localRan[#localRan + 1] = 'Good'\n";
  std::ofstream(data / "Scripts/Lua/Bad.lua") << "error('bad local module')\n";
  // The current configuration is copied and one field changed, so the other settings stay as they
  // were.
  engine::ApplicationConfig cfg = engine::Application::config();
  cfg.packageFolder = data.string();
  engine::Application::Configure(cfg);

  // LuaLocal false: the bundles' sources run; the data folder is not read.
  {
    // localRan is created only by the LuaMain on disk, so its being nil shows that the bundled
    // entry ran instead.
    LuaManager& m = Start(kGame, kProto);
    EXPECT_FALSE(m.isUseEditor());
    EXPECT_TRUE(m.IsLuaSystemOpen);
    EXPECT_TRUE(Global("localRan").isNull());
    EXPECT_TRUE(LuaFileUtils::luaFilePathAtEditMode.empty());
    m.SetUseEditor(true);
    EXPECT_FALSE(m.isUseEditor()) << "the argument does not switch it on";
  }
  Reset();
  registry->builtin["GameConfig"] = R"({"LuaLocal": true})";
  // The configuration manager was already used by the block above, so it is reset after the new
  // text is in place and before Start asks for LuaLocal.
  GameConfigManager::ResetForTests();
  LuaManager& m = Start(kGame, kProto);
  EXPECT_TRUE(m.isUseEditor());
  EXPECT_TRUE(m.IsLuaSystemOpen);
  // Bad raises an error, yet Good still runs and the host opens. This differs from bundle mode,
  // where a failing GameLuas module leaves the host closed.
  EXPECT_EQ(L().doString("return table.concat(localRan, ',')")[0].asString(), "Good");
  EXPECT_TRUE(Logged("加载lua文件失败:Bad.lua", LogType::Error));
  EXPECT_TRUE(Logged("bad local module", LogType::Error));
  EXPECT_EQ(L().doString("return require('Later').from")[0].asString(), "GameLua") << "require still reads bundles";
}

TEST_F(LuaManagerTest, ReloadClosesTheOldStateAndRemovesItsLooper) {
  LuaManager& first = Start(kGame, kProto);
  // Kept so that the old state can still be questioned after the manager has been reloaded.
  auto oldState = first.LuaPtr();
  auto looperHost = engine::GameObject::Find("GameLooper");
  auto oldLooper = looperHost->GetComponent<engine::lua::LuaLooper>();
  // The hook is called directly and no engine frame runs before the reload, so the script's
  // counter is 1 while the old looper's tick count is still 0.
  LuaUtils::LuaUpdate();
  EXPECT_EQ(oldState->getGlobal("LuaMain.frames").asInt32(), 1);

  LuaManager::RelaodInstance();
  EXPECT_FALSE(oldState->isOpen()) << "closed at once: no Lua frame was running";
  EXPECT_FALSE(LuaManager::Instance().IsLuaSystemOpen);
  EXPECT_FALSE(Services::Script().IsLuaSystemOpen()) << "the closed default is back";
  LuaUtils::LuaUpdate();  // the old hook: nothing, logged once
  // The second call checks that the closed-state message is logged once and not on each call.
  LuaUtils::LuaUpdate();
  EXPECT_EQ(CountLogged("LuaMain.Update belongs to a closed Lua state"), 1u);

  AddBundle("ProtoLua", kProto);  // force-unloaded by the first start-up
  LuaManager::Instance().Init();
  ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  Frame();
  EXPECT_EQ(oldLooper->ticks(), 0) << "the old looper no longer ticks";
  EXPECT_TRUE(oldLooper->destroyed());
  // Both start-ups use the same GameLooper object, so without the removal two loopers would be
  // attached and ticking.
  auto loopers = looperHost->GetComponents<engine::lua::LuaLooper>();
  ASSERT_EQ(loopers.size(), 1u);
  EXPECT_EQ(loopers[0]->ticks(), 1);
  // This test adds no frame hook, so the Frame above ticked the looper but did not call
  // LuaMain.Update; this direct call brings the new state's counter from 0 to 1.
  LuaUtils::LuaUpdate();
  EXPECT_EQ(Global("LuaMain.frames").asInt32(), 1) << "the new state's hook";
}

TEST_F(LuaManagerTest, AReloadAskedForFromLuaClosesTheStateAtTheEndOfTheFrame) {
  LuaFiles game = kGame;
  game["LuaMain.lua"] +=
      "function LuaMain.Update()\n"
      "  LuaMain.frames = LuaMain.frames + 1\n"
      "  if LuaMain.frames == 2 then Test.Reload() LuaMain.after = true end\n"
      "end\n";
  AddBundle("ToLua", {{"tolua.lua", "return {}"}});
  AddBundle("GameLua", game);
  AddBundle("ProtoLua", kProto);
  LuaManager& first = LuaManager::Instance();
  // The function is registered on the state before Init, so it is there before any script runs.
  // That is why the bundles are added by hand here.
  engine::lua::StaticBuilder(*first.Lua(), "Test").function("Reload", [] { LuaManager::RelaodInstance(); });
  first.Init();
  ASSERT_TRUE(first.IsLuaSystemOpen);
  auto oldState = first.LuaPtr();
  engine::Engine::Instance().AddFrameHook(engine::FramePhase::AfterUpdate, [] { LuaUtils::LuaUpdate(); });
  // The first frame brings the counter to 1, below the value that triggers the reload, so nothing
  // may be waiting to be closed yet.
  Frame();
  EXPECT_EQ(LuaManager::PendingCloseCount(), 0u);
  clock().Advance(1.0 / 60);
  // Run the frame by hand up to the reload: the hook runs inside the engine step.
  engine::Engine::Instance().Step();
  EXPECT_FALSE(oldState->isOpen()) << "closed at the end of the frame the reload was asked in";
  // The request was queued while Update was running and was worked off within the same engine
  // step, so no further frame is needed to empty the queue.
  EXPECT_EQ(LuaManager::PendingCloseCount(), 0u);
  Frame();  // nothing reaches the closed state
  // The reload gave a new manager, but Init has not been called on it, so its host is closed even
  // though the frame hook is still registered.
  EXPECT_FALSE(LuaManager::Instance().IsLuaSystemOpen);
}

TEST_F(LuaManagerTest, TheReloadCallWaitsWhileItsLuaFrameRuns) {
  AddBundle("ToLua", {{"tolua.lua", "return {}"}});
  AddBundle("GameLua", kGame);
  AddBundle("ProtoLua", kProto);
  LuaManager& first = LuaManager::Instance();
  auto oldState = first.LuaPtr();
  bool openInside = false;
  size_t pendingInside = 0;
  // The callback records what it sees from inside the running Lua call, because the waiting state
  // can be observed at that point. It captures the locals by reference, so they must outlive the
  // calls to Test.Reload.
  engine::lua::StaticBuilder(*first.Lua(), "Test").function("Reload", [&] {
    LuaManager::RelaodInstance();
    openInside = oldState->isOpen();
    pendingInside = LuaManager::PendingCloseCount();
  });
  first.Init();
  ASSERT_TRUE(first.IsLuaSystemOpen);
  // Test.Reload runs inside this doString, so closing the state at once would destroy it under its
  // own caller. The assignment after the call shows that the chunk ran on to its end.
  oldState->doString("Test.Reload(); survived = true");
  EXPECT_TRUE(openInside) << "not closed under its own running frame";
  EXPECT_EQ(pendingInside, 1u);
  // Returning from doString does not trigger the close, even though no Lua code is running any
  // more; the queued state is closed by the engine frame below.
  EXPECT_TRUE(oldState->isOpen()) << "still waiting for the end of the frame";
  EXPECT_TRUE(oldState->getGlobal("survived").asBool());
  Frame();
  EXPECT_FALSE(oldState->isOpen());
  EXPECT_EQ(LuaManager::PendingCloseCount(), 0u);
}

}  // namespace
}  // namespace scriptingtest
