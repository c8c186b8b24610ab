// The root object's start-up chain: its order with the GM steps and funnel events, the SDK
// and server-key decision, the report URL, the notch, the content root and the login road's
// entry with and without the SDK.
#include <gtest/gtest.h>

#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Screen.h"
#include "resources/FileUtils.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UIRoot.h"
#include "ui/UIManager.h"
#include "shell/tests/GameTestFixture.h"

using namespace gametest;

namespace {

// Unlike the resource group tests, SetUp does not build the game here, so a test can first arrange
// preferences, version, platform or scene objects that the start-up reads.
class GameStartTest : public GameTest {
 protected:
  static void SetVersion(const std::string& v) {
    // Starts from the current configuration and replaces one field, so the other settings of the
    // fixture survive.
    engine::ApplicationConfig c = engine::Application::config();
    c.version = v;
    engine::Application::Configure(c);
  }
  // GM steps, funnel events, the start view and the SDK commands, in order.
  std::vector<std::string> Steps() const {
    // The "login L" prefix lets "login LoginServerListServer" in and leaves other login calls out.
    // An expected list without it therefore also proves that the direct server login did not run.
    std::vector<std::string> out;
    for (const auto& e : journal)
      if (e.rfind("GM ", 0) == 0 || e.rfind("funnel ", 0) == 0 || e == "view Show StartView" ||
          e.rfind("sdk ", 0) == 0 || e.rfind("login L", 0) == 0)
        out.push_back(e);
    return out;
  }
};

TEST_F(GameStartTest, FirstRunWithTheSdkRunsTheChainInOrderAndEntersLogin) {
  // The marker resource switches the SDK on for this version; without it the chain would end at
  // the developer login view.
  resources->builtin["HALCYK"] = "marker";
  // Create runs the chain up to the request for the game configuration. What follows, down to the
  // login, happens when CompleteGameConfig delivers the text.
  Create();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("enterCG", 0), 1);
  EXPECT_FALSE(Game::enterCG);  // cleared at once on the first run
  EXPECT_TRUE(game->isFirst);
  CompleteGameConfig();
  // The GM ids do not rise evenly: 101005 goes out with the start view, before 101004. The list
  // fixes the order of sending, so it must not be sorted.
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "GM 101001", "funnel start_game", "GM 101003", "funnel start_cg", "funnel end_gamebase",
                         "view Show StartView", "GM 101005", "GM 101004", "funnel end_gameconfig", "GM 101020",
                         "funnel end_resourceconfig", "sdk sdkcmd_getdeviceinfo", "sdk sdkcmd_login",
                         "funnel login_sdk"}));
  EXPECT_EQ(managers->fsm->state, 1);
  EXPECT_EQ(Global::sceneFSM, managers->fsm);
  EXPECT_EQ(Global::loadStep, 2);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("openTriggerSystem", 0), 1);
  // The state machine has to exist before the loading view is shown, and old connection data is
  // cleared before the SDK login begins.
  EXPECT_LT(IndexOf(journal, "CreateSceneFSM"), IndexOf(journal, "view Show LoadingView [1]"));
  EXPECT_LT(IndexOf(journal, "ConnectServerClearData"), IndexOf(journal, "sdk sdkcmd_login"));
}

TEST_F(GameStartTest, ASecondStartSkipsTheFirstRunSteps) {
  // The stored 1 is what the first run leaves behind, so this start counts as a later one. It
  // skips GM 101003 and the start_cg event but still sends end_gamebase.
  engine::PlayerPrefs::SetInt("enterCG", 1);
  Create();
  EXPECT_FALSE(game->isFirst);
  EXPECT_TRUE(Filter(journal, "GM 101003").empty());
  EXPECT_TRUE(Filter(journal, "funnel start_cg").empty());
  EXPECT_EQ(Filter(journal, "funnel end_gamebase").size(), 1u);
}

TEST_F(GameStartTest, ManagersStartInTheirOrderAndTheBusIdsAreRegistered) {
  Create();
  std::vector<std::string> order;
  // Reducing the journal to these names and comparing with the full list checks order and single
  // occurrence together. Other entries may lie between them without failing the test.
  for (const char* name : {"SetClientExceptionCallBack", "InstallServices", "InitServerList", "report StartSenders",
                           "AddSdkComponents", "CheckNotificationAuthorization", "SetStatusBarHidden",
                           "LanguageManagerInit", "HttpManagerInit", "LoadManagerInit", "SoundManagerSetRoot",
                           "ImageManagerInit", "TranslateManagerInit", "InitAssets 30", "ReadGameVersionConfig",
                           "SubscribeDownloadEvents", "ReadBuildConfig", "LoadInPackageText GameConfig",
                           "report AttachCapture"})
    order.push_back(name);
  std::vector<std::string> seen;
  for (const auto& e : journal)
    if (std::find(order.begin(), order.end(), e) != order.end()) seen.push_back(e);
  EXPECT_EQ(seen, order);
  // SlotCount gives the number of handlers, and -1 for an id that is not registered. One handler
  // per id means that nothing was added twice.
  for (int32_t cmd : {1100, 1302, 1303, 1304, 1306, 1307, 1023, 1024}) EXPECT_EQ(Message::Instance().SlotCount(cmd), 1) << cmd;
  // 6101 belongs to the later part of the chain: it is unregistered after Create and has its
  // handler once the game configuration is complete.
  EXPECT_EQ(Message::Instance().SlotCount(6101), -1);
  CompleteGameConfig();
  for (int32_t cmd : {6101, 6505, 6506}) EXPECT_EQ(Message::Instance().SlotCount(cmd), 1) << cmd;
  EXPECT_EQ(Global::gameLooper.lock(), looper);
  EXPECT_EQ(Game::Instance(), game.get());
  EXPECT_EQ(Services::Root().RoutineHost(), game);
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
}

// One row of the decision table: the first three fields are the inputs, the last three the
// expected outcome.
struct SdkCase {
  const char* version;
  bool marker;
  // Three-valued: no value means that the Java side gives no answer, which is not the same as
  // answering false.
  std::optional<bool> javaDebug;
  bool useHalcyk, debugPay;
  const char* key;  // "" when no key is set
};

TEST_F(GameStartTest, SdkAndServerKeyFollowMarkerVersionAndJavaAnswer) {
  // For plain versions a Java answer outranks the marker: "100" with the marker and true gives no
  // SDK, "100" without the marker and false gives it. With no answer the marker decides, but not
  // for "100_D". The CT, MT and TES versions use the SDK and turn debugPay on in their rows, even
  // CT100 with a Java answer of true.
  const SdkCase cases[] = {
      {"100", false, std::nullopt, false, false, ""},
      {"100", true, std::nullopt, true, false, "prod"},
      {"100_D", true, std::nullopt, false, false, ""},
      {"100", true, true, false, false, ""},
      {"100", false, false, true, false, "prod"},
      {"CT100", false, true, true, true, "MasterTest"},
      {"MT100", true, std::nullopt, true, true, "prod,MasterTest"},
      {"TES100", false, std::nullopt, true, true, "Test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.marker ? " marker" : "") +
                 (c.javaDebug ? (*c.javaDebug ? " debug" : " release") : " no-java"));
    journal.clear();
    // Both flags are global and would keep the outcome of the row before, hiding a case in which
    // the start-up sets nothing.
    Global::isUseHalcyk = false;
    Global::debugPay = false;
    SetVersion(c.version);
    resources->builtin.clear();
    if (c.marker) resources->builtin["HALCYK"] = "x";
    managers->javaDebug = c.javaDebug;
    engine::LogCapture log;
    Create();
    EXPECT_EQ(Global::isUseHalcyk, c.useHalcyk);
    EXPECT_EQ(Global::debugPay, c.debugPay);
    std::string keys;
    // 16 is the length of "SetCurServerKey " with its space, so the key itself remains. Several
    // calls are joined in order: MT100 sets prod first and MasterTest after it, giving
    // "prod,MasterTest".
    for (const auto& e : Filter(journal, "SetCurServerKey ")) keys += (keys.empty() ? "" : ",") + e.substr(16);
    EXPECT_EQ(keys, c.key);
    // The log line and Global::isDebug are checked just for rows with an answer; without one there
    // is no value to compare with.
    if (c.javaDebug) {
      EXPECT_EQ(log.CountContaining(*c.javaDebug ? "ISDEBUG:True" : "ISDEBUG:False"), 1u);
      EXPECT_EQ(Global::isDebug, *c.javaDebug);
    }
    // The root object is destroyed before the next row builds its own, so two games never run side
    // by side.
    engine::Object::DestroyImmediate(looper);
    looper.reset();
  }
}

TEST_F(GameStartTest, ReportUrlComesFromThePreferenceOnlyWithAnHttpPrefix) {
  struct Case {
    std::optional<std::string> pref;
    std::string expected;
  };
  for (const Case& c : {Case{std::nullopt, "http://report.example/server"}, Case{"ftp://x", ""},
                        Case{"http://x", "http://x"}}) {
    SCOPED_TRACE(c.pref.value_or("absent"));
    engine::PlayerPrefs::DeleteAll();
    if (c.pref) engine::PlayerPrefs::SetString("R_URL", *c.pref);
    // Emptied, so that having a value after Create proves that the start-up wrote one.
    Global::reportUrl.reset();
    Create();
    // Reading an optional without a value is undefined, so the test stops here if the chain left
    // it unset.
    ASSERT_TRUE(Global::reportUrl.has_value());
    EXPECT_EQ(*Global::reportUrl, c.expected);
    // The senders start after the server list has been set up, since that step can supply the
    // report URL.
    EXPECT_LT(IndexOf(journal, "InitServerList"), IndexOf(journal, "report StartSenders"));
    engine::Object::DestroyImmediate(looper);
    looper.reset();
    journal.clear();
  }
}

TEST_F(GameStartTest, NotchOffsetsAndTheTestNotchSwitches) {
  auto profile = engine::DeviceProfile::Current();
  // The same model name is used twice: on Android it yields an offset of 10, on the iPhone
  // platform 84, so the platform takes part in the choice and not the model alone.
  profile.deviceModel = "iPhone10,3";
  engine::DeviceProfile::SetCurrent(profile);
  engine::Application::setPlatform(engine::RuntimePlatform::Android);
  Create();
  EXPECT_TRUE(Game::notchFixAtLandscape);
  EXPECT_EQ(Game::notchFixPixelOffset, 10);
  EXPECT_TRUE(Global::isNotchFixAtLandscape);
  engine::Object::DestroyImmediate(looper);
  // The notch values are static members and outlive the destroyed looper; without the reset the
  // next Create would start from them.
  Game::ResetForTests();

  engine::Application::setPlatform(engine::RuntimePlatform::IPhonePlayer);
  Create();
  EXPECT_EQ(Game::notchFixPixelOffset, 84);
  engine::Object::DestroyImmediate(looper);
  Game::ResetForTests();

  profile.deviceModel = "Pixel";
  profile.screenWidth = 1080;
  profile.screenHeight = 1920;
  engine::DeviceProfile::SetCurrent(profile);
  // Set to false by hand, so that the last check shows that the test switch leaves the global flag
  // alone.
  Global::isNotchFixAtLandscape = false;
  // This model has no notch offset of its own. The switch turns the fix and the left side on,
  // while the offset stays 0 and the right side off.
  Create([](Game& g) { g.testLeftNotch = true; });
  EXPECT_TRUE(Game::notchFixAtLandscape);
  EXPECT_TRUE(Game::notchTestLeft);
  EXPECT_FALSE(Game::notchTestRight);
  EXPECT_EQ(Game::notchFixPixelOffset, 0);
  EXPECT_FALSE(Global::isNotchFixAtLandscape);
}

TEST_F(GameStartTest, GameConfigCopiesNonEmptyRootsAndSetsTheContentRoot) {
  Global::cdnRoot = "keep";
  Create();
  engine::LogCapture log;
  // The empty cdnRoot must not overwrite "keep", while the two filled roots are copied.
  CompleteGameConfig(R"({"cdnRoot":"","cdnRootForReview":"http://review/","cdnRootLocalTest":"http://local/"})");
  EXPECT_EQ(Global::cdnRoot, "keep");
  EXPECT_EQ(Global::cdnRootForReview, "http://review/");
  EXPECT_EQ(Global::cdnRootLocalTest, "http://local/");
  EXPECT_EQ(FileUtils::WebPath, "http://local/and/");
  EXPECT_EQ(log.CountContaining("===SetCDN:http://local/"), 1u);
  EXPECT_EQ(Filter(journal, "RemoveResource GameConfig").size(), 1u);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Music", 0), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Sound", 0), 1);
}

TEST_F(GameStartTest, SetCdnFullPathOfAnEmptyRootAndAfterATestServerWasChosen) {
  Game::SetCdnFullPathStatic("");
  EXPECT_EQ(FileUtils::WebPath, "and/");
  Game::SetCdnFullPathStatic("http://cdn/");
  EXPECT_EQ(FileUtils::WebPath, "http://cdn/and/");
  Global::testCDNSetted = true;
  Game::SetCdnFullPathStatic("http://other/");
  EXPECT_EQ(FileUtils::WebPath, "http://cdn/and/");
}

TEST_F(GameStartTest, WithoutTheSdkTheDeveloperViewWaitsForBus1000) {
  Create();
  CompleteGameConfig();
  EXPECT_EQ(Filter(journal, "view Show LoginView").size(), 1u);
  EXPECT_TRUE(Filter(journal, "login LoginServerListServer").empty());
  // State 0 shows that the chain stops at the developer view; the login state 1 is entered when
  // InitLoad arrives, not before.
  EXPECT_EQ(managers->fsm->state, 0);
  Message::Instance().Send(MsgCMD::InitLoad, Args());
  EXPECT_EQ(managers->fsm->state, 1);
  EXPECT_EQ(Filter(journal, "view Hide LoginView").size(), 1u);
  EXPECT_EQ(Filter(journal, "login LoginServerListServer"), (std::vector<std::string>{"login LoginServerListServer 0"}));
  // 1000 is unregistered by InitLoad.
  Message::Instance().Send(MsgCMD::InitLoad, Args());
  // The second message finds no handler, so the login still counts one and not two.
  EXPECT_EQ(Filter(journal, "login LoginServerListServer").size(), 1u);
}

TEST_F(GameStartTest, AReleaseBuildWithoutTheSdkWaitsWithoutTheDeveloperView) {
  Create();
  // Set between the two calls because the choice whether to show the developer view is made while
  // the configuration is completed.
  Global::_isRelease = true;
  CompleteGameConfig();
  EXPECT_TRUE(Filter(journal, "view Show LoginView").empty());
  // InitLoad has no handler in this case, so the road to the login goes on through
  // InitLoadFromRestartGame, which leads to the same server list login.
  EXPECT_EQ(Message::Instance().SlotCount(MsgCMD::InitLoad), -1);
  Message::Instance().Send(MsgCMD::InitLoadFromRestartGame, Args());
  EXPECT_EQ(Filter(journal, "login LoginServerListServer"), (std::vector<std::string>{"login LoginServerListServer 0"}));
}

TEST_F(GameStartTest, UiRootChildrenWithoutCameraAreHiddenAndTheEffectRootIsKept) {
  auto uiRoot = engine::GameObject::Create("UI Root");
  auto cam = engine::GameObject::Create("Camera");
  cam->transform()->SetParent(uiRoot->transform(), false);
  cam->AddComponent<engine::Camera>();
  auto text = engine::GameObject::Create("TextEffectCamera");
  text->transform()->SetParent(uiRoot->transform(), false);
  text->AddComponent<engine::Camera>();
  // This child has no camera, and that is what gets it hidden; the two camera objects beside it
  // show the other side of the rule.
  auto leftover = engine::GameObject::Create("EditedView");
  leftover->transform()->SetParent(uiRoot->transform(), false);
  // Created at the top level and not under "UI Root", so the hiding step does not concern it. Its
  // transform is what the global keeps.
  auto effect = engine::GameObject::Create("GameEffect");
  engine::LogCapture log;
  Create();
  EXPECT_TRUE(cam->activeSelf());
  EXPECT_FALSE(leftover->activeSelf());
  EXPECT_EQ(log.CountContaining("隐藏编辑中的UI EditedView"), 1u);
  // The globals are locked before comparing: they refer to the scene objects without owning them.
  EXPECT_EQ(Global::textEffectCameraGO.lock(), text);
  EXPECT_EQ(Global::gameEffect.lock(), effect->transform());
}

// The view manager exists before the step that hides what was left active under "UI Root":
// its layer panels are its own and stay active, or no view could be seen or tapped.
TEST_F(GameStartTest, TheViewManagersLayerPanelsStayActive) {
  auto uiRoot = engine::GameObject::Create("UI Root");
  uiRoot->AddComponent<engine::UIRoot>();
  for (const char* name : {"Camera", "PerspectCamera"}) {
    auto cam = engine::GameObject::Create(name);
    cam->transform()->SetParent(uiRoot->transform(), false);
    cam->AddComponent<engine::Camera>();
  }
  auto leftover = engine::GameObject::Create("EditedView");
  leftover->transform()->SetParent(uiRoot->transform(), false);
  // Builds the view manager and its panels ahead of the start-up, so that the panels are already
  // children when the hiding step runs.
  UIManager::Instance();
  Services::SetView(view);  // the journal keeps recording the shows
  engine::LogCapture log;
  Create();
  EXPECT_FALSE(leftover->activeSelf());
  // One message in total: the leftover was hidden and none of the panels was.
  EXPECT_EQ(log.CountContaining("隐藏编辑中的UI"), 1u);
  const auto& panels = UIManager::InstanceIfExists()->LayerPanelDic();
  EXPECT_EQ(panels.size(), 13u);
  for (const auto& [layer, panel] : panels) {
    SCOPED_TRACE(static_cast<int>(layer));
    // The panel off the UI camera's range is inactive from its creation.
    EXPECT_EQ(panel->gameObject()->activeSelf(), layer != UILayer::OutMainUICamera);
  }
  // The manager outlives this test unless it is reset, and its panels belong to a scene that ends
  // here. The recording view is put back afterwards.
  UIManager::ResetForTests();
  Services::SetView(view);
}

TEST_F(GameStartTest, TheClientExceptionCallbackReachesTheExceptionReport) {
  Create();
  // Asserted because the next line calls it.
  ASSERT_TRUE(managers->exceptionCallBack);
  managers->exceptionCallBack("socket broke");
  EXPECT_EQ(Filter(journal, "report ExceptionReport"), (std::vector<std::string>{"report ExceptionReport socket broke"}));
}

}  // namespace
