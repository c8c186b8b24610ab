/*
 * Checks how the game configuration is loaded from a built-in text resource, and how platform and
 * network queries answer. The fixture installs fake resources; a test stores JSON under
 * "GameConfig" and then asks for the instance, which parses the text on first use and is kept
 * afterwards. Text must therefore be in place before the first Instance call, and a test that
 * loads several texts resets the manager between them.
 */
#include "core/tests/CoreFakes.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"

using namespace coretest;

namespace {

class GameConfigTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The fixture keeps its own pointer so that tests can still change the resource texts after
    // the service is registered.
    res = std::make_shared<FakeResources>();
    Services::SetResources(res);
  }
  std::shared_ptr<FakeResources> res;
};

TEST_F(GameConfigTest, EmptyObjectGivesDefaults) {
  res->builtin["GameConfig"] = "{}";
  auto& c = GameConfigManager::Instance();
  EXPECT_EQ(c.DefaultLoadMode, LoadAssetMode::Editor);
  EXPECT_FALSE(c.TestPattern || c.gmLog || c.OnLineUrlLogin || c.IsCheckUpdate || c.LuaLocal);
  EXPECT_FALSE(c.CurrentServerPath.has_value());
  // Changing the text now has no effect, since the instance already exists.
  res->builtin["GameConfig"] = R"({"TestPattern": true})";
  EXPECT_FALSE(GameConfigManager::Instance().TestPattern);  // read once
}

TEST_F(GameConfigTest, FieldsAreRead) {
  res->builtin["GameConfig"] =
      R"({"DefaultLoadMode":2,"TestPattern":true,"gmLog":true,"OnLineUrlLogin":true,"IsCheckUpdate":true,"LuaLocal":true,"CurrentServerPath":"srv"})";
  auto& c = GameConfigManager::Instance();
  EXPECT_EQ(c.DefaultLoadMode, LoadAssetMode::LocalAssetBundle);
  EXPECT_TRUE(c.TestPattern && c.gmLog && c.OnLineUrlLogin && c.IsCheckUpdate && c.LuaLocal);
  EXPECT_EQ(c.CurrentServerPath, "srv");
  // Writing the values out and parsing them again must bring the server path back.
  EXPECT_EQ(GameConfigManager::Parse(c.ToJson()).CurrentServerPath, "srv");
}

TEST_F(GameConfigTest, MissingResourceLogsUngatedAndUsesDefaults) {
  // The null case leaves the resource absent and the empty string stores an entry without text;
  // both must end in the same defaults and a single error.
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    GameConfigManager::ResetForTests();
    res->builtin.clear();
    if (text) res->builtin["GameConfig"] = text;
    // Logging is switched off to show that this message is reported regardless of the switch.
    Global::isLog = false;
    engine::LogCapture cap;
    auto& c = GameConfigManager::Instance();
    EXPECT_EQ(c.DefaultLoadMode, LoadAssetMode::Editor);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
    EXPECT_EQ(cap.CountContaining(
                  "游戏配置未初始化,请停止运行游戏,点击菜单项 游戏配置/Window 选择服务器地址,并点击确定来生成游戏配置"),
              1u);
  }
}

TEST_F(GameConfigTest, MalformedTextRaisesAndHoldsNothing) {
  // In turn: an unfinished object, an array at the top level, a string where a flag belongs and a
  // fraction where an enum number belongs.
  for (const char* bad : {"{", "[1,2]", R"({"TestPattern": "yes"})", R"({"DefaultLoadMode": 1.5})"}) {
    GameConfigManager::ResetForTests();
    res->builtin["GameConfig"] = bad;
    try {
      GameConfigManager::Instance();
      // Reached when parsing accepted the bad text, since a raised error jumps to the handler.
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "FormatException") << bad;
    }
    // A failed load must not leave a half-filled instance behind that later callers would take for
    // a valid configuration.
    EXPECT_FALSE(GameConfigManager::HasInstance());
  }
}

TEST_F(GameConfigTest, SaveWhileRunningLogs) {
  engine::LogCapture cap;
  // Saving is refused in this environment, and the refusal shows up as a log message, not as an
  // exception.
  GameConfigManager::Save();
  EXPECT_EQ(cap.CountContaining("写入游戏配置环境错误"), 1u);
}

TEST_F(GameConfigTest, FieldDictionary) {
  const auto& d = GameConfigManager::GameConfigFieldInfoDictionary();
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[0].first, "DefaultLoadMode");
  EXPECT_EQ(d[0].second.Title(), "默认加载方式");
  EXPECT_EQ(d[5].second.Title(), "热梗逻辑本地读取");
  for (const auto& [k, a] : d) EXPECT_FALSE(a.NotInApkName());
  // Equal addresses show that the dictionary is one shared object and is not rebuilt per call. Its
  // order matters too, because entries are looked up by index above.
  EXPECT_EQ(&d, &GameConfigManager::GameConfigFieldInfoDictionary());
}

TEST_F(GameConfigTest, EditorIsTheWindowsOrMacEditorOnly) {
  using engine::RuntimePlatform;
  // The Linux editor is expected to count as no editor at all, so code behind IsEditor does not
  // run there.
  struct Case {
    RuntimePlatform p;
    bool editor, windowsEditor;
  };
  for (const Case& c : {Case{RuntimePlatform::WindowsEditor, true, true}, Case{RuntimePlatform::OSXEditor, true, false},
                        Case{RuntimePlatform::LinuxEditor, false, false}, Case{RuntimePlatform::LinuxPlayer, false, false},
                        Case{RuntimePlatform::OSXPlayer, false, false}, Case{RuntimePlatform::WindowsPlayer, false, false},
                        Case{RuntimePlatform::IPhonePlayer, false, false}, Case{RuntimePlatform::Android, false, false}}) {
    engine::Application::setPlatform(c.p);
    EXPECT_EQ(RunPlatformHelper::IsEditor(), c.editor) << engine::RuntimePlatformName(c.p);
    EXPECT_EQ(RunPlatformHelper::IsWindowsEditor(), c.windowsEditor) << engine::RuntimePlatformName(c.p);
  }
}

TEST_F(GameConfigTest, PlatformFlags) {
  engine::Application::setPlatform(engine::RuntimePlatform::WindowsEditor);
  EXPECT_TRUE(RunPlatformHelper::IsEditor());
  EXPECT_TRUE(RunPlatformHelper::IsWindows());
  // The Windows editor reports the android platform name although IsWindows is true, so the name
  // cannot be used to detect the host.
  EXPECT_EQ(RunPlatformHelper::Platfrom(), "android");
  engine::Application::setPlatform(engine::RuntimePlatform::Android);
  EXPECT_TRUE(RunPlatformHelper::IsAndroid());
  EXPECT_FALSE(RunPlatformHelper::IsEditor() || RunPlatformHelper::IsIPhone() || RunPlatformHelper::IsWindows());

  using engine::NetworkReachability;
  // Wifi and carrier exclude each other, and the last flag is true when either of them is.
  struct Case {
    NetworkReachability r;
    bool wifi, carrier, any;
  };
  for (const Case& c : {Case{NetworkReachability::NotReachable, false, false, false},
                        Case{NetworkReachability::ReachableViaCarrierDataNetwork, false, true, true},
                        Case{NetworkReachability::ReachableViaLocalAreaNetwork, true, false, true}}) {
    engine::Application::setInternetReachability(c.r);
    EXPECT_EQ(RunPlatformHelper::isWIFI(), c.wifi);
    EXPECT_EQ(RunPlatformHelper::isCarrierNet(), c.carrier);
    EXPECT_EQ(RunPlatformHelper::isNetReachable(), c.any);
  }
  // Platform and reachability are global settings, so they are put back for the tests that follow.
  engine::Application::ResetForTests();
}

}  // namespace
