// Every Lua binding set of every library reaches the scripts: the client (RunClient) starts on
// the demo package against the development server in process, and once its Lua host is open
// the tables and members of each set are looked up in the host's own state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Client.h"
#include "app/ClientOptions.h"
#include "app/tests/ResetClientProcess.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/runtime/Time.h"
#include "engine/web/PingFactory.h"
#include "resources/update/GlobalConstants.h"
#include "scripting/lua/LuaManager.h"
#include "shell/game/Game.h"
#include "shell/login/ServerMgr.h"
#include "app/tests/DemoServerList.h"
#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/GameService.h"
#include "tools/devserver/LoginService.h"
#include "tools/devserver/ReportService.h"

namespace fs = std::filesystem;

namespace {

// Each binding set the client registers, with global paths its registration must leave in
// the state (a table of its own, or members it adds to a table another set shares).
const std::map<std::string, std::vector<std::string>>& ExpectedSets() {
  static const std::map<std::string, std::vector<std::string>> sets = {
      {"GameObject", {"GameObject", "GameObject.New"}},
      {"Component", {"Component", "Transform", "LuaLooper"}},
      {"Widgets", {"UIAtlas", "UIWidget", "UILabel", "UISprite", "UITexture", "UIProgressBar", "UISlider"}},
      {"UIEventListener", {"UIEventListener"}},
      {"LuaUtils", {"LuaUtils.ClearForRepair", "LuaUtils.SetLuaReady"}},
      {"LuaProto", {"LuaProto.Send", "LuaProto.AddFilterProto"}},
      {"ScrollController", {"ScrollData", "ScrollController", "ScrollItem"}},
      {"TweenProgressBar", {"TweenProgressBar"}},
      {"LuaView", {"LuaView.New", "LuaValueInfo"}},
      {"LuaUtilsFacade", {"LuaUtils.GetABResource", "LuaUtils.SendMessage"}},
      {"LuaUtilsCallAfterCheckGlobalVersionCode", {"LuaUtilsCallAfterCheckGlobalVersionCode"}},
      {"LuaDBHelper", {"LuaDBHelper"}},
      {"ServerMgr", {"ServerMgr.SetCurServerKey", "ServerMgr.CheckAuthURL", "ServerNode"}},
      {"ParticleEntity", {"ParticleEntity", "ParticleEntity.New"}},
      {"CommonFxLogic", {"CommonFxLogic"}},
      {"ParticleSystemClipper01", {"ParticleSystemClipper01"}},
      {"ShaderMgr", {"ShaderMgr.Find", "ShaderManager.SetEffectRender"}},
      {"AniPlayManager", {"AniPlayManager.Instance", "AniPlayManager.AniCallback"}},
      {"AnimationManager", {"AnimationManager.Instance"}},
      {"BaseAnimation", {"BaseAnimation.New"}},
      {"SimpleAnimation", {"SimpleAnimation"}},
      {"FlyEffectManager", {"FlyEffectManager.Instance"}},
      {"ItemHarvestManager", {"ItemHarvestManager.Instance", "ItemHarvestManager.New"}},
      {"HangPoints", {"HangPoints"}},
      {"SpineAnimation", {"SpineAnimation"}},
      {"UIManager", {"UIManager"}},
      {"MapGrid", {"HexUtils.GridToWorld", "MapUtils.V2P"}},
      {"SceneController", {"SceneController", "Global", "CameraShake", "RaycastHit"}},
      {"TargetCameras", {"SceneInputManager", "LevelMapSceneCameraControl", "HomeSceneCameraCtrl"}},
      {"MeshUtils", {"MeshUtils.CreateMesh", "MeshUtils.CreateMapLineMesh"}},
      {"DrawLineRender", {"DrawLineRender"}},
      {"TimelinePlayer", {"TimelinePlayer.Instance", "TimelinePlayer.CallBack", "TimelinePlayer.LoadFinishCallBack"}},
      {"VideoPlayerCtr", {"VideoPlayerCtr.Instance", "VideoPlayerCtr.CallBack"}},
      {"UseAssets", {"UseAssets"}},
  };
  return sets;
}

// A ping that answers after 20 ms of game time.
class QuickPing : public engine::IPing {
 public:
  explicit QuickPing(std::string ip) : ip_(std::move(ip)), start_(engine::Time::timeAsDouble()) {}
  bool isDone() const override { return (engine::Time::timeAsDouble() - start_) * 1000.0 >= 20; }
  int time() const override { return isDone() ? 20 : -1; }
  const std::string& ip() const override { return ip_; }
  void DestroyPing() override {}

 private:
  std::string ip_;
  double start_;
};

// The development server with the content, login, report and game services; the login
// reply's asset version is the package's own, so no update runs.
class Server {
 public:
  Server() : http_(log_) {
    auto game = std::make_unique<devserver::GameService>(log_, 0);
    if (game->Listen() < 0) throw std::runtime_error("the game server cannot listen");
    devserver::LoginSettings settings;
    settings.gamePort = game->port();
    settings.assetVersion = 1;
    http_.Add(std::make_unique<devserver::ContentService>(GAMECORE_DEMO_SERVER));
    http_.Add(std::make_unique<devserver::ReportService>());
    http_.Add(std::make_unique<devserver::LoginService>(log_, settings, devserver::LoginSwitches{}));
    http_.AddListener(std::move(game));
    if (http_.Bind(0) < 0) throw std::runtime_error("the development server cannot listen");
    runner_ = std::thread([this] { http_.Run(); });
  }
  ~Server() {
    http_.Stop();
    runner_.join();
  }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(http_.port()) + "/"; }
  std::string log() const { return log_.str(); }

 private:
  std::ostringstream log_;
  devserver::DevServer http_;
  std::thread runner_;
};

class ClientBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("client_bindings_test_" + std::to_string(::getpid()));
    fs::remove_all(data_);
    ResetProcess();
    savedGmUrl_ = GlobalConstants::gmReportUrl;
    engine::SetPingFactory([](const std::string& ip) { return std::make_unique<QuickPing>(ip); });
  }
  void TearDown() override {
    ResetProcess();
    GlobalConstants::gmReportUrl = savedGmUrl_;
    engine::SetPingFactory(nullptr);
    fs::remove_all(data_);
  }
  // What a new process of the client starts with.
  static void ResetProcess() {
    apptest::ResetClientProcess();
    engine::AssetBundle::ResetForTests();
    engine::Resources::ResetForTests();
    engine::SceneLoader::ResetForTests();
    Game::ResetForTests();
    ServerMgr::ResetForTests();
    LuaManager::ResetForTests();
  }
  fs::path data_;
  std::string savedGmUrl_;
};

}  // namespace

TEST_F(ClientBindingsTest, TheClientsLuaHostHoldsEverySetOfEveryLibrary) {
  Server server;
  apptest::PointServerListAt(server.root());
  std::vector<std::string> registered;
  std::map<std::string, std::string> missing;  // global path -> its set
  bool open = false;
  app::StopConditions::Register("lua-open", "lua-open: the client's Lua host is open", [&](const std::string&) {
    auto host = LuaManager::InstancePtr();
    if (!host->IsLuaSystemOpen || !host->Lua()) return false;
    open = true;
    registered = LuaManager::HostBindings().Names();
    for (const auto& [set, paths] : ExpectedSets())
      for (const auto& path : paths)
        if (host->Lua()->doString("local ok, t = pcall(function() return type(" + path + ") end)\n"
                                  "return ok and t or 'nil'")[0].toString() == "nil")
          missing[path] = set;
    return true;
  });
  app::ClientOptions o;
  o.packageFolder = GAMECORE_DEMO_PACKAGE;
  o.dataFolder = (data_ / "data").string();
  o.fixedStep = 0;  // real time: the loopback server's threads and the client's time-outs share one clock
  o.frames = 600;
  o.until = {"lua-open"};
  std::ostringstream out, err;
  app::RunSummary s = app::RunClient(o, out, err);
  ASSERT_EQ(s.exitCode, 0) << err.str() << out.str();
  ASSERT_TRUE(open) << "the Lua host never opened\n" << out.str() << server.log();

  // Every set the host registers is one of those checked here, and every one checked is
  // registered: a library's new set needs its entry above.
  std::vector<std::string> expected;
  for (const auto& [set, paths] : ExpectedSets()) expected.push_back(set);
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, expected);
  for (const auto& [path, set] : missing) ADD_FAILURE() << path << " (set " << set << ") is missing from the client's Lua state";
}
