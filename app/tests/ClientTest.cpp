/*
 * Runs the client in process through RunClient and as a built program, and checks exit status,
 * frame counts and printed text. The fixture writes a small valid package into a temporary folder
 * and clears engine state that is shared by the whole process. A test then changes package files
 * or options, runs the client, and reads the returned summary together with out_ and err_. The
 * options start from a manual clock of 0.1 s per frame, so the expected frame numbers and game
 * times can be worked out by hand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "app/Client.h"
#include "app/tests/ResetClientProcess.h"
#include "app/ClientOptions.h"
#include "app/SceneOrderCondition.h"
#include "engine/render/Texture.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Screen.h"
#include "engine/object/TypeRegistry.h"
#include "engine/testing/RunProgram.h"
#include "ui/ViewRegistry.h"

namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, because a file stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the text is written out before the caller
// goes on. An existing file is replaced.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ClientTest : public ::testing::Test {
 protected:
  // Also called directly by BadPackagesFailWithAClearMessage between its cases, so it must be able
  // to rebuild the package from a damaged one.
  void SetUp() override {
    apptest::ResetClientProcess();
    ResetAssets();
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("client_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Write(root_ / "pkg" / "package.json", R"({"productName":"T","version":"2.0.1","startScene":"Start"})");
    // The 0.5 s interval is what the expected beats and frame numbers in the tests below are
    // worked out from.
    Write(root_ / "pkg" / "Scenes" / "Start.json",
          R"({"name":"Start","objects":[{"name":"GameLooper","components":[{"type":"LoopHeartbeat","fields":{"interval":0.5}}]}]})");
    Write(root_ / "pkg" / "Scenes" / "Second.json", R"({"name":"Second","objects":[{"name":"X"}]})");
  }
  // Objects and screen settings outlive RunClient, which lets tests look at them after a run; they
  // are dropped here so that the next test does not find them.
  void TearDown() override {
    engine::Engine::ResetForTests();
    engine::Application::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::SceneManager::ResetForTests();
    ResetAssets();
    fs::remove_all(root_);
  }
  static void ResetAssets() {
    engine::AssetBundle::ResetForTests();
    engine::Resources::ResetForTests();
    engine::SceneLoader::ResetForTests();
  }

  // Sets no limit on the run, so the callers add frames, seconds or a condition. A fixed step
  // makes the results independent of the machine's speed.
  app::ClientOptions Options() {
    app::ClientOptions o;
    o.packageFolder = (root_ / "pkg").string();
    o.dataFolder = (root_ / "data").string();
    o.fixedStep = 0.1;
    return o;
  }

  fs::path root_;
  // Text adds up over the runs of one test, so a test that must see a single run's output empties
  // the stream first with str("").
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
    // Emptied so that the message of the previous case cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(app::ParseClientOptions(b.args, error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  // Help is accepted without the two folders that are required otherwise.
  EXPECT_TRUE(app::ParseClientOptions({"--help"}, error)->help);
}

TEST(ClientOptions, CaptureAndItsSize) {
  std::string error;
  auto o = app::ParseClientOptions({"--package", "p", "--data", "d", "--capture", "f.png", "--capture-size", "270x480"},
                                   error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->capture, "f.png");
  EXPECT_EQ(o->captureWidth, 270);
  EXPECT_EQ(o->captureHeight, 480);
  // Covers a zero or negative side, a missing part, a side that is too large (16385), a fraction
  // and trailing text. The option's name must appear in the error, so a refusal for some other
  // reason does not pass.
  for (const char* size : {"0x10", "10x0", "-5x10", "10", "x", "10x16385", "1.5x2", "10x10x"}) {
    error.clear();
    EXPECT_FALSE(app::ParseClientOptions({"--package", "p", "--data", "d", "--capture", "f.png", "--capture-size", size},
                                         error))
        << size;
    EXPECT_NE(error.find("--capture-size"), std::string::npos) << error;
  }
  // A size without a capture file is an error, and so is an empty file name.
  EXPECT_FALSE(app::ParseClientOptions({"--package", "p", "--data", "d", "--capture-size", "2x2"}, error));
  EXPECT_NE(error.find("needs --capture"), std::string::npos) << error;
  EXPECT_FALSE(app::ParseClientOptions({"--package", "p", "--data", "d", "--capture", ""}, error));
}

TEST_F(ClientTest, RunsFramesAndPrintsTimelineAndSummary) {
  auto o = Options();
  o.frames = 12;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_EQ(s.frames, 12);
  // Twelve steps of 0.1 s pick up rounding errors, hence the tolerance.
  EXPECT_NEAR(s.gameTime, 1.2, 1e-6);
  const std::string t = out_.str();
  EXPECT_NE(t.find("package 'T' 2.0.1"), std::string::npos) << t;
  EXPECT_NE(t.find("loaded 'Start'"), std::string::npos) << t;
  EXPECT_NE(t.find("heartbeat: GameLooper started"), std::string::npos) << t;
  // The start in frame 1 makes the beats due at 0.1 + 0.5 = 0.6 s and at 1.1 s. A third would be
  // due at 1.6 s, after the run's 1.2 s.
  EXPECT_NE(t.find("heartbeat: 2 at frame"), std::string::npos) << t;
  EXPECT_NE(t.find("summary: frames=12 game-time=1.200s"), std::string::npos) << t;
  EXPECT_NE(t.find("stop=frames=12"), std::string::npos) << t;
}

// Whatever stops the run, the last frame is written at the asked size; a file that cannot be
// written fails the run with a clear line.
TEST_F(ClientTest, CaptureWritesThePictureOfTheLastFrame) {
  auto o = Options();
  o.frames = 3;
  // Neither the data folder nor "pics" exists yet, so the capture succeeds only if its parent
  // folders get made.
  o.capture = (fs::path(o.dataFolder) / "pics" / "last.png").string();
  o.captureWidth = 9;
  o.captureHeight = 16;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_NE(out_.str().find("capture: " + o.capture + " (9x16)"), std::string::npos) << out_.str();
  std::ifstream in(o.capture, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts at 1x1, so the sizes checked below can only come from the decoded file.
  engine::Texture2D pic(1, 1);
  ASSERT_TRUE(pic.LoadImage(bytes));
  EXPECT_EQ(pic.width(), 9);
  EXPECT_EQ(pic.height(), 16);

  fs::create_directories(o.capture + ".dir");
  o.capture += ".dir";  // a folder: cannot be written as a file
  out_.str("");
  err_.str("");
  s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 1);
  EXPECT_NE(err_.str().find("capture failed"), std::string::npos) << err_.str();
}

TEST_F(ClientTest, StopsOnGameSecondsAndOnConditions) {
  auto o = Options();
  o.seconds = 0.5;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0);
  // 0.5 s at 0.1 s per frame is reached in frame 5.
  EXPECT_EQ(s.frames, 5);

  // The second run's frame count is worked out from a fresh start, so the first run's engine state
  // has to go.
  engine::Engine::ResetForTests();
  auto o2 = Options();
  o2.until = {"log=heartbeat: 3"};
  // A fallback that ends the run if the log condition never holds; the stop reason below would
  // then be a different one.
  o2.frames = 1000;
  s = app::RunClient(o2, out_, err_);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.stopReason, "log=heartbeat: 3");
  // Started in frame 1 (game time 0.1), then a beat every 0.5 s: frames 6, 11 and 16.
  EXPECT_EQ(s.frames, 16);

  auto o3 = Options();
  // An unregistered condition name counts as a usage error, hence status 2 and not 1.
  o3.until = {"nosuch=1"};
  s = app::RunClient(o3, out_, err_);
  EXPECT_EQ(s.exitCode, 2);
  EXPECT_NE(err_.str().find("unknown stop condition 'nosuch=1'"), std::string::npos);
}

// "scenes=A,B,...": the names are met in order, each time a scene becomes the active one;
// other scenes may stand between, and a bad list never holds.
TEST(SceneOrderCondition, HoldsOnceTheScenesWereActiveInOrder) {
  // Frames count from 0. For "Home,Map,Home" fed with Home, Home, Map, Map, Home, the matches fall
  // on frames 0, 2 and 4; frames 1 and 3 only repeat the active scene, so the condition holds from
  // frame 4.
  struct Case {
    const char* list;
    std::vector<const char*> frames;  // the active scene, frame by frame
    int holdsFrom;                    // the first frame where it holds; -1: never
  } cases[] = {
      {"Home", {"Start", "Login", "Home"}, 2},
      {"Home,Map,Home", {"Home", "Home", "Map", "Map", "Home"}, 4},
      {"Home,Map,Home", {"Home", "Map", "Map", "Map"}, -1},     // the return is a new activation
      {"Home,Map,Home", {"Home", "Empty", "Map", "Empty", "Home"}, 4},
      {"Home,Map", {"Map", "Home", "Home"}, -1},                 // out of order
      {"", {"Home"}, -1},
      {"Home,,Map", {"Home", "Map"}, -1},
  };
  for (const auto& c : cases) {
    // Neighbouring cases use the same list, and only a changed list resets the progress, so a
    // shared object would carry the matches of one case into the next.
    app::SceneOrder order;
    int holds = -1;
    // Reached stands first in the test below so that it is fed each frame, even after the first
    // hold has been noted.
    for (size_t f = 0; f < c.frames.size(); ++f)
      if (order.Reached(c.frames[f], c.list) && holds < 0) holds = static_cast<int>(f);
    EXPECT_EQ(holds, c.holdsFrom) << c.list;
  }
  // The client lists the condition.
  auto r = engine::testing::RunProgram(GAMECORE_CLIENT_EXE, {"--conditions"});
  // The built program is run here because main prints this listing, not RunClient.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("scenes=A,B,...: "), std::string::npos) << r.out;
}

TEST_F(ClientTest, UsageErrorsFoundAtRunTimePrintTheUsage) {
  // Both mistakes pass as plain options and are found only when the run is set up, yet they must
  // end like a parse error: status 2, the message first, then the usage.
  struct Case {
    std::vector<std::string> until;
    std::string logLevel;
    const char* message;
  } cases[] = {
      {{"scene=Start", "nosuch"}, "info", "client: unknown stop condition 'nosuch'\n"},
      {{}, "loud", "client: unknown log level 'loud'\n"},
  };
  for (const auto& c : cases) {
    err_.str("");
    auto o = Options();
    o.until = c.until;
    o.logLevel = c.logLevel;
    o.frames = 1;
    auto s = app::RunClient(o, out_, err_);
    EXPECT_EQ(s.exitCode, 2) << c.message;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. It is also why err_ is emptied for each case.
    EXPECT_EQ(err_.str().rfind(c.message, 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find(app::ClientUsage()), std::string::npos) << err_.str();
  }
}

// The help names the debug level and gives the input script format; its example parses.
TEST_F(ClientTest, HelpDocumentsTheDebugLevelAndTheInputScript) {
  const std::string usage = app::ClientUsage();
  EXPECT_NE(usage.find("--log-level L      debug, info"), std::string::npos) << usage;
  for (const char* action : {"down X Y", "move X Y", "up [X Y]", "cancel [F]", "tap X Y", "mousedown B X Y",
                             "mouseup B", "mousemove X Y", "scroll D", "keydown NAME", "key NAME", "frame=N", "t=S"})
    EXPECT_NE(usage.find(action), std::string::npos) << action;
  const size_t example = usage.find("Example:\n");
  ASSERT_NE(example, std::string::npos);
  // Skips the 9 characters of "Example:" and its line end, then parses everything up to the end of
  // the text. The example must therefore stay the last part of the usage, or the words after it
  // would be read as script lines.
  const auto events = engine::Input::ParseScript(usage.substr(example + 9), "help example");
  EXPECT_EQ(events.size(), 7u);  // a tap and a key are each a press and a release
  // The debug level runs like info (any case).
  auto o = Options();
  // Upper case on purpose: the level's name is matched without regard to case.
  o.logLevel = "DEBUG";
  o.frames = 2;
  EXPECT_EQ(app::RunClient(o, out_, err_).exitCode, 0) << err_.str();
}

TEST_F(ClientTest, AFailingFrameEndsTheRunWithStatusOneAndOneLine) {
  // The return type has to be written out: a body that only throws would be deduced as returning
  // void, which does not convert to a condition's bool.
  app::StopConditions::Register("boom", "boom: fails", [](const std::string&) -> bool {
    throw std::runtime_error("the condition broke\nbadly");
  });
  auto o = Options();
  o.until = {"boom"};
  o.frames = 10;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 1);
  // The condition is evaluated in the first frame, and that frame still counts although the run
  // fails in it.
  EXPECT_EQ(s.frames, 1);
  EXPECT_EQ(s.stopReason, "failure");
  // Compares the whole text: the line break inside the exception's message has become a space, and
  // neither the usage nor a second line follows.
  EXPECT_EQ(err_.str(), "client: frame loop failed: the condition broke badly\n");
  EXPECT_NE(out_.str().find("stop=failure"), std::string::npos) << out_.str();
}

TEST_F(ClientTest, BadPackagesFailWithAClearMessage) {
  struct Case {
    const char* name;
    // Receives the package folder and spoils one thing in an otherwise valid package, so the
    // message can be traced to that one change.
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
    // Empties the test's folder and writes the valid package again, so the damage of one case does
    // not reach the next.
    SetUp();
    c.breakIt(root_ / "pkg");
    err_.str("");
    auto o = Options();
    o.frames = 3;
    auto s = app::RunClient(o, out_, err_);
    // A package that cannot be used gives status 1; status 2 is kept for mistakes on the command
    // line.
    EXPECT_EQ(s.exitCode, 1) << c.name;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
  }
}

TEST_F(ClientTest, StartSceneIsASceneOfThePackageOnly) {
  // A well-formed scene outside the package: a start scene or scene folder that reaches it
  // must be refused, not loaded.
  const std::string outsideScene = R"({"name":"Outside","objects":[{"name":"Leak"}]})";
  Write(root_ / "outside" / "Start.json", outsideScene);
  Write(root_ / "Outside.json", outsideScene);
  // The path without its extension: with ".json" added it would name the scene outside the
  // package.
  const std::string absolute = (root_ / "Outside").string();
  // An empty sceneFolder leaves that key out of package.json. linkOut places a link in the scene
  // folder that leads to the outside scene.
  struct Case {
    const char* name;
    std::string startScene, sceneFolder;
    bool linkOut;
    const char* message;
  } cases[] = {
      {"absolute file", (root_ / "Outside.json").string(), "", false, "\"startScene\" must be"},
      {"absolute name", absolute, "", false, "absolute path"},
      {"dot segments", "../../Outside", "", false, "dot segment"},
      {"backslash", "..\\..\\Outside", "", false, "backslash"},
      {"link out of the folder", "Link", "", true, "leaves its root"},
      {"absolute scene folder", "Start", (root_ / "outside").string(), false, "\"sceneFolder\" must be"},
      {"scene folder outside", "Start", "../outside", false, "\"sceneFolder\" must be"},
  };
  for (const auto& c : cases) {
    // Takes away the link of an earlier case. When there is none, fs::remove just returns false,
    // so the first case needs no special treatment.
    fs::remove(root_ / "pkg" / "Scenes" / "Link.json");
    // The name "Link" looks like any scene of the package; only following the link shows that its
    // target lies elsewhere.
    if (c.linkOut) fs::create_symlink(root_ / "Outside.json", root_ / "pkg" / "Scenes" / "Link.json");
    nlohmann::json j{{"startScene", c.startScene}};
    if (!std::string(c.sceneFolder).empty()) j["sceneFolder"] = c.sceneFolder;
    // Built through the JSON library so that special characters are escaped, as the backslash case
    // needs.
    Write(root_ / "pkg" / "package.json", j.dump());
    out_.str("");
    err_.str("");
    auto o = Options();
    o.frames = 1;
    auto s = app::RunClient(o, out_, err_);
    EXPECT_EQ(s.exitCode, 1) << c.name;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
    // The exit status alone would not show a scene that was loaded first and refused later, so the
    // log must not mention it and its object must not exist.
    EXPECT_EQ(out_.str().find("Outside"), std::string::npos) << c.name << ": " << out_.str();
    EXPECT_FALSE(engine::GameObject::Find("Leak")) << c.name;
    // Without this, an object left by one case would still be found in the next and make that one
    // fail as well.
    engine::Engine::ResetForTests();
    engine::SceneManager::ResetForTests();
  }

  // A scene in a sub-folder of the scene folder is a scene of the package.
  Write(root_ / "pkg" / "Scenes" / "Levels" / "One.json", R"({"name":"One","objects":[{"name":"Level"}]})");
  // The start scene is given relative to the scene folder and may name a sub-folder; the log shows
  // the scene as 'One', without that folder.
  Write(root_ / "pkg" / "package.json", R"({"startScene":"Levels/One"})");
  out_.str("");
  auto o = Options();
  o.frames = 1;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_NE(out_.str().find("loaded 'One'"), std::string::npos) << out_.str();
  EXPECT_TRUE(engine::GameObject::Find("Level"));
}

TEST_F(ClientTest, StartSceneMayComeFromThePackageBundle) {
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  // The package has no Scenes/Login.json, so a start scene called "Login" can only be found in
  // this bundle.
  auto bytes = engine::bundle::WriteBundle({{"Scenes/Login.scene", engine::bundle::AssetKind::Scene,
                                             engine::bundle::TextEncoding::Utf8, "",
                                             text(R"({"name":"Login","objects":[{"name":"FromBundle"}]})")}});
  // The client gets no option for the bundle; it has to find it by this fixed file name in the
  // package folder. Binary mode keeps the bytes unchanged.
  std::ofstream(root_ / "pkg" / engine::Resources::kBuiltinFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Write(root_ / "pkg" / "package.json", R"({"startScene":"Login"})");
  auto o = Options();
  o.frames = 1;
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  EXPECT_NE(out_.str().find("loaded 'Login'"), std::string::npos) << out_.str();
  EXPECT_TRUE(engine::GameObject::Find("FromBundle"));
}

TEST_F(ClientTest, InputScriptMustBeAFile) {
  // A folder can exist and still not be readable as a script, so it has its own message, apart
  // from that for a missing file.
  struct Case {
    const char* name;
    fs::path input;
    const char* message;
  } cases[] = {
      {"folder", root_ / "pkg" / "Scenes", "is not a regular file"},
      {"missing", root_ / "nosuch.txt", "cannot read input script"},
  };
  for (const auto& c : cases) {
    err_.str("");
    auto o = Options();
    o.frames = 2;
    o.inputScript = c.input.string();
    auto s = app::RunClient(o, out_, err_);
    EXPECT_EQ(s.exitCode, 1) << c.name;
    // The script is checked before the first frame, so the run ends with no frame counted.
    EXPECT_EQ(s.frames, 0) << c.name;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
    engine::Engine::ResetForTests();
    engine::Application::ResetForTests();
  }
}

TEST_F(ClientTest, DeviceOverridesReachTheScreen) {
  auto o = Options();
  o.frames = 1;
  o.deviceOverrides = {"screenWidth=720", "screenHeight=1280"};
  auto s = app::RunClient(o, out_, err_);
  EXPECT_EQ(s.exitCode, 0) << err_.str();
  // The screen keeps its size after the run has returned; the log is searched as well, so that the
  // timeline reports the same 720x1280.
  EXPECT_EQ(engine::Screen::width(), 720);
  EXPECT_NE(out_.str().find("720x1280"), std::string::npos);
}

TEST_F(ClientTest, StartScenesCreateEngineAndWidgetComponentsByName) {
  // Replaces the fixture's start scene. The camera object is a child, which is why it is looked up
  // below by the path "UI Root/Camera", and its two components must both be attached to that one
  // object.
  Write(root_ / "pkg" / "Scenes" / "Start.json", R"({"name":"Start","objects":[
    {"name":"UI Root","layer":"UI","components":[{"type":"UIRoot","fields":{"manualHeight":1920}}],
     "children":[{"name":"Camera","components":[{"type":"Camera","fields":{"orthographic":true}},{"type":"UICamera"}]}]}]})");
  auto o = Options();
  o.frames = 2;
  auto s = app::RunClient(o, out_, err_);
  ASSERT_EQ(s.exitCode, 0) << err_.str();
  auto camera = engine::GameObject::Find("UI Root/Camera");
  // Stops the test on a null object, because the next lines dereference it.
  ASSERT_TRUE(camera);
  EXPECT_TRUE(camera->GetComponent("Camera"));
  EXPECT_TRUE(camera->GetComponent("UICamera"));
  EXPECT_TRUE(engine::GameObject::Find("UI Root")->GetComponent("UIRoot"));
}

// Scenes, templates and component-by-name calls find every component type of the client, and
// the view manager can create each view of the start-up road.
TEST_F(ClientTest, EveryComponentTypeAndRoadViewIsRegistered) {
  // No client run is needed: this call alone must fill both registries looked up below.
  app::RegisterClientTypes();
  for (const char* type : {"Game", "ChangeSceneManager", "LogViewer", "FPS", "EditorServerList", "ScreenShot",
                           "testUgui", "test_uv", "LanguageLabel", "LoopHeartbeat", "UIRoot", "Camera"}) {
    const auto* info = engine::TypeRegistry::Instance().Find(type);
    ASSERT_TRUE(info) << type;
    // Finding the name is not enough, since a scene needs an instance; the type must also be able
    // to create one.
    EXPECT_TRUE(info->Create()) << type;
  }
  // The first six names are those RegisterRoadViews handles. The last two are not in its list, so
  // their factories have to come from another registration.
  for (const char* view : {"StartView", "LoadingView", "LoginView", "LoginNoticeView", "LoadingOneButtonConfirmView",
                           "ServerToShopView", "UpdateAnnouncementView", "SelectLoginView"}) {
    const auto* entry = ViewRegistry::Instance().Find(view);
    ASSERT_TRUE(entry) << view;
    // The check before the call matters, as calling an empty factory would throw and end the test
    // instead of naming the view.
    EXPECT_TRUE(entry->factory && entry->factory()) << view;
  }
}

TEST_F(ClientTest, ExecutableFollowsTheToolConventions) {
  const std::string pkg = (root_ / "pkg").string(), data = (root_ / "data").string();
  for (const char* help : {"--help", "-h"}) {
    auto r = engine::testing::RunProgram(GAMECORE_CLIENT_EXE, {help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, app::ClientUsage()) << help;
    EXPECT_EQ(r.err, "") << help;
  }
  // A usage error gives status 2 and its message is followed by the usage text. A failure of the
  // run itself gives status 1 and a single line. The last two texts are only the beginning of that
  // line, so they have no line end.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* firstLine;
    bool usage;
  } cases[] = {
      {{"--bogus"}, 2, "client: unknown option '--bogus'\n", true},
      {{"--package", pkg}, 2, "client: --data is required\n", true},
      {{"--package", pkg, "--data", data, "--until", "nosuch"}, 2, "client: unknown stop condition 'nosuch'\n", true},
      {{"--package", (root_ / "nosuch").string(), "--data", data}, 1, "client: package folder", false},
      {{"--package", pkg, "--data", data, "--fixed-step", "0.1", "--frames", "1", "--input", pkg}, 1,
       "client: input script", false},
  };
  for (const auto& c : cases) {
    auto r = engine::testing::RunProgram(GAMECORE_CLIENT_EXE, c.args);
    EXPECT_EQ(r.status, c.status) << c.firstLine;
    EXPECT_EQ(r.err.rfind(c.firstLine, 0), 0u) << r.err;
    if (c.usage) {
      EXPECT_NE(r.err.find(app::ClientUsage()), std::string::npos) << r.err;
      // The usage printed for an error belongs to the error stream; only a request for help writes
      // it to the output.
      EXPECT_EQ(r.out, "");
    } else {
      // Exactly one line end means that no usage text and no second message follow.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}
