/*
 * Checks Application from the outside: configured folders and identity, handing URLs to an
 * external program, the quit sequence, and pause and focus delivery. The fixture resets the
 * engine, log, preference, application and profile state and makes a new scratch folder, so no
 * configuration leaks from one test into the next. URL tests configure a small shell script as the
 * opener, wait for it with WaitForUrlOpeners, then read the file it wrote. Event tests attach a
 * behaviour that notes its callbacks in order and compare that list.
 */
#include <algorithm>
#include "engine/runtime/Application.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class ApplicationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Debug::ResetForTests();
    PlayerPrefs::ResetForTests();
    Application::ResetForTests();
    DeviceProfile::ResetForTests();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and dir_ can be taken from tmpl only afterwards. If it fails, the ASSERT leaves SetUp with
    // dir_ empty, and remove_all in TearDown then has nothing to remove.
    std::string tmpl = (fs::temp_directory_path() / "app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Configure may have opened the preference store inside dir_, so the state is reset before the
    // folder goes. The error_code overload keeps a failed removal from throwing out of TearDown.
    Application::ResetForTests();
    PlayerPrefs::ResetForTests();
    DeviceProfile::ResetForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    EngineTest::TearDown();
  }

  // A stand-in opener that appends each argument it gets to a file, one per line.
  std::string MakeRecordingOpener() {
    // The quoted "$@" keeps an argument whole even when it holds spaces or quotes, and >> lets
    // several opener processes add to one file. The temporary ofstream closes at the end of its
    // statement, so the script is complete before anything runs it.
    fs::path script = dir_ / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir_ / "args").string()
                          << "'; done\n";
    ::chmod(script.c_str(), 0755);
    return script.string();
  }
  // Gives an empty string when no opener has run, since the file then doesn't exist. Call it after
  // WaitForUrlOpeners, or a line may still be on its way.
  std::string RecordedArgs() {
    std::ifstream in(dir_ / "args");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

// The callbacks share one list so that a test can compare their order. Update is noted too, which
// lets the quit test show that the quit event follows the frame's update.
struct AppEvents : public MonoBehaviour {
  std::vector<std::string> seen;
  void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
  void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
  void OnApplicationQuit() override { seen.push_back("quit"); }
  void Update() override { seen.push_back("update"); }
};

}  // namespace

// A row holds the configured folders and what they must resolve to. An empty streaming folder
// falls back to the package folder, so "/pkg" gives "/pkg/StreamingAssets", and an empty cache
// folder falls back to "cache" under the persistent folder. With no base folder either, the
// results stay empty instead of becoming "/StreamingAssets" or "/cache".
TEST_F(ApplicationTest, FoldersFollowTheConfiguration) {
  const std::string data = (dir_ / "data").string();
  struct Case {
    std::string package, streaming, persistent, cache;
    std::string wantStreaming, wantCache;
  };
  const Case cases[] = {
      {"/pkg", "", data, "", "/pkg/StreamingAssets", data + "/cache"},
      {"/pkg", "/pkg/raw", data, "/tmp/c", "/pkg/raw", "/tmp/c"},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    ApplicationConfig cfg;
    cfg.packageFolder = c.package;
    cfg.streamingAssetsPath = c.streaming;
    cfg.persistentFolder = c.persistent;
    cfg.temporaryCachePath = c.cache;
    {
      LogCapture quiet;
      Application::Configure(cfg);
    }
    EXPECT_EQ(Application::dataPath(), c.package);
    EXPECT_EQ(Application::streamingAssetsPath(), c.wantStreaming);
    EXPECT_EQ(Application::persistentDataPath(), c.persistent);
    EXPECT_EQ(Application::temporaryCachePath(), c.wantCache);
  }
}

TEST_F(ApplicationTest, ConfigureOpensThePreferenceStoreInThePersistentFolder) {
  ApplicationConfig cfg;
  cfg.persistentFolder = (dir_ / "data").string();
  LogCapture quiet;
  Application::Configure(cfg);
  EXPECT_EQ(PlayerPrefs::filePath(), (dir_ / "data" / PlayerPrefs::kFileName).string());
  // Save is not called here: a changed value followed by one frame is enough for the file to be on
  // disk. The test doesn't create the "data" folder either, so that has to happen along the way.
  PlayerPrefs::SetInt("x", 1);
  Frame();
  EXPECT_TRUE(fs::exists(PlayerPrefs::filePath()));
}

TEST_F(ApplicationTest, IdentityAndSettingsHaveEngineDefaultsAndCanBeSet) {
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
  EXPECT_FALSE(Application::isEditor());
  EXPECT_TRUE(Application::isPlaying());
  EXPECT_EQ(Application::targetFrameRate(), -1);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);

  ApplicationConfig cfg;
  cfg.version = "2.3.4";
  cfg.productName = "Kingdoms";
  cfg.identifier = "com.studio.kingdoms";
  cfg.platform = RuntimePlatform::IPhonePlayer;
  cfg.internetReachability = NetworkReachability::NotReachable;
  Application::Configure(cfg);
  EXPECT_EQ(Application::version(), "2.3.4");
  EXPECT_EQ(Application::productName(), "Kingdoms");
  EXPECT_EQ(Application::identifier(), "com.studio.kingdoms");
  EXPECT_EQ(Application::platform(), RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);

  Application::setInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  Application::setTargetFrameRate(30);
  EXPECT_EQ(Application::targetFrameRate(), 30);
  // Zero is not kept as a rate; it reads back as -1, the same as the default.
  Application::setTargetFrameRate(0);
  EXPECT_EQ(Application::targetFrameRate(), -1);
}

TEST_F(ApplicationTest, PlatformNamesRoundTrip) {
  for (auto p : {RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::LinuxPlayer,
                 RuntimePlatform::WindowsEditor, RuntimePlatform::OSXEditor}) {
    EXPECT_EQ(ParseRuntimePlatform(RuntimePlatformName(p)), p);
  }
  // The number is pinned as well as the name, so renumbering the enum fails here. Name lookup
  // minds case: lower-case "android" gives nullopt, not a near match.
  EXPECT_EQ(static_cast<int>(RuntimePlatform::Android), 11);
  EXPECT_EQ(ParseRuntimePlatform("android"), std::nullopt);
}

TEST_F(ApplicationTest, SystemLanguageComesFromTheDeviceProfile) {
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::English);
  DeviceProfile p;
  p.systemLanguage = SystemLanguage::ChineseSimplified;
  // Replacing the profile changes the answer without another Configure.
  DeviceProfile::SetCurrent(p);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::ChineseSimplified);
}

TEST_F(ApplicationTest, OpenUrlIsRecordedAndNotHandedOffByDefault) {
  ApplicationConfig cfg;
  cfg.urlOpener = MakeRecordingOpener();
  Application::Configure(cfg);
  Application::OpenURL("https://example.com/a");
  Application::OpenURL("market://details?id=com.example.game");
  // openUrlOnDesktop is left at its default, so a working opener must stay unused. Without this
  // wait, a missing args file could just mean that the opener hadn't run yet.
  Application::WaitForUrlOpeners();
  EXPECT_EQ(Application::openedURLs(),
            (std::vector<std::string>{"https://example.com/a", "market://details?id=com.example.game"}));
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

TEST_F(ApplicationTest, HandOffPassesOnlyWebUrlsAsOneArgumentWithoutAShell) {
  ApplicationConfig cfg;
  cfg.openUrlOnDesktop = true;
  cfg.urlOpener = MakeRecordingOpener();
  Application::Configure(cfg);
  // Had a shell parsed this URL, the substitution would create "pwned", or the space and the
  // quotes would split or change the text. One unchanged line in the args file shows that neither
  // happened.
  const std::string tricky = "https://example.com/?q=$(touch " + (dir_ / "pwned").string() + ");x=`id`&y='z' *";
  Application::OpenURL(tricky);
  Application::OpenURL("HTTP://EXAMPLE.COM/");
  Application::OpenURL("file:///etc/passwd");
  Application::OpenURL("javascript:alert(1)");
  Application::OpenURL("market://details?id=x");
  Application::OpenURL("-https://flag.example");
  Application::WaitForUrlOpeners();
  // Each URL has its own opener process, so the two lines may arrive in either order.
  std::string recorded = RecordedArgs();
  std::vector<std::string> lines;
  // Here `at` is the start of a line and `nl` its end. The opener writes one line per argument, so
  // a URL split in two would show up as an extra line.
  for (size_t at = 0, nl; (nl = recorded.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(recorded.substr(at, nl - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"HTTP://EXAMPLE.COM/", tricky}));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  // The four refused URLs are recorded as well; the scheme decides only about the hand-off.
  EXPECT_EQ(Application::openedURLs().size(), 6u);
}

TEST_F(ApplicationTest, AMissingOpenerIsAnErrorNotACrash) {
  ApplicationConfig cfg;
  cfg.openUrlOnDesktop = true;
  cfg.urlOpener = (dir_ / "no-such-opener").string();
  Application::Configure(cfg);
  LogCapture cap;
  Application::OpenURL("https://example.com");
  Application::WaitForUrlOpeners();
  EXPECT_EQ(Application::openedURLs().size(), 1u);
  EXPECT_EQ(cap.CountContaining("cannot start"), 1u);
}

TEST_F(ApplicationTest, QuitEndsTheLoopAfterTheFrameAndSendsTheQuitEventOnce) {
  auto go = GameObject::Create("events");
  auto ev = go->AddComponent<AppEvents>();
  Frame();
  // Drops what the first frame recorded, so the list holds only what follows Quit.
  ev->seen.clear();
  EXPECT_FALSE(Engine::Instance().quitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::quitting());
  EXPECT_TRUE(Engine::Instance().quitRequested());
  EXPECT_TRUE(ev->seen.empty());  // delivered at the end of the frame, not inside Quit
  Frame();
  EXPECT_EQ(ev->seen, (std::vector<std::string>{"update", "quit"}));
  Application::Shutdown();  // the client's loop end: no second quit event
  EXPECT_EQ(ev->seen, (std::vector<std::string>{"update", "quit"}));
}

// No frame is run between the calls, and the list holds no "update": the events reach the
// behaviour before SetPaused and SetFocused return.
TEST_F(ApplicationTest, PauseAndFocusReachTheBehaviours) {
  auto go = GameObject::Create("events");
  auto ev = go->AddComponent<AppEvents>();
  Application::SetPaused(true);
  Application::SetPaused(false);
  Application::SetFocused(false);
  Application::SetFocused(true);
  EXPECT_EQ(ev->seen, (std::vector<std::string>{"pause", "resume", "blur", "focus"}));
}
