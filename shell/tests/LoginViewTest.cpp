/*
 * Drives the developer login view and checks what it leaves behind: preferences, global switches,
 * the chosen server entry and the InitLoad message that starts loading. A test stores its
 * preferences first, because the view fills its fields from them when it opens, then types into
 * the fields and taps a button. A login tap copies the fields into the static managers and sends
 * InitLoad. The view has a developer face and a simple face, and the buttons of the hidden one
 * cannot be tapped. Most of the state is static and outlives the view, so setup and teardown both
 * reset it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UIRoot.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "net/ConnectServerManager.h"
#include "platform/ExtendManager.h"
#include "platform/HalcykInterface.h"
#include "platform/SecureStore.h"
#include "resources/LoadManager.h"
#include "resources/ResourceConfig.h"
#include "shell/login/ServerMgr.h"
#include "shell/tests/DevViewsTestSupport.h"
#include "shell/views/devlogin/LoginView.h"

namespace {

using engine::GameObject;
using engine::PlayerPrefs;

// Position matters: Alpha is entry 0 and Beta entry 1 for the select button. The login URL also
// becomes the name of the list item, and the simple face looks for the key MasterTest.
const char* kServers = R"({"serverList":[
  {"server":"a","port":1,"key":"Test","name":"Alpha","loginUrl":"http://alpha/auth"},
  {"server":"b","port":2,"key":"MasterTest","name":"Beta","loginUrl":"http://beta/auth"}
]})";
// A content server is recognised by its URL, both when a saved choice is restored and when its
// list item is tapped.
const char* kCdns = R"({"cdnUrl":[{"name":"Local","url":"http://127.0.0.1:8000/"},{"name":"Remote","url":"http://cdn.test/"}]})";

class InitLoadRecorder : public IMessage {
 public:
  int count = 0;
  // The comparison adds 1 for InitLoad and 0 for any other message, so the count is the number of
  // loads started.
  void RecvMsg(int32_t cmd, const Args&) override { count += cmd == MsgCMD::InitLoad; }
};

class LoginViewTest : public devviews::DevViewsTest {
 protected:
  void SetUp() override {
    DevViewsTest::SetUp();
    ServerMgr::ResetForTests();
    ConnectServerManager::ResetForTests();
    HalcykInterface::ResetForTests();
    // Starts as true so that the false expected after a developer login proves the login wrote it.
    LoadManager::useDown2 = true;
    resources = std::make_shared<coretest::FakeResources>();
    resources->builtin["server"] = kServers;
    resources->clientVersion = "100";
    Services::SetResources(resources);
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    // Runs after the fake resources are installed, because the two server entries come from their
    // "server" text.
    ServerMgr::Init();
    // Has to come before RegisterItemTemplate, which loads the LoginItem template mounted here.
    MountBuiltins({}, {{"Text/downloadUrl", kCdns}}, {"LoginItem"});
    RegisterItemTemplate();
    initLoad = std::make_shared<InitLoadRecorder>();
    Message::Instance().Add(MsgCMD::InitLoad, initLoad);
    Global::cdnRoot = "http://cdn.root/";
  }
  void TearDown() override {
    // The view goes first, while the managers and services it used still exist.
    view.reset();
    ExtendManager::ResetForTests();
    ServerMgr::ResetForTests();
    ConnectServerManager::ResetForTests();
    HalcykInterface::ResetForTests();
    LoadManager::useDown2 = true;
    DevViewsTest::TearDown();
  }
  // The pool takes "LoginItem" from the resource registry, as the UI bundle of the package
  // leaves it there once loaded.
  void RegisterItemTemplate() {
    auto tpl = engine::Resources::Load<engine::Template>("Resource/UI/Prefabs/LoginItem");
    ASSERT_TRUE(tpl);
    auto rc = ResourceManager::Instance().AddNew("LoginItem", "GameUI");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["LoginItem"] = Value(std::static_pointer_cast<engine::Object>(tpl));
    rc->setData(map);
    // The fixture keeps its own reference, so the template lasts as long as the test.
    itemTemplate = tpl;
  }
  // A new start of the view (created, started and shown).
  LoginView& Open(const Args& data = Args::Empty()) {
    // Replaces the view of an earlier call, so a reference returned before is no longer valid
    // after a second Open.
    view = Bind<LoginView>("LoginView");
    EXPECT_TRUE(view);
    view->Showing(data);
    return *view;
  }
  // Opened with the developer face shown (a device starts on the simple face).
  LoginView& OpenDev(const Args& data = Args::Empty()) {
    auto& v = Open(data);
    // Goes through the real switch button, since taps on the buttons under Center have no effect
    // while that face is hidden.
    Tap("Top/Switch");
    EXPECT_TRUE(v.isMain);
    return v;
  }
  // The view holds its object weakly; lock gives null once the object is destroyed.
  std::shared_ptr<GameObject> Go() const { return view->mGameObject.lock(); }
  void Tap(const std::string& path) { Click(Child(Go(), path)); }
  std::string Text(const std::string& path) const { return LabelText(Go(), path); }
  std::shared_ptr<engine::UIToggle> Toggle(const std::string& path) const {
    return Child(Go(), path)->GetComponent<engine::UIToggle>();
  }
  std::vector<std::string> ItemNames(const std::string& grid) const {
    std::vector<std::string> out;
    auto tf = Child(Go(), grid)->transform();
    for (int i = 0; i < tf->childCount(); ++i) {
      auto c = tf->GetChild(i);
      out.push_back(c->gameObject()->name() + "=" + c->Find("Label")->gameObject()->GetComponent<engine::UILabel>()->text());
    }
    return out;
  }
  std::shared_ptr<GameObject> Item(const std::string& grid, size_t i) const {
    auto tf = Child(Go(), grid)->transform();
    // An index past the end is reported as a failure and yields null, so the child list is not
    // read out of range.
    EXPECT_LT(static_cast<int>(i), tf->childCount());
    return static_cast<int>(i) < tf->childCount() ? tf->GetChild(static_cast<int>(i))->gameObject() : nullptr;
  }
  std::vector<std::string> CdnCalls() const {
    std::vector<std::string> out;
    for (const auto& j : root->journal)
      if (j.rfind("SetCdnFullPath", 0) == 0) out.push_back(j);
    return out;
  }

  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<coretest::FakeRoot> root;
  std::shared_ptr<InitLoadRecorder> initLoad;
  std::shared_ptr<engine::Template> itemTemplate;
  std::unique_ptr<LoginView> view;
};

// Opens the view with almost no saved data and checks the defaults it chooses, then flips between
// the two faces.
TEST_F(LoginViewTest, AFirstStartSetsUpTheClientMarkFaceAndSwitches) {
  PlayerPrefs::SetInt("openTriggerSystem", 0);  // would tick the toggle, but is set to 1 first
  PlayerPrefs::SetInt("downTest", 1);
  auto& v = Open();
  EXPECT_EQ(PlayerPrefs::GetInt("ClientHadSet", -1), 1);
  EXPECT_EQ(Text("Center/ClientSetBtn/Label"), "step:0,count:1");
  EXPECT_FALSE(Child(Go(), "Center/ClientSetBtn")->activeSelf());
  v.OnClickClientBtn();  // the button is hidden: no tap reaches it
  EXPECT_EQ(Text("Center/ClientSetBtn/Label"), "step:0,count:99");
  // The mark was 1 after opening; the click sets it back to 0 and the counter to 99.
  EXPECT_EQ(PlayerPrefs::GetInt("ClientHadSet", -1), 0);

  EXPECT_FALSE(v.toggle->value());
  EXPECT_TRUE(v.downloadToggle->value());
  EXPECT_TRUE(v.castleToggle->value());  // default 1
  EXPECT_FALSE(v.backEndTg->value());
  EXPECT_FALSE(Child(Go(), "Center/backend")->activeSelf());
  EXPECT_EQ(v.verInput->value(), std::to_string(Global::packageVersion()));
  const int h = v.bgTex->height();
  // The background keeps a 1280 to 2048 shape: a height of 1920 gives a width of 1200. The product
  // is formed in 64 bits and the division cuts the fraction, so the expected value has to be
  // computed the same way.
  EXPECT_EQ(v.bgTex->width(), static_cast<int>(static_cast<int64_t>(h) * 1280 / 2048));

  // A device shows the simple face; the top switch flips between the two.
  EXPECT_FALSE(v.isMain);
  EXPECT_TRUE(Child(Go(), "MTest")->activeSelf());
  EXPECT_FALSE(Child(Go(), "Center")->activeSelf());
  EXPECT_EQ(Text("Top/Switch/Label"), "切换到开发模式");
  Tap("Top/Switch");
  EXPECT_TRUE(Child(Go(), "Center")->activeSelf());
  EXPECT_FALSE(Child(Go(), "MTest")->activeSelf());
  EXPECT_EQ(Text("Top/Switch/Label"), "切换到精简模式");
}

// The saved number runs 0, 1, 2 and back to 0, with one label for each.
TEST_F(LoginViewTest, TheDayButtonCyclesThroughItsThreeLabels) {
  OpenDev();
  EXPECT_EQ(Text("Center/DayBtn/Label"), "天气自动");
  std::vector<std::string> seen;
  // The fourth tap repeats the first result and so proves that the cycle closes.
  for (int i = 0; i < 4; ++i) {
    Tap("Center/DayBtn");
    seen.push_back(Text("Center/DayBtn/Label") + "/" + std::to_string(PlayerPrefs::GetInt("isDayOrNight")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"天气黑夜/1", "天气白天/2", "天气自动/0", "天气黑夜/1"}));
  // A value out of the cycle shows nothing new and goes back to 0.
  PlayerPrefs::SetInt("isDayOrNight", 7);
  Tap("Center/DayBtn");
  EXPECT_EQ(PlayerPrefs::GetInt("isDayOrNight"), 0);
}

TEST_F(LoginViewTest, ServerAndContentListsAreBuiltFromTheirSources) {
  // Saved before opening, so the view has to find the matching content server and show its name,
  // Remote, instead of the first entry.
  PlayerPrefs::SetString("downloadServer", "http://cdn.test/");
  auto& v = OpenDev();
  EXPECT_EQ(ItemNames("Center/ScrollView/Grid"),
            (std::vector<std::string>{"http://alpha/auth=Alpha", "http://beta/auth=Beta"}));
  EXPECT_EQ(ItemNames("Center/LoadScroll/Grid"),
            (std::vector<std::string>{"http://127.0.0.1:8000/=Local", "http://cdn.test/=Remote"}));
  EXPECT_EQ(v.downloadUrlName->text(), "热更URL:Remote");
  EXPECT_EQ(v.downInput->value(), "http://cdn.test/");

  // Select presses walk the two entries: 1, 0, 1.
  std::vector<std::string> chosen;
  // The view opens at index 0, so the first press moves to 1, the second wraps to 0 and the third
  // reaches 1 again.
  for (int i = 0; i < 3; ++i) {
    Tap("Center/SelectBtn");
    // Index, label, URL field and the current server entry are joined in one string because a
    // press must move all four together.
    chosen.push_back(std::to_string(v.selectIndex) + " " + v.serverNameLabel->text() + " " + v.authInput->value() +
                     " " + ServerMgr::curServerNode()->key);
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"1 Beta http://beta/auth MasterTest", "0 Alpha http://alpha/auth Test",
                                              "1 Beta http://beta/auth MasterTest"}));
  // Tapping list items: a server entry, then a content server.
  Click(Item("Center/ScrollView/Grid", 0));
  EXPECT_EQ(v.serverNameLabel->text(), "Alpha");
  EXPECT_EQ(v.authInput->value(), "http://alpha/auth");
  EXPECT_EQ(ServerMgr::curServerNode()->key, "Test");
  Click(Item("Center/LoadScroll/Grid", 0));
  EXPECT_EQ(v.currentcurDownloadUrl, "http://127.0.0.1:8000/");
  EXPECT_EQ(v.downloadUrlName->text(), "热更URL:Local");
  EXPECT_EQ(v.downInput->value(), "http://127.0.0.1:8000/");
  // An item matching no entry changes nothing.
  auto stray = GameObject::Create("http://nowhere/auth");
  v.OnClickServer(stray);
  EXPECT_EQ(v.serverNameLabel->text(), "Alpha");
}

// Restores a returning user: the stored account fills the fields of both faces, and the stored
// login URL selects the server entry.
TEST_F(LoginViewTest, AShowPicksTheSavedAccountAndLoginUrl) {
  ConnectServerManager::Instance().SetAccount("tester");
  ConnectServerManager::Instance().SetAuthUrl("http://beta/auth");
  PlayerPrefs::SetString("cdn_md5", "0123456789abcdef");
  auto& v = Open(Args{Value(true)});
  EXPECT_EQ(v.accInput->value(), "tester");
  EXPECT_EQ(v.nAccInput->value(), "tester");
  EXPECT_EQ(v.md5Input->value(), "0123456789abcdef");
  EXPECT_EQ(v.serverNameLabel->text(), "Beta");
  EXPECT_EQ(v.authInput->value(), "http://beta/auth");
  EXPECT_EQ(ServerMgr::curServerNode()->key, "MasterTest");
  EXPECT_TRUE(v.isReStart);
  // Beta is entry 1, but finding it by its URL does not move the index that the select button
  // steps through.
  EXPECT_EQ(v.selectIndex, 0);
  // The restart flag must be a bool.
  EXPECT_EQ(coretest::ErrorType([&] { v.Show(Args{Value("yes")}); }), "InvalidCastException");
}

// One long run over the developer login. The view stays open after each tap, so later logins reuse
// the fields and change only the one under test.
TEST_F(LoginViewTest, TheDeveloperLoginAppliesTheSwitchesAndStartsLoading) {
  auto& v = OpenDev();
  v.accInput->setValue("dev01");
  v.UnityHalcykInput->setValue("sig-1");
  v.authInput->setValue("http://alpha/auth");
  v.verInput->setValue("321");
  v.downloadToggle->setValue(true);
  v.downInput->setValue("http://127.0.0.1:8000/");
  Toggle("Center/info5/payToggle")->setValue(true);
  Toggle("Center/unLoad")->setValue(false);
  v.lanToggle->setValue(true);
  // A typed checksum is kept only when longer than ten characters: ten are dropped, eleven are
  // saved. The last row shows that an empty field also erases the value saved by the row before.
  struct Md5Case {
    std::string typed, saved;
  } md5s[] = {{"0123456789", ""}, {"0123456789a", "0123456789a"}, {"", ""}};
  for (const auto& m : md5s) {
    // Cleared for each login, so the list of content-root calls checked after the loop comes from
    // the last one alone.
    root->journal.clear();
    initLoad->count = 0;
    v.md5Input->setValue(m.typed);
    Tap("Center/SdkLoginBtn");
    // The default "?" tells a stored empty string from a missing key, so the value must have been
    // written even when it is empty.
    EXPECT_EQ(PlayerPrefs::GetString("cdn_md5", "?"), m.saved) << m.typed;
    EXPECT_EQ(Global::GetValue("cdn_md5", "?"), m.saved) << m.typed;
    EXPECT_EQ(initLoad->count, 1);
  }
  EXPECT_EQ(Global::SignEncode, "sig-1");
  // A typed account means a login without the account SDK, with the account itself serving as
  // platform id.
  EXPECT_FALSE(Global::isUseHalcyk);
  EXPECT_EQ(ConnectServerManager::Instance().Account(), "dev01");
  EXPECT_EQ(ConnectServerManager::Instance().AuthUrl(), "http://alpha/auth");
  EXPECT_EQ(HalcykInterface::platformId, "dev01");
  EXPECT_FALSE(HalcykInterface::isUseSDK);
  EXPECT_TRUE(Global::debugPay);
  EXPECT_FALSE(LoadManager::useDown2);
  EXPECT_TRUE(LanguageManager::DebugKey);
  EXPECT_TRUE(Global::isCheckVersionUpdate);
  // The build's content root first, then the typed test server, which then stays.
  EXPECT_EQ(CdnCalls(), (std::vector<std::string>{"SetCdnFullPath http://cdn.root/", "SetCdnFullPath http://127.0.0.1:8000/"}));
  EXPECT_TRUE(Global::testCDNSetted);
  EXPECT_EQ(PlayerPrefs::GetString("downloadServer"), "http://127.0.0.1:8000/");
  EXPECT_EQ(PlayerPrefs::GetString("packageVersion"), "321");
  EXPECT_EQ(PlayerPrefs::GetInt("downTest"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("backEndMode"), 0);
  // The trigger toggle was never ticked: 0 is saved.
  EXPECT_EQ(PlayerPrefs::GetInt("openTriggerSystem"), 0);
  // Only the toggle changes before this login, so the saved value moving from 0 to 1 is its doing.
  v.toggle->setValue(true);
  Tap("Center/SdkLoginBtn");
  EXPECT_EQ(PlayerPrefs::GetInt("openTriggerSystem"), 0 + 1);

  // The hot-update test on without a URL switches the version check off.
  v.downInput->setValue("");
  root->journal.clear();
  Tap("Center/SdkLoginBtn");
  EXPECT_FALSE(Global::isCheckVersionUpdate);
  EXPECT_FALSE(Global::testCDNSetted);
  // Without a typed URL only the build's own content root is set, and no test server is marked as
  // chosen.
  EXPECT_EQ(CdnCalls(), std::vector<std::string>{"SetCdnFullPath http://cdn.root/"});
  // Off: no test server, no version check.
  v.downloadToggle->setValue(false);
  Tap("Center/SdkLoginBtn");
  EXPECT_FALSE(Global::isCheckVersionUpdate);
  EXPECT_EQ(PlayerPrefs::GetInt("downTest"), 0);

  // An empty account hands the login to the account SDK.
  v.accInput->setValue("");
  Tap("Center/SdkLoginBtn");
  EXPECT_TRUE(Global::isUseHalcyk);
  // The signature field was filled earlier, but a login without an account does not pass it on.
  EXPECT_EQ(Global::SignEncode, "");
}

TEST_F(LoginViewTest, AnUnknownLoginUrlSwitchesToTheDefaultEntryWithDerivedEndpoints) {
  auto& v = OpenDev();
  v.accInput->setValue("dev");
  // Matches neither entry of the server list, so the create address has to be derived: the last
  // part of the path, auth, is exchanged for create and the rest is kept.
  v.authInput->setValue("http://typed.host/x/auth");
  Tap("Center/SdkLoginBtn");
  EXPECT_EQ(ServerMgr::curServerNode()->loginUrl, "http://typed.host/x/auth");
  EXPECT_EQ(ServerMgr::curServerNode()->createUrl, "http://typed.host/x/create");
}

// Covers the move from the old storage, a fresh login and a restart: the signature must survive
// all three without appearing in the preferences file.
TEST_F(LoginViewTest, TheSignatureIsKeptOutOfThePlainPreferences) {
  // An older client left the signature in the plain preferences.
  PlayerPrefs::SetString("SignEnCode", "legacy-sig");
  ASSERT_TRUE(PlayerPrefs::Save());
  auto& v = Open();
  EXPECT_EQ(v.UnityHalcykInput->value(), "legacy-sig");
  // Opening is enough to move the old value: the field is filled and the plain key is gone before
  // any login.
  EXPECT_FALSE(PlayerPrefs::HasKey("SignEnCode"));

  Tap("Top/Switch");
  v.accInput->setValue("dev");
  v.UnityHalcykInput->setValue("fresh-sig");
  Tap("Center/SdkLoginBtn");
  // Writes the preferences out, so the file read below holds what the login left and the search is
  // not made on an older state.
  ASSERT_TRUE(PlayerPrefs::Save());
  EXPECT_FALSE(PlayerPrefs::HasKey("SignEnCode"));
  std::stringstream prefsFile;
  prefsFile << std::ifstream(PlayerPrefs::filePath()).rdbuf();
  // Both the key and the value are searched for, since the value could also have been saved under
  // another name.
  EXPECT_EQ(prefsFile.str().find("SignEnCode"), std::string::npos);
  EXPECT_EQ(prefsFile.str().find("fresh-sig"), std::string::npos);

  // The next run of the client pre-fills the field again.
  const std::string folder = (dir / "persist").string();
  // Drops what both stores hold in memory and reopens the same folder, as a restart does. The
  // field can then be filled only from what was written to disk.
  SecureStore::ResetForTests();
  PlayerPrefs::ResetForTests();
  PlayerPrefs::Open(folder);
  view.reset();
  auto& again = Open();
  EXPECT_EQ(again.UnityHalcykInput->value(), "fresh-sig");
}

// The simple face needs just an account and fixes the rest itself.
TEST_F(LoginViewTest, TheSimpleFaceLogsInOnTheMasterTestEntry) {
  auto& v = Open();
  v.nAccInput->setValue("qa7");
  Tap("MTest/LoginBtn");
  EXPECT_EQ(initLoad->count, 1);
  EXPECT_TRUE(Global::debugPay);
  EXPECT_FALSE(Global::ChineseVersion);
  EXPECT_FALSE(Global::isCheckVersionUpdate);
  EXPECT_TRUE(Global::testCDNSetted);
  EXPECT_FALSE(Global::isUseHalcyk);
  EXPECT_EQ(HalcykInterface::platformId, "qa7");
  EXPECT_EQ(ConnectServerManager::Instance().Account(), "qa7");
  // Nothing was selected and MasterTest is the second entry, so it was found by its key and not by
  // its position.
  EXPECT_EQ(ServerMgr::curServerNode()->key, "MasterTest");
  // The test server counts as set although no content root was passed to the root object.
  EXPECT_TRUE(CdnCalls().empty());
}

TEST_F(LoginViewTest, StoreClearDataAndCinematicButtons) {
  Open();
  // Without the platform object the store cannot open: a clear error, no URL.
  ExtendManager::ResetForTests();
  // The handler is called directly so that its exception can be caught and named here.
  EXPECT_EQ(coretest::ErrorType([&] { view->OnStoreClick(); }), "NullReferenceException");
  EXPECT_TRUE(engine::Application::openedURLs().empty());
  // The platform object is put back, and the same button now opens the store page. This comes
  // before the switch because the Store button belongs to the simple face.
  GameObject::Create("GameLooper")->AddComponent<ExtendManager>();
  Tap("MTest/Store");
  ASSERT_FALSE(engine::Application::openedURLs().empty());
  EXPECT_EQ(engine::Application::openedURLs().back(), "market://details?id=com.example.game");

  Tap("Top/Switch");
  Tap("Center/EnterCGBtn");
  // The default of -1 shows that a 0 was really written and the key is not merely missing.
  EXPECT_EQ(PlayerPrefs::GetInt("enterCG", -1), 0);

  // One value in each store, so the button has to clear the secure store as well as the plain
  // preferences.
  ASSERT_TRUE(SecureStore::SetString("SignEnCode", "x"));
  PlayerPrefs::SetString("Language", "German");
  Tap("Center/ClearDataBtn");
  EXPECT_FALSE(PlayerPrefs::HasKey("Language"));
  EXPECT_FALSE(PlayerPrefs::HasKey("enterCG"));
  EXPECT_FALSE(SecureStore::HasKey("SignEnCode"));
}

// Real touches: a UI root with its orthographic UI camera over a 1080 x 1920 screen (one UI
// pixel per screen pixel, y upwards from the bottom), the view's instance under it.
TEST_F(LoginViewTest, ScreenTapsReachTheButtonsThroughTheUICamera) {
  engine::Input::ResetForTests();
  // At 1080 wide, equal to the root's manual width, the scale is one to one, so the offsets tapped
  // below are plain screen pixels.
  engine::Screen::SetResolution(1080, 1920, true);
  auto rootGo = GameObject::Create("UI Root");
  rootGo->setLayer(5);
  auto uiRoot = rootGo->AddComponent<engine::UIRoot>();
  uiRoot->scalingStyle = engine::UIRoot::Scaling::ConstrainedOnMobiles;
  uiRoot->manualWidth = 1080;
  uiRoot->fitWidth = true;
  uiRoot->fitHeight = false;
  uiRoot->UpdateScale();
  auto camGo = GameObject::Create("Camera");
  camGo->setLayer(5);
  camGo->transform()->SetParent(rootGo->transform(), false);
  auto camera = camGo->AddComponent<engine::Camera>();
  camera->setOrthographic(true);
  // A half height of 1 makes the 1920 pixels span -1 to 1. The planes at -10 and 10 keep widgets
  // that lie in the camera's own plane visible.
  camera->setOrthographicSize(1);
  camera->setNearClipPlane(-10);
  camera->setFarClipPlane(10);
  // Bit 5 alone: the camera sees only layer 5, the layer the root was given.
  camera->setCullingMask(1 << 5);
  camGo->AddComponent<engine::UICamera>();

  auto& v = Open();
  Go()->transform()->SetParent(rootGo->transform(), false);
  auto tap = [&](float x, float y) {
    // Offsets count from the screen centre at 540, 960, so (0, 500) touches (540, 1460). A frame
    // runs between press and release so that each is handled on its own before they form a click.
    engine::Input::Inject(engine::InputEvent::TouchDown(540 + x, 960 + y));
    Frame();
    engine::Input::Inject(engine::InputEvent::TouchUp());
    Frame();
  };
  tap(0, 500);  // Top/Switch
  // Stops the test if the face did not change, since the positions that follow belong to the
  // developer face.
  ASSERT_TRUE(v.isMain);
  tap(-180, -320);  // Center/DayBtn
  EXPECT_EQ(PlayerPrefs::GetInt("isDayOrNight"), 1);
  v.accInput->setValue("toucher");
  tap(180, -420);  // Center/SdkLoginBtn
  EXPECT_EQ(initLoad->count, 1);
  EXPECT_EQ(ConnectServerManager::Instance().Account(), "toucher");
  tap(180, -220);  // Center/UnityHalcyk: selects the field, no login
  EXPECT_TRUE(v.UnityHalcykInput->isSelected());
  // The field lies 200 pixels above the login button in the same column; the unchanged count
  // proves that the touch did not reach the button.
  EXPECT_EQ(initLoad->count, 1);
  // Input and screen are static, so the injected touches and the resolution are cleared for the
  // tests that follow.
  engine::Input::ResetForTests();
  engine::Screen::ResetForTests();
}

TEST_F(LoginViewTest, TheViewIsRegisteredUnderItsName) {
  // One call registers all four login views; each must sit on the default layer, not be full
  // screen, and have a factory whose view carries the registered name.
  RegisterDevLoginViews();
  for (const char* name : {"LoginView", "SelectLoginView", "SSOLoginView", "PlayerIdLoginView"}) {
    const auto* e = ViewRegistry::Instance().Find(name);
    ASSERT_TRUE(e && e->factory) << name;
    EXPECT_EQ(e->attribute.Layer, UILayer::Default) << name;
    EXPECT_FALSE(e->attribute.IsFull) << name;
    EXPECT_EQ(e->factory()->viewName, name);
  }
}

}  // namespace
