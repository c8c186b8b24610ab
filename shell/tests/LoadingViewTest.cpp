// The loading view, its one-button dialog and its blur view, driven through their show data,
// the bus, the tick timer and taps on their template's widgets.
#include <cmath>
#include <limits>

#include "core/Global.h"
#include "core/LogViewer.h"
#include "core/MsgCMD.h"
#include "engine/runtime/Application.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "core/HashUtils.h"
#include "engine/runtime/Engine.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/Progress.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/GlobalConstants.h"
#include "shell/tests/LoadingViewTestSupport.h"
#include "shell/views/loading/LoadingOneButtonConfirmView.h"
#include "shell/views/loading/LoadingTextEffect.h"
#include "shell/views/loading/LoadingView.h"
#include "shell/views/loading/LoadingViews.h"
#include "ui/ViewRegistry.h"

namespace viewtest {
namespace {

// Builds a config table as text: the column names, a types row, then the data rows, each ended by
// CRLF. Data therefore starts on the third line.
std::string Table(const std::string& header, const std::vector<std::string>& rows) {
  std::string t = header + "\r\ntypes\r\n";
  for (const auto& r : rows) t += r + "\r\n";
  return t;
}

// One row per loading step, with ids and order counted from 1. Shares({10, 20}) gives
// "1|step1|0|10|1" and "2|step2|0|20|2", so step n finds its share at index n - 1.
std::string Shares(const std::vector<int>& values) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < values.size(); ++i)
    rows.push_back(std::to_string(i + 1) + "|step" + std::to_string(i + 1) + "|0|" + std::to_string(values[i]) + "|" +
                   std::to_string(i + 1));
  return Table("id|key|loading_type|loading_value|loading_order", rows);
}

// Rows "1|tip_1", "2|tip_2" and so on. The keys match the tip texts that the tests add with
// PreText.
std::string Tips(size_t n) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < n; ++i) rows.push_back(std::to_string(i + 1) + "|tip_" + std::to_string(i + 1));
  return Table("id|key", rows);
}

class LoadingViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // PreText stores by key, so the next statement replaces "status 1" with the two-placeholder
    // format used for the download sizes.
    for (int s = 0; s <= 5; ++s) PreText("loading_content_" + std::to_string(s), "status " + std::to_string(s));
    PreText("loading_content_1", "{0}MB/{1}MB");
    PreText("account_contact_support_button", "Help");
    for (int i = 1; i <= 3; ++i) PreText("tip_" + std::to_string(i), "Tip " + std::to_string(i));
    // The six shares add up to 100, so finishing the last step fills the bar exactly.
    UseTables({10, 20, 30, 20, 15, 5}, 3);
  }
  // Call this before Make: the view already holds its parsed share table in contentsConfig once it
  // is bound.
  void UseTables(const std::vector<int>& shares, size_t tips) {
    resources->builtin["Text/loading_content"] = Shares(shares);
    resources->builtin["Text/loading_tips"] = Tips(tips);
  }
  // The loading view on its template, whose background holds a 64 x 32 texture.
  std::shared_ptr<LoadingView> Make() {
    // Bind runs this callback before SetPrefab, so the background already has its texture when the
    // view's Start looks for it.
    return Bind<LoadingView>("LoadingView", [this](const std::shared_ptr<engine::GameObject>& go) {
      bgTexture = std::make_shared<engine::Texture2D>(64, 32);
      go->transform()->Find("Center/Bg")->gameObject()->GetComponent<engine::UITexture>()->setMainTexture(bgTexture);
    });
  }
  // The load queue at `percent` (one resource in flight).
  static void QueueAt(float percent) {
    // The queue exposes its progress map as const, so the test casts that away to write it.
    // Clearing first leaves a single entry, which makes the overall fraction equal to this one: 50
    // is stored as 0.5.
    auto& p = const_cast<Progress&>(LoadManager::Instance().GetProgressMap());
    p.Clear();
    p.Add("res", percent / 100.0f);
  }
  // One tick of the view's timer (a frame a little longer than its period).
  void Tick() { Step(LoadingView::kTickSeconds * 1.25); }
  static float Bar(const LoadingView& v) { return v.progress->value(); }
  static std::string Status(const LoadingView& v) { return v.progressLab->text(); }
  std::shared_ptr<engine::Texture2D> bgTexture;
};

TEST_F(LoadingViewTest, StartFindsItsWidgetsAndRegistersTheBackgroundTexture) {
  Global::designWidth = 1080;
  Global::designHeight = 1920;
  auto v = Make();
  // The background texture is registered under the name that Show later sends with LoadTexture.
  EXPECT_EQ(ResTools::GetTexture("loading3"), bgTexture);
  EXPECT_EQ(LoadingView::textEffectTexture.lock()->width(), 1080);
  EXPECT_EQ(LoadingView::textEffectTexture.lock()->height(), 1920);
  EXPECT_EQ(Text(*v, "TopLeft/customService/label"), "Help");
  EXPECT_FALSE(Child(*v, "Bottom/tips")->activeSelf());
  // Adaptive: the background's width is its height x 1280 / 2048, truncated.
  EXPECT_EQ(v->bg->width(), v->bg->height() * 1280 / 2048);
  // The template wires the bar's foreground by reference.
  EXPECT_EQ(v->progress->foregroundWidget.lock(),
            Child(*v, "Bottom/Progress/Foreground")->GetComponent<engine::UISprite>());
  ASSERT_TRUE(v->contentsConfig);
  EXPECT_EQ(v->contentsConfig->size(), 6u);
  // Index 2 is the row with id 3, so its share is 30 and its key "step3".
  EXPECT_EQ((*v->contentsConfig)[2]->loading_value, 30);
  EXPECT_EQ((*v->contentsConfig)[2]->key, "step3");
}

// With shares 10, 20, 30, 20, 15 and 5, step 6 at 100 percent gives 0.95 + 0.05 = 1, and step 2 at
// 100 percent gives 0.1 + 0.2 = 0.3.
TEST_F(LoadingViewTest, TheBarAddsTheSharesOfEarlierStepsToThePartOfTheCurrentOne) {
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  struct Case {
    int32_t step;
    float percent;
    float bar;
  } cases[] = {
      {3, 50, 0.45f},  // 0.1 + 0.2 + 0.5 x 0.3
      {1, 50, 0.05f},
      {1, 0, 0.05f},  // 0 is never written: the bar keeps its value
      {2, 100, 0.3f},
      {6, 100, 1.0f},
      {7, 30, 0.3f},  // past the table: the queue's fraction itself
      {0, 90, 0.3f},  // before loading: the bar is left alone
  };
  // The order of the cases matters, because one view runs them all: the cases that leave the bar
  // alone expect the value of the case before them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Global::loadStep = c.step;
    QueueAt(c.percent);
    Tick();
    EXPECT_NEAR(Bar(*v), c.bar, 1e-5);
  }
  // The last case set step 0, whose status is still written although the bar is not.
  EXPECT_EQ(Status(*v), "status 0");
  Global::loadStep = 9;
  Tick();
  EXPECT_EQ(Status(*v), "status 5");  // capped at 5
}

// Three rows serve steps 1 to 3. From step 4 on the current step has no share, so the bar stays at
// the 0.45 of step 3 while the status line moves on.
TEST_F(LoadingViewTest, AShareTableTooShortForTheStepLeavesTheBarAndUpdatesTheStatus) {
  UseTables({10, 20, 30}, 3);
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Global::loadStep = 3;
  QueueAt(50);
  Tick();
  EXPECT_NEAR(Bar(*v), 0.45f, 1e-5);
  for (int32_t step : {4, 5, 6}) {
    Global::loadStep = step;
    QueueAt(80);
    Tick();
    EXPECT_NEAR(Bar(*v), 0.45f, 1e-5) << step;
    // The status index stops at 5, so step 6 shows the text of step 5.
    EXPECT_EQ(Status(*v), "status " + std::to_string(std::min(step, 5)));
  }
  EXPECT_EQ(v->GetCurrentSum(), std::nullopt);  // at step 6, rows 4 and 5 are missing
}

TEST_F(LoadingViewTest, StepHundredFreezesTheBarAndStepTwoKeepsTheStatusWithoutDownloads) {
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Global::loadStep = 3;
  QueueAt(50);
  Tick();
  Global::loadStep = 100;
  // A full queue would move the bar if step 100 were treated like step 7, which takes the queue's
  // fraction directly.
  QueueAt(100);
  Tick();
  EXPECT_NEAR(Bar(*v), 0.45f, 1e-5);
  EXPECT_EQ(Status(*v), "status 3");
  Global::loadStep = 2;
  QueueAt(50);
  Tick();
  EXPECT_EQ(Status(*v), "status 3");  // nothing to download: the line stays
  // 0.2, less than the 0.45 shown before: the bar follows the step and may move backwards.
  EXPECT_NEAR(Bar(*v), 0.1f + 0.5f * 0.2f, 1e-5);
}

// With two rows the second is never drawn, so the outcome is fixed without controlling the random
// source. A single row is still shown, and an empty table leaves the label empty.
TEST_F(LoadingViewTest, EveryHundredthTickDrawsATipButNeverTheLastRow) {
  struct Case {
    size_t rows;
    std::string tip;
  } cases[] = {{0, ""}, {1, "Tip 1"}, {2, "Tip 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    // Each case needs its own tip table, so the configs are reset before UseTables supplies a new
    // one. The language reset also removes the texts from SetUp, which is why the tips are added
    // again.
    ConfigManager::ResetForTests();
    LanguageManager::ResetForTests();
    PreText("tip_1", "Tip 1");
    PreText("tip_2", "Tip 2");
    UseTables({10, 20, 30, 20, 15, 5}, c.rows);
    auto v = Make();
    views->Show("LoadingView", Args{Value(true)});  // its immediate tick is the first
    Global::loadStep = 1;
    for (int i = 0; i < 99; ++i) Tick();
    EXPECT_EQ(v->tipsLab->text(), "");
    Tick();  // the 100th tick
    EXPECT_EQ(v->tipsLab->text(), c.tip);
    EXPECT_NEAR(v->timer, 10.0f, 1e-3);
    // Ends this view's timer before the next case binds another view under the same name.
    views->Hide("LoadingView");
  }
  XRandom random(7);
  // For five rows the index stays within 0 to 3. The fixed seed makes the 200 draws repeatable.
  for (int i = 0; i < 200; ++i) EXPECT_LT(*LoadingView::TipIndex(5, random), 4u);
}

TEST_F(LoadingViewTest, TheFastSwitchFillsTheBarOverTheGivenTime) {
  auto v = Make();
  Global::loadStep = 0;
  views->Show("LoadingView", Args{Value(true), Value(0.5f)});
  EXPECT_TRUE(Child(*v, "Center/logo")->activeSelf());
  // Show itself moves the step from 0 to 4 when a fill time is given.
  EXPECT_EQ(Global::loadStep, 4);
  EXPECT_EQ(Status(*v), "status 0");  // the immediate tick ran before the mode began
  Step(0.25);
  EXPECT_EQ(Status(*v), "status 5");
  EXPECT_NEAR(Bar(*v), 0.5f, 1e-4);
  Step(0.2);
  EXPECT_LT(Bar(*v), 1.0f);
  Step(0.06);
  EXPECT_FLOAT_EQ(Bar(*v), 1.0f);
  // Step 100 in this mode jumps to a full bar at once.
  views->Hide("LoadingView");
  // With a fill time of 3 s a single tick would leave the bar far from full, so a full bar must
  // come from step 100. Without a fill time the same step freezes the bar instead.
  views->Show("LoadingView", Args{Value(true), Value(3.0f)});
  Global::loadStep = 100;
  Tick();
  EXPECT_FLOAT_EQ(Bar(*v), 1.0f);
}

// Empty arguments select "loading3", while false selects "loadingLevel" and hides the logo and the
// flag animation.
TEST_F(LoadingViewTest, ShowPicksTheBackgroundAndLogoAndRefusesABadShapeUnchanged) {
  Listen({MsgCMD::LoadTexture});
  auto v = Make();
  views->Show("LoadingView", Args::Empty());
  views->Show("LoadingView", Args{Value(false)});
  ASSERT_EQ(bus->got.size(), 2u);
  EXPECT_EQ(bus->got[0].data, (Args{Value("Loading"), Value("loading3")}));
  EXPECT_EQ(bus->got[1].data, (Args{Value("Loading"), Value("loadingLevel")}));
  EXPECT_FALSE(Child(*v, "Center/logo")->activeSelf());
  EXPECT_FALSE(Child(*v, "Center/FlagAnimation")->activeSelf());
  EXPECT_EQ(Text(*v, "Bottom/version"), "V" + engine::Application::version());
  views->Hide("LoadingView");

  // A value other than the 4 that the fast switch sets, so a partly executed Show would be
  // noticed.
  Global::loadStep = 2;
  // The second shape has a valid first element, so the view must check both before it starts its
  // timer or changes the step. The third shows that the integer 1 is not accepted as a bool.
  for (const Args& bad : {Args{Value("yes")}, Args{Value(true), Value("slow")}, Args{Value(1), Value(0.5f)}}) {
    // Calls the view directly instead of going through the view service, after Hide has put timeId
    // back to -1.
    EXPECT_EQ(coretest::ErrorType([&] { v->Show(bad); }), "InvalidCastException");
    EXPECT_EQ(v->timeId, -1);
    EXPECT_EQ(Global::loadStep, 2);
    EXPECT_FALSE(v->showFastSwitch);
  }
}

TEST_F(LoadingViewTest, BusCommand1098HidesAndRestoresTheObjectAndChecksItsArgument) {
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Global::loadStep = 3;
  QueueAt(50);
  Tick();
  Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args{Value(false)});
  EXPECT_FALSE(v->mGameObject.lock()->activeSelf());
  Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args{Value(true)});
  EXPECT_TRUE(v->mGameObject.lock()->activeSelf());
  // Switching the object off and on again leaves the bar's value alone.
  EXPECT_NEAR(Bar(*v), 0.45f, 1e-5);
  // A wrong type and a missing argument raise different errors, and neither changes whether the
  // object is active.
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args{Value(1)}); }),
            "InvalidCastException");
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args::Empty()); }),
            "ArgumentException");
  EXPECT_TRUE(v->mGameObject.lock()->activeSelf());
}

TEST_F(LoadingViewTest, HideStopsTheTicksEmptiesTheBarAndResumesLoading) {
  auto effects = std::make_shared<coretest::FakeEffects>();
  Services::SetEffects(effects);
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Global::loadStep = 3;
  QueueAt(50);
  Tick();
  // Loading is paused here so that the resume done by Hide can be observed.
  LoadManager::Instance().PauseLoad();
  fsm->state = 3;
  views->Hide("LoadingView");
  EXPECT_EQ(effects->music, (std::vector<std::string>{"bgm_kingdom"}));
  EXPECT_EQ(v->timeId, -1);
  EXPECT_FLOAT_EQ(Bar(*v), 0.0f);
  // The start time goes back to a value far beyond the clock, so no fast switch counts as begun.
  EXPECT_EQ(v->animStartTime, static_cast<double>(std::numeric_limits<float>::max()));
  EXPECT_FALSE(LoadManager::Instance().IsPause());
  // The step is still 3 and the queue still at 50 percent, so a timer left running would write
  // 0.45 again.
  Tick();
  EXPECT_FLOAT_EQ(Bar(*v), 0.0f);
  // No longer listening on 1098.
  v->mGameObject.lock()->SetActive(true);
  // The object was switched on by hand just before, so a listener left on the bus would visibly
  // switch it off.
  Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args{Value(false)});
  EXPECT_TRUE(v->mGameObject.lock()->activeSelf());
}

TEST_F(LoadingViewTest, FifteenTapsOnTheLogoOpenTheLogViewerAndHidingResetsTheCount) {
  auto looperGo = engine::GameObject::Create("GameLooper");
  // The log viewer is added to this object as a component on the fifteenth tap.
  Global::gameLooper = looperGo;
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  auto logo = Child(*v, "Center/Logo");
  for (int i = 0; i < 14; ++i) Tap(logo);
  EXPECT_EQ(v->clickNum, 14);
  EXPECT_FALSE(looperGo->GetComponent<LogViewer>());
  Tap(logo);
  ASSERT_TRUE(looperGo->GetComponent<LogViewer>());
  EXPECT_TRUE(looperGo->GetComponent<LogViewer>()->shown());
  // Opening the viewer restarts the count, so another fifteen taps are needed to reach it again.
  EXPECT_EQ(v->clickNum, 0);
  // One tap makes the count non-zero, so the check after Hide proves a reset.
  Tap(logo);
  views->Hide("LoadingView");
  EXPECT_EQ(v->clickNum, 0);
}

TEST_F(LoadingViewTest, TheHelpButtonAsksTheSdkForItsFaqAndRepairOpensTheRepairDialog) {
  Global::isUseHalcyk = true;
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Tap(Child(*v, "TopLeft/customService"));
  // The request must appear exactly once in the log, with an empty parameter string.
  EXPECT_EQ(Logged("SendCmd:sdkcmd_call_custom_func info:{\"funcName\":\"openFAQView\",\"funcParams\":\"\"}"), 1u);
  Tap(Child(*v, "TopRight/repair"));
  EXPECT_EQ(views->Count("Show RepairView"), 1u);
  EXPECT_TRUE(Child(*v, "TopRight/repair")->GetComponent<engine::UIButtonScale>());
}

// Step 2 while the bundle update downloads: the status line counts MiB against the total.
class LoadingDownloadTest : public LoadingViewTest {
 protected:
  // The base fixture is set up first because it creates the fake root object, which then receives
  // a live component as host. The update address points at the local test server, and the manifest
  // reload is replaced by a function that does nothing.
  void SetUp() override {
    LoadingViewTest::SetUp();
    engine::AttachWebToEngine();
    DownloadManager::ResetForTests();
    GlobalConstants::ResetForTests();
    game = engine::GameObject::Create("Game");
    rootObject->host = game->AddComponent<engine::MonoBehaviour>();
    GlobalConstants::AssetTestUrl = server.Url("/");
    // The client version is the first folder of the download paths, hence the "/1/android/" under
    // which the test serves its files.
    GlobalConstants::ClientVersion = "1";
    ResourcesUpdateManager::SetReloadManifestForTests([] {});
  }
  // The gate is closed before the server stops, so a response still held back by it does not keep
  // the server waiting. The base fixture goes last, undoing its setup in reverse order.
  void TearDown() override {
    gate->Close();
    server.Stop();
    ResourcesUpdateManager::SetReloadManifestForTests(nullptr);
    DownloadManager::ResetForTests();
    GlobalConstants::ResetForTests();
    LoadingViewTest::TearDown();
  }
  // One file list element carrying the MD5 and byte size computed from the very body the server
  // will send, so the list and the download agree.
  static std::string Entry(const std::string& name, const std::string& body) {
    return "<file file=\"" + name + "\" md5=\"" + HashUtils::MD5(std::span<const uint8_t>(
                                                     reinterpret_cast<const uint8_t*>(body.data()), body.size())) +
           "\" size=\"" + std::to_string(body.size()) + "\"/>";
  }
  // A frame of the shell's update work: the web driver, routines, the download queue.
  void UpdateFrame() {
    clock().Advance(0.02);
    engine::WebDriver::Instance().Wait(5);
    engine::Engine::Instance().Step();
    DownloadManager::Instance().OnUpdate();
  }
  bool RunUntil(const std::function<bool()>& pred) {
    // The condition is tested before each frame, so none runs if it already holds. After 4000
    // frames, 80 s on the manual clock, the wait gives up and returns the last result instead of
    // hanging.
    for (int i = 0; i < 4000 && !pred(); ++i) UpdateFrame();
    return pred();
  }
  engine::testing::TestHttpServer server;
  std::shared_ptr<engine::testing::Gate> gate = std::make_shared<engine::testing::Gate>();
  std::shared_ptr<engine::GameObject> game;
};

TEST_F(LoadingDownloadTest, StepTwoShowsTheDownloadedAndTotalMiBWhileTheUpdateDownloads) {
  // 1 MiB and 0.5 MiB, which makes the total 1.50. The second body is served in pieces of 131072
  // bytes, so it takes four of them.
  const std::string a(1048576, 'a'), b(524288, 'b');
  const std::string dir = "/1/android/assetbundles/";
  server.ServeBody(dir + "assets/filelist_inner.xml",
                   "<FileList><files>" + Entry("assets/a.ab", a) + Entry("assets/b.ab", b) + "</files></FileList>",
                   "text/xml");
  server.ServeBody(dir + "assetbundles", "manifest");
  server.ServeBody(dir + "assets/a.ab", a);
  server.ServeGated(dir + "assets/b.ab", b, 131072, gate);
  auto v = Make();
  views->Show("LoadingView", Args{Value(true)});
  Global::loadStep = 2;
  Tick();
  EXPECT_EQ(Status(*v), "status 0");  // nothing to download yet: the line stays
  int done = 0;
  ResourcesUpdateManager::Instance().StartUpdate([&done] { ++done; });
  gate->Open(1);  // the first eighth of b
  // The current download size covers the file in flight, so 131072 means that the first file is
  // complete and one piece of the second has arrived. The status line adds the two: 1.125 MiB,
  // shown as 1.13.
  ASSERT_TRUE(RunUntil([] { return DownloadManager::Instance().GetCurrentDownloadSize() == 131072; }));
  Tick();
  EXPECT_EQ(Status(*v), "1.13MB/1.50MB");  // 1 MiB + 1/8 MiB of 1.5 MiB
  // Lets the remaining three pieces through, so the update can finish and call back once.
  gate->Open(3);
  ASSERT_TRUE(RunUntil([&done] { return done == 1; }));
  Tick();
  EXPECT_EQ(Status(*v), "1.50MB/1.50MB");
}

// ---- LoadingOneButtonConfirmView ------------------------------------------------------------

TEST_F(LoadingViewTest, TheDialogClosesOnItsButtonUnlessThisShowAskedToKeepIt) {
  auto v = Bind<LoadingOneButtonConfirmView>("LoadingOneButtonConfirmView");
  int runs = 0;
  Value action(Callback([&runs](const Args&) {
    ++runs;
    return Value();
  }));
  // The elements are title, message, button text, action and an optional flag that keeps the
  // dialog open after a tap.
  views->Show(v->viewName, Args{Value("Login failed"), Value("Code 5"), Value("Retry"), action, Value(true)});
  EXPECT_EQ(Text(*v, "BG/LB_Title"), "Login failed");
  EXPECT_EQ(Text(*v, "content/LB_Text"), "Code 5");
  EXPECT_EQ(Text(*v, "content/BT_YES/LB_YES"), "Retry");
  auto button = Child(*v, "content/BT_YES");
  Tap(button);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(v->IsShow());
  // A later show without the fifth element: the button closes the dialog.
  views->Show(v->viewName, Args{Value("t"), Value("m"), Value("b"), action});
  // The flag from the earlier show must not linger: this time the action runs and the dialog then
  // closes.
  Tap(button);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(v->IsShow());
  EXPECT_EQ(views->Count("Hide LoadingOneButtonConfirmView"), 1u);
  // No action: the button does nothing.
  views->Show(v->viewName, Args{Value("t"), Value("m"), Value("b"), Value()});
  Tap(button);
  // Without an action a tap does not even close the dialog, so it remains until something else
  // hides it.
  EXPECT_TRUE(v->IsShow());
  EXPECT_EQ(runs, 2);
}

// Too few elements give ArgumentException, an element of the wrong type InvalidCastException. The
// optional fifth is checked too when present.
TEST_F(LoadingViewTest, TheDialogRefusesABadShapeAndKeepsWhatItShowed) {
  auto v = Bind<LoadingOneButtonConfirmView>("LoadingOneButtonConfirmView");
  views->Show(v->viewName, Args{Value("t"), Value("m"), Value("b"), Value()});
  struct Case {
    Args data;
    std::string error;
  } cases[] = {
      {Args{Value("t"), Value("m"), Value("b")}, "ArgumentException"},
      {Args::Empty(), "ArgumentException"},
      {Args{Value(1), Value("m"), Value("b"), Value()}, "InvalidCastException"},
      {Args{Value("x"), Value("m"), Value("b"), Value("not a callback")}, "InvalidCastException"},
      {Args{Value("x"), Value("m"), Value("b"), Value(), Value(1)}, "InvalidCastException"},
  };
  for (const auto& c : cases) EXPECT_EQ(coretest::ErrorType([&] { v->Show(c.data); }), c.error);
  // Some refused shapes carry a valid title "x" before the faulty element. The title is still "t",
  // so the view checks all elements before it writes a label.
  EXPECT_EQ(Text(*v, "BG/LB_Title"), "t");
}

// ---- LoadingTextEffect ----------------------------------------------------------------------

TEST_F(LoadingViewTest, TheBlurViewRunsTwoBlurIterationsAtHalfResolutionIntoTheLoadingView) {
  RegisterLoadingViews();
  Global::designWidth = 1080;
  Global::designHeight = 1920;
  auto cameraGo = engine::GameObject::Create("TextEffectCamera");
  auto effectCamera = cameraGo->AddComponent<engine::Camera>();
  // Starts switched off, so that the activation seen below comes from Show.
  cameraGo->SetActive(false);
  Global::textEffectCameraGO = cameraGo;
  // The loading view comes first because its Start sets the static textEffectTexture, the widget
  // that receives the blurred picture.
  auto loading = Make();
  auto v = Bind<LoadingTextEffect>("LoadingTextEffect");
  views->Show(v->viewName, Args::Empty());
  EXPECT_TRUE(cameraGo->activeSelf());
  ASSERT_TRUE(v->source && v->destination);
  EXPECT_EQ(effectCamera->targetTexture(), v->source);
  EXPECT_EQ(v->source->width(), 1080);
  EXPECT_EQ(v->source->height(), 1920);
  EXPECT_EQ(v->source->format(), engine::RenderTextureFormat::ARGB32);
  EXPECT_EQ(v->source->depth(), 0);
  EXPECT_TRUE(engine::Graphics::blits().empty());  // no immediate blur
  ASSERT_TRUE(LoadingTextEffect::blurMaterial());
  EXPECT_EQ(LoadingTextEffect::blurMaterial()->shader()->name(), "Hidden/FastBlur");

  // The blur hangs on a timer: Show just prepares the targets, and the blits appear once this
  // delay has passed.
  Step(LoadingTextEffect::kBlurSeconds);
  const auto& blits = engine::Graphics::blits();
  ASSERT_EQ(blits.size(), 6u);
  std::vector<int> passes;
  for (const auto& b : blits) passes.push_back(b.pass);
  // One pass that shrinks the picture, two iterations of passes 1 and 2, then a final blit to the
  // destination: 1 + 2 x 2 + 1 = 6.
  EXPECT_EQ(passes, (std::vector<int>{0, 1, 2, 1, 2, -1}));
  EXPECT_EQ(blits[0].source.lock(), v->source);
  // Half of 1080 x 1920. The blur works on this smaller target, while the source keeps the full
  // size.
  EXPECT_EQ(blits[0].dest.lock()->width(), 540);
  EXPECT_EQ(blits[0].dest.lock()->height(), 960);
  EXPECT_EQ(blits[0].dest.lock()->depth(), 16);
  EXPECT_EQ(blits[1].dest.lock()->depth(), 0);
  EXPECT_EQ(blits[5].dest.lock(), v->destination);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(blits[i].material.lock(), LoadingTextEffect::blurMaterial());
  // The blits share one material, so reading it now yields the values written last.
  const engine::Vector4 p = LoadingTextEffect::blurMaterial()->GetVector("_Parameter");
  EXPECT_FLOAT_EQ(p.x, 1.625f);
  EXPECT_FLOAT_EQ(p.y, -1.625f);
  // The intermediate targets went back to the pool during the blur. The remaining two stay in use
  // because the camera draws into one and the loading view shows the other.
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 2);  // only source and destination
  EXPECT_EQ(loading->textEffectTexture.lock()->mainTexture(), v->destination);

  // A second show takes fresh targets and keeps no earlier one.
  views->Show(v->viewName, Args::Empty());
  // Still two, so the second show released the first pair before or while taking its own.
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 2);
  EXPECT_EQ(effectCamera->targetTexture(), v->source);
  views->Hide(v->viewName);
  EXPECT_FALSE(cameraGo->activeSelf());
  EXPECT_EQ(effectCamera->targetTexture(), nullptr);
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 0);
  // Hide came before the second show's delay had passed. The count staying at six shows that its
  // pending blur was cancelled and did not run on released targets.
  Step(LoadingTextEffect::kBlurSeconds);
  EXPECT_EQ(engine::Graphics::blits().size(), 6u);
}

TEST_F(LoadingViewTest, TheViewsRegisterTheirFactoriesUnderTheirDeclaredLayers) {
  // Empties the registry first, so the entries found below come from the registration call that
  // follows.
  ViewRegistry::Instance().ResetForTests();
  RegisterLoadingViews();
  struct Case {
    const char* name;
    UILayer layer;
  } cases[] = {{"LoadingView", UILayer::Default},
               {"LoadingOneButtonConfirmView", UILayer::NetMask},
               {"LoadingTextEffect", UILayer::OutMainUICamera}};
  for (const auto& c : cases) {
    const auto* e = ViewRegistry::Instance().Find(c.name);
    ASSERT_TRUE(e && e->factory) << c.name;
    EXPECT_EQ(e->attribute.Layer, c.layer);
    // The layer is checked in both places, because the registry entry and the view built by the
    // factory each carry one and they must agree.
    auto view = e->factory();
    EXPECT_EQ(view->viewName, c.name);
    EXPECT_EQ(view->layer, c.layer);
  }
  // The blur view needs this shader, and it has to be findable once the views are registered.
  EXPECT_TRUE(engine::Shader::Find("Hidden/FastBlur"));
  ViewRegistry::Instance().ResetForTests();
}

}  // namespace
}  // namespace viewtest
