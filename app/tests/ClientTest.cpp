#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Client.h"
#include "app/ClientOptions.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Screen.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::Debug::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::Application::ResetForTests();
    engine::Input::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    engine::SceneManager::ResetForTests();
    app::StopConditions::ResetForTests();
    root_ = fs::temp_directory_path() / ("client_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Write(root_ / "pkg" / "package.json", R"({"productName":"T","version":"2.0.1","startScene":"Start"})");
    Write(root_ / "pkg" / "Scenes" / "Start.json",
          R"({"name":"Start","objects":[{"name":"GameLooper","components":[{"type":"LoopHeartbeat","fields":{"interval":0.5}}]}]})");
    Write(root_ / "pkg" / "Scenes" / "Second.json", R"({"name":"Second","objects":[{"name":"X"}]})");
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    engine::Application::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::SceneManager::ResetForTests();
    fs::remove_all(root_);
  }

  app::ClientOptions Options() {
    app::ClientOptions o;
    o.packageFolder = (root_ / "pkg").string();
    o.dataFolder = (root_ / "data").string();
    o.fixedStep = 0.1;
    return o;
  }

  fs::path root_;
  std::ostringstream out_, err_;
};

}  // namespace

TEST(ClientOptions, ParsesAndRejects) {
  std::string error;
  auto o = app::ParseClientOptions({"--package", "p", "--data", "d", "--frames", "10", "--seconds", "2.5", "--until",
                                    "scene=Home", "--fixed-step", "0.05", "--device", "screenWidth=720"},
                                   error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->frames, 10);
  EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
  EXPECT_EQ(o->until, std::vector<std::string>{"scene=Home"});
  EXPECT_DOUBLE_EQ(o->fixedStep, 0.05);

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--data", "d"}, "--package is required"},
      {{"--package", "p"}, "--data is required"},
      {{"--package", "p", "--data", "d", "--frames", "-1"}, "--frames"},
      {{"--package", "p", "--data", "d", "--frames", "1x"}, "--frames"},
      {{"--package", "p", "--data", "d", "--fixed-step", "0"}, "--fixed-step"},
      {{"--package", "p", "--data", "d", "--seconds", "nan"}, "--seconds"},
      {{"--package", "p", "--data", "d", "--device", "noequals"}, "--device"},
      {{"--package"}, "needs a value"},
      {{"--bogus"}, "unknown option"},
  };
  for (const auto& b : bad) {
    error.clear();
    EXPECT_FALSE(app::ParseClientOptions(b.args, error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  EXPECT_TRUE(app::ParseClientOptions({"--help"}, error)->help);
}

TEST_F(ClientTest, RunsFramesAndPrintsTimelineAndSummary) {
  auto o = Options();
  o.frames = 12;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_EQ(s.frames, 12);
  EXPECT_NEAR(s.gameTime, 1.2, 1e-6);
  const std::string t = out_.str();
  EXPECT_NE(t.find("package 'T' 2.0.1"), std::string::npos) << t;
  EXPECT_NE(t.find("loaded 'Start'"), std::string::npos) << t;
  EXPECT_NE(t.find("heartbeat: GameLooper started"), std::string::npos) << t;
  EXPECT_NE(t.find("heartbeat: 2 at frame"), std::string::npos) << t;
  EXPECT_NE(t.find("summary: frames=12 game-time=1.200s"), std::string::npos) << t;
  EXPECT_NE(t.find("stop=frames=12"), std::string::npos) << t;
}

TEST_F(ClientTest, StopsOnGameSecondsAndOnConditions) {
  auto o = Options();
  o.seconds = 0.5;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.frames, 5);

  engine::Engine::ResetForTests();
  auto o2 = Options();
  o2.until = {"log=heartbeat: 3"};
  o2.frames = 1000;
  s = app::RunClient(o2, out_, err_);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.stopReason, "log=heartbeat: 3");
  // Started in frame 1 (game time 0.1), then a beat every 0.5 s: frames 6, 11 and 16.
  EXPECT_EQ(s.frames, 16);

  auto o3 = Options();
  o3.until = {"nosuch=1"};
  s = app::RunClient(o3, out_, err_);
  EXPECT_EQ(s.exitCode, 2);
  EXPECT_NE(err_.str().find("unknown stop condition 'nosuch=1'"), std::string::npos);
}

TEST_F(ClientTest, BadPackagesFailWithAClearMessage) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> breakIt;
    const char* message;
  } cases[] = {
      {"missing folder", [](const fs::path& p) { fs::remove_all(p); }, "does not exist"},
      {"no package.json", [](const fs::path& p) { fs::remove(p / "package.json"); }, "cannot read"},
      {"bad json", [](const fs::path& p) { Write(p / "package.json", "{not json"); }, "is not a JSON object"},
      {"no start scene key", [](const fs::path& p) { Write(p / "package.json", "{}"); }, "has no \"startScene\""},
      {"unreadable start scene", [](const fs::path& p) { Write(p / "Scenes" / "Start.json", "[{\"name\":"); },
       "cannot open the start scene 'Start'"},
      {"missing start scene", [](const fs::path& p) { fs::remove(p / "Scenes" / "Start.json"); },
       "cannot open the start scene"},
      {"bad device profile", [](const fs::path& p) { Write(p / "device.json", R"({"screenWidth":"wide"})"); },
       "screenWidth"},
      {"unknown platform", [](const fs::path& p) {
         Write(p / "package.json", R"({"startScene":"Start","platform":"Amiga"})");
       }, "unknown platform"},
  };
  for (const auto& c : cases) {
    SetUp();
    c.breakIt(root_ / "pkg");
    err_.str("");
    auto o = Options();
    o.frames = 3;
    auto s = app::RunClient(o, out_, err_);
    EXPECT_EQ(s.exitCode, 1) << c.name;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
  }
}

TEST_F(ClientTest, DeviceOverridesReachTheScreen) {
  auto o = Options();
  o.frames = 1;
  o.deviceOverrides = {"screenWidth=720", "screenHeight=1280"};
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_EQ(engine::Screen::width(), 720);
  EXPECT_NE(out_.str().find("720x1280"), std::string::npos);
}

TEST_F(ClientTest, StartScenesCreateEngineAndWidgetComponentsByName) {
  Write(root_ / "pkg" / "Scenes" / "Start.json", R"({"name":"Start","objects":[
    {"name":"UI Root","layer":"UI","components":[{"type":"UIRoot","fields":{"manualHeight":1920}}],
     "children":[{"name":"Camera","components":[{"type":"Camera","fields":{"orthographic":true}},{"type":"UICamera"}]}]}]})");
  auto o = Options();
  o.frames = 2;
  auto s = app::RunClient(o, out_, err_);
  ASSERT_EQ(s.exitCode, 0) << err_.str();
  auto camera = engine::GameObject::Find("UI Root/Camera");
  ASSERT_TRUE(camera);
  EXPECT_TRUE(camera->GetComponent("Camera"));
  EXPECT_TRUE(camera->GetComponent("UICamera"));
  EXPECT_TRUE(engine::GameObject::Find("UI Root")->GetComponent("UIRoot"));
}
