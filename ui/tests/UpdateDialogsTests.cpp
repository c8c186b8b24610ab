/*
 * Drives three dialogs (OTAView, RepairView and SystemTipsView) against small object trees built
 * in code and checks their label texts, button states, messages and effects on the update.
 * Template builds a tree from child paths, Make attaches it to a view without starting it, and
 * each test then calls Start, Show or LanguageText itself, since the order of those calls is part
 * of what is tested. Clicks and messages go in through Click and Message::Send. Results are read
 * from the labels and from records shared through the fixture, such as journal, views->calls,
 * platform->events and loaded. The onShow, onHide and onDestroy hooks tie a view's own methods to
 * requests made by name.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigRows.h"
#include "core/Global.h"
#include "core/MsgCMD.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "resources/tests/UpdateTestSupport.h"
#include "ui/OTAView.h"
#include "ui/RepairView.h"
#include "ui/SystemTipsView.h"

namespace {

using engine::GameObject;
using updatetest::UpdateTest;

// A view template: the root with the children at these paths; paths ending in a label name
// ("LB", "LB_YES", "Label", "LB_Title", "LB_Text", "MsgLab") carry a label.
std::shared_ptr<GameObject> Template(const std::string& name, const std::vector<std::string>& paths) {
  auto root = GameObject::Create(name);
  for (const auto& path : paths) {
    auto parent = root->transform();
    size_t start = 0;
    // Takes one path segment per pass and leaves through the break once no slash remains, so a
    // path without a slash still gets its single pass.
    while (start <= path.size()) {
      const size_t slash = path.find('/', start);
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // An existing child is reused, so paths with a common start share their parents:
      // "content/BT_YES/LB_YES" and "content/BT_NO" give one "content" with two children.
      auto child = parent->Find(part);
      if (!child) {
        auto go = GameObject::Create(part);
        go->transform()->SetParent(parent, false);
        // The test looks at the segment's own name, wherever it stands in the path. "Title" in
        // "Center/Title/Label" gets no label component, while its child "Label" does.
        if (part.rfind("LB", 0) == 0 || part == "Label" || part == "MsgLab") go->AddComponent<engine::UILabel>();
        child = go->transform();
      }
      parent = child;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return root;
}

// A view holding `root` as its instance, not yet started (the tests run Start themselves).
template <class V>
std::shared_ptr<V> Make(const std::shared_ptr<GameObject>& root) {
  auto v = std::make_shared<V>();
  // The view's handle to its object is read back through lock() in the tests, so it does not own
  // the object.
  v->mGameObject = root;
  v->mTransform = root->transform();
  return v;
}

// The path must exist and its object must carry a UILabel, because every step is dereferenced
// unchecked. A misspelt path crashes the test instead of failing an expectation.
std::string Text(const std::shared_ptr<GameObject>& root, const std::string& path) {
  return root->transform()->Find(path)->gameObject()->GetComponent<engine::UILabel>()->text();
}

// Delivers OnClick directly to the object, so a test needs neither a camera nor pointer input to
// press a button.
void Click(const std::shared_ptr<GameObject>& button) { engine::UICamera::Notify(button, "OnClick"); }

class DialogTest : public UpdateTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, because the lines after it change global state and add listeners
    // on top of what it prepares.
    UpdateTest::SetUp();
    Global::isFirstRun = false;
    Listen({MsgCMD::RepairAndRestart, MsgCMD::UpdateLoadTips});
  }
  // Fills only the English column of the row. A key that is not set here shows up in a label as
  // the key itself, which one OTAView test relies on.
  static void PreText(const std::string& key, const std::string& english) {
    auto row = std::make_shared<PreLanguageConfig>();
    row->Keys = key;
    row->English = english;
    LanguageManager::Instance().preLangDic[key] = row;
  }
  // Writes into the English table and replaces an earlier text under the same key, so a test can
  // swap a format halfway through.
  static void SysText(const std::string& key, const std::string& text) {
    LanguageManager::Instance().systemLangDic["English"][key] = text;
  }
  void PendingUpdate(int32_t bytes) {
    // The list grows by one entry per call while totalSize is overwritten, so the two agree only
    // when the list was empty before the call.
    cvm().updateList.push_back(ResourceConfig::CreateRC(Line("big", "GameRes/UI/View/", bytes, "h")));
    cvm().totalSize = bytes;
  }
};

// ---- OTAView --------------------------------------------------------------------------------

std::shared_ptr<GameObject> OtaTemplate() {
  return Template("OTAView", {"BG/LB_Title", "content/LB_Text", "content/BT_YES/LB_YES", "content/BT_NO"});
}

TEST_F(DialogTest, OtaViewStatesTheSizeInMiBWithTwoDecimals) {
  PreText("resource_download_requirements_box_title", "Download");
  PreText("resource_download_requirements_box_button", "OK");
  PreText("resource_download_requirements_box_contents", "Needs {0} MB");
  // The text is bytes / 1048576 with two decimals: 31457280 gives 30.00, and 1048577 is rounded to
  // 1.00. The row with 3000000000 exceeds the 32-bit range, so it also shows that the size is kept
  // in 64 bits; it gives 2861.02.
  struct Case {
    int64_t bytes;
    std::string text;
  } cases[] = {{31457280, "30.00"}, {52428800, "50.00"}, {0, "0.00"}, {3000000000LL, "2861.02"}, {1048577, "1.00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(OTAView::SizeText(c.bytes), c.text);
    auto root = OtaTemplate();
    // Keeps the view alive for the whole pass, since the reference taken on the next line does not
    // own it.
    auto made = Make<OTAView>(root);
    OTAView& view = *made;
    cvm().totalSize = c.bytes;
    view.Start();
    view.LanguageText();
    EXPECT_EQ(Text(root, "content/LB_Text"), "Needs " + c.text + " MB");
    EXPECT_EQ(Text(root, "BG/LB_Title"), "Download");
    EXPECT_EQ(Text(root, "content/BT_YES/LB_YES"), "OK");
  }
  EXPECT_EQ(OTAView::kLayer, UILayer::Pupop);
}

TEST_F(DialogTest, TheCheckOpensOtaViewAndItsDownloadButtonStartsTheUpdate) {
  engine::PlayerPrefs::SetInt("First_Login", 1);
  PendingUpdate(40 * 1048576);
  std::shared_ptr<OTAView> view;
  // Builds the view at the moment StartUpdate asks for it by name, so a non-null view afterwards
  // proves that the check opened the dialog.
  views->onShow["OTAView"] = [&] {
    view = Make<OTAView>(OtaTemplate());
    view->Start();
    view->LanguageText();
  };
  // Destroying by name has to reach Dispose, otherwise the button would keep its handlers and the
  // second click would start another load.
  views->onDestroy["OTAView"] = [&] { view->Dispose(); };
  cvm().StartUpdate(false);
  ASSERT_TRUE(view);
  // No text is set for this key, so the label shows the key, which has no {0} to take the size.
  EXPECT_EQ(Text(view->mGameObject.lock(), "content/LB_Text"), "resource_download_requirements_box_contents");
  // Opening the dialog alone must not load anything; the load waits for the click.
  EXPECT_TRUE(loaded.empty());

  // Keeps the button itself, because the click disposes the view and the second click must go to
  // the same object.
  auto button = view->go_btn;
  Click(button);
  // The order matters here: the message goes out and the load starts before the dialog is
  // destroyed.
  EXPECT_EQ(journal, (std::vector<std::string>{"Show OTAView", "bus 1009", "Load update", "Destroy OTAView"}));
  EXPECT_EQ(platform->events.back(), "custom_loss update_confirm_close 1");
  EXPECT_EQ(Global::loadStep, 1);
  EXPECT_FALSE(engine::Application::quitting());
  // Disposed: its handlers are gone.
  Click(button);
  EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(DialogTest, OtaViewCancelQuitsAndKeepsTheFirstLoginMark) {
  engine::PlayerPrefs::SetInt("First_Login", 1);
  auto view = Make<OTAView>(OtaTemplate());
  view->Start();
  // The cancel path destroys the dialog, requests the quit and starts no load, even though
  // First_Login was set beforehand.
  Click(view->go_close);
  EXPECT_EQ(views->calls, (std::vector<std::string>{"Destroy OTAView"}));
  EXPECT_TRUE(engine::Application::quitting());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("First_Login"), 1);
  EXPECT_TRUE(loaded.empty());
}

// ---- RepairView -------------------------------------------------------------------------------

std::shared_ptr<GameObject> RepairTemplate() {
  return Template("RepairView", {"BG/LB_Title", "content/LB_Text", "content/BT_YES/LB", "content/BT_NO/LB"});
}

TEST_F(DialogTest, RepairViewConfirmsThenAsksForTheRepairRestartAfterItIsDestroyed) {
  PreText("XXXX_REPAIR", "Repair");
  PreText("XXXX_REPAIR_CONTENT", "Repair the game?");
  PreText("XXXX_OK", "OK");
  PreText("XXXX_CANCEL", "Cancel");
  auto view = Make<RepairView>(RepairTemplate());
  view->Start();
  view->LanguageText();
  EXPECT_EQ(Text(view->mGameObject.lock(), "BG/LB_Title"), "Repair");
  EXPECT_EQ(Text(view->mGameObject.lock(), "content/LB_Text"), "Repair the game?");
  EXPECT_EQ(Text(view->mGameObject.lock(), "content/BT_YES/LB"), "OK");
  EXPECT_EQ(Text(view->mGameObject.lock(), "content/BT_NO/LB"), "Cancel");

  int finished = 0;
  cvm().callBack = [&] { ++finished; };
  // Connects the request to destroy the view by name with its Dispose, as the view manager's part
  // of the click.
  views->onDestroy["RepairView"] = [&] { view->Dispose(); };
  Click(view->go_btn);
  // The dialog is gone before the message is sent, so a listener that restarts the game does not
  // find it still open.
  EXPECT_EQ(journal, (std::vector<std::string>{"Destroy RepairView", "bus 1024"}));
  EXPECT_TRUE(bus->datas.back().isNull());
  EXPECT_EQ(platform->events, (std::vector<std::string>{"custom_loss repair_confirm 1", "custom_loss end_loadingdownload 1"}));
  EXPECT_EQ(finished, 1);  // StartUpdate(true) with the empty OTA list finishes
}

TEST_F(DialogTest, RepairViewCancelOnlyDestroysIt) {
  auto view = Make<RepairView>(RepairTemplate());
  view->Start();
  Click(view->go_close);
  // The exact journal shows that cancelling sends no message on the bus, in contrast to the
  // confirm button.
  EXPECT_EQ(journal, (std::vector<std::string>{"Destroy RepairView"}));
  EXPECT_EQ(platform->events, (std::vector<std::string>{"custom_loss repair_cancel 1"}));
}

// ---- SystemTipsView ----------------------------------------------------------------------------

const std::vector<std::string> kButtons = {"Setting", "StartUpdate", "Sure",   "UpdateApp",
                                           "NextUpdate", "Confirm", "SkipFB", "ReConnectCDN"};

std::shared_ptr<GameObject> TipsTemplate() {
  std::vector<std::string> paths{"Center/MsgLab", "Center/Title/Label"};
  for (const auto& b : kButtons) paths.push_back("Center/" + b + "/Label");
  return Template("SystemTipsView", paths);
}

// Adds a SystemTipsView with known system texts to the dialog fixture. The view is created but
// neither started nor shown, because several tests depend on which of the two has happened.
class TipsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    view = Make<SystemTipsView>(TipsTemplate());
    // A hide requested by name must reach the view's own Hide, which ends its message
    // subscriptions.
    views->onHide["SystemTipsView"] = [this] { view->Hide(); };
    for (const char* key : {"NotEnough", "VersionMsg", "Disconnect", "SuggestUpdateMsg", "ServerMaintain"})
      SysText(key, std::string("text ") + key);
    SysText("LoadMsg", "Download {0} MB?");
    SysText("ServerError", "Error: {0}");
  }
  // Reads the button's own flag, so an inactive parent would not change the answer.
  bool Active(const std::string& button) const {
    return view->mGameObject.lock()->transform()->Find("Center/" + button)->gameObject()->activeSelf();
  }
  // Puts the buttons into a known state, so that one left alone by a command can be told from one
  // the command switched.
  void SetAll(bool active) {
    for (const auto& b : kButtons) view->mGameObject.lock()->transform()->Find("Center/" + b)->gameObject()->SetActive(active);
  }
  std::string Msg() const { return Text(view->mGameObject.lock(), "Center/MsgLab"); }
  std::shared_ptr<SystemTipsView> view;
};

// A button in neither list must keep its state. UpdateNotEnough names seven of the eight, so
// ReConnectCDN stays on after SetAll(true) and off after SetAll(false); SuggestUpdate names none
// and changes only the text.
TEST_F(TipsTest, EachCommandSwitchesItsButtonsAndLeavesTheOthers) {
  struct Case {
    int32_t cmd;
    Args data;
    std::vector<std::string> on, off;
    std::string text;
  } cases[] = {
      {MsgCMD::UpdateNotEnough, Args(), {"Setting", "StartUpdate"},
       {"SkipFB", "UpdateApp", "NextUpdate", "Confirm", "Sure"}, "text NotEnough"},
      {MsgCMD::UpdateApp, Args(), {"SkipFB", "UpdateApp"},
       {"NextUpdate", "Confirm", "Setting", "StartUpdate", "Sure", "ReConnectCDN"}, "text VersionMsg"},
      {MsgCMD::CannotConnectCDNServer, Args(), {"Setting", "ReConnectCDN"},
       {"StartUpdate", "SkipFB", "UpdateApp", "NextUpdate", "Confirm"}, "text Disconnect"},
      {MsgCMD::SuggestUpdate, Args(), {}, {}, "text SuggestUpdateMsg"},
      {MsgCMD::ServerError, Args{Value("E42")}, {"SkipFB", "Confirm"},
       {"Setting", "StartUpdate", "Sure", "UpdateApp", "NextUpdate", "ReConnectCDN"}, "Error: E42"},
  };
  view->Start();
  view->Show(Args());
  for (const auto& c : cases) {
    // Both starting states are needed: from a single one, a button switched to that same state
    // would look untouched.
    for (bool initial : {true, false}) {
      SCOPED_TRACE(std::to_string(c.cmd) + (initial ? " from on" : " from off"));
      SetAll(initial);
      Message::Instance().Send(c.cmd, c.data);
      for (const auto& b : kButtons) {
        const bool on = std::find(c.on.begin(), c.on.end(), b) != c.on.end();
        const bool off = std::find(c.off.begin(), c.off.end(), b) != c.off.end();
        EXPECT_EQ(Active(b), on ? true : off ? false : initial) << b;
      }
      EXPECT_EQ(Msg(), c.text);
    }
  }
}

TEST_F(TipsTest, DownloadTipsAfterTheStartStartTheDownloadAndBeforeItShowTheSize) {
  // Before the start: the size, at least 0.01 MiB; Sure alone among the download buttons.
  view->Show(Args());
  SetAll(true);
  // A total of zero is shown as 0.01 here, whereas OTAView shows 0.00 for the same size.
  cvm().totalSize = 0;
  Message::Instance().Send(MsgCMD::UpdateLoadTips, Args());
  EXPECT_EQ(Msg(), "Download 0.01 MB?");
  // ReConnectCDN is expected on only because SetAll(true) left it on; this command does not touch
  // it.
  for (const auto& b : kButtons)
    EXPECT_EQ(Active(b), b == "Sure" || b == "ReConnectCDN") << b;
  EXPECT_TRUE(view->isConfirmDownload);
  EXPECT_TRUE(views->calls.empty());

  cvm().totalSize = 31457280;
  view->isConfirmDownload = false;
  Message::Instance().Send(MsgCMD::UpdateLoadTips, Args());
  EXPECT_EQ(Msg(), "Download 30.00 MB?");

  // After the start: hide and download at once, forced, without showing the size.
  view->Start();
  engine::PlayerPrefs::SetInt("First_Login", 1);
  // Also sets totalSize to 50 MiB, so the unchanged "30.00" below proves that the message did not
  // write the size again.
  PendingUpdate(50 * 1048576);
  Message::Instance().Send(MsgCMD::UpdateLoadTips, Args());
  EXPECT_EQ(Msg(), "Download 30.00 MB?");
  EXPECT_EQ(views->calls, (std::vector<std::string>{"Hide SystemTipsView"}));
  ASSERT_EQ(loaded.size(), 1u);
  // Hidden: later commands no longer reach it.
  Message::Instance().Send(MsgCMD::SuggestUpdate, Args());
  EXPECT_EQ(Msg(), "Download 30.00 MB?");
}

TEST_F(TipsTest, TheMaintenanceAnnouncementNeedsMoreThanTwoLinesAndTheCurrentLanguage) {
  LanguageManager::Instance().language = "French";
  // The first case has French text but only two non-blank lines, so the standard text is used; the
  // empty piece after the last line break does not count. The second has three non-blank lines,
  // and each "</br>" in the French text becomes "\r\n". The third has three lines but none for
  // French. The last serves no file.
  struct Case {
    std::optional<std::string> file;
    std::string text;
  } cases[] = {
      {"English|Closed\r\nFrench|Ferme</br>bientot\r\n", "text ServerMaintain"},
      {"English|Closed\r\n\r\n\nFrench|Ferme</br>bientot</br>!\nGerman|Zu\n", "Ferme\r\nbientot\r\n!"},
      {"English|a\nGerman|b\nRussian|c\n", "text ServerMaintain"},
      {std::nullopt, "text ServerMaintain"},
  };
  view->Start();
  view->Show(Args());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Serve("MaintainAnnouncement.txt", c.file);
    // The count is taken before sending, so the wait below looks for this pass's request and not
    // one from an earlier case.
    const size_t before = Requests("MaintainAnnouncement.txt");
    SetAll(true);
    Message::Instance().Send(MsgCMD::ServerMaintain, Args());
    // The buttons switch and the old text is cleared at once, while the new text arrives later
    // with the answer to the request.
    EXPECT_EQ(Msg(), "");
    for (const auto& b : kButtons) EXPECT_EQ(Active(b), b == "SkipFB" || b == "Confirm") << b;
    ASSERT_TRUE(Until([&] { return Requests("MaintainAnnouncement.txt") == before + 1 && !Msg().empty(); }));
    EXPECT_EQ(Msg(), c.text);
  }
  EXPECT_EQ(SystemTipsView::Announcement("a\nb\nFrench\n", "French"), "");  // no "|": an empty text
}

TEST_F(TipsTest, ServerErrorChecksItsDataAndFormat) {
  view->Start();
  view->Show(Args());
  SetAll(true);
  // Both a default Args and Args::Empty() are refused, since neither holds the value that fills
  // {0}.
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::ServerError, Args()); }), "ArgumentException");
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::ServerError, Args::Empty()); }),
            "ArgumentException");
  EXPECT_TRUE(Active("Setting"));  // unchanged
  // With one value only {0} can be filled, so {1} is a format error. The button check after it
  // shows that formatting happens before any button is switched.
  SysText("ServerError", "Error {1}");
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::ServerError, Args{Value("x")}); }),
            "FormatException");
  EXPECT_TRUE(Active("Setting"));
  // Only brace placeholders are replaced: "%s" stays as plain text, and the number 7 is turned
  // into "7".
  SysText("ServerError", "Error %s {0}");
  Message::Instance().Send(MsgCMD::ServerError, Args{Value(7)});
  EXPECT_EQ(Msg(), "Error %s 7");
}

TEST_F(TipsTest, CommandsArriveOnlyBetweenShowAndHide) {
  view->Start();
  // Start alone does not subscribe, so this message leaves the label empty.
  Message::Instance().Send(MsgCMD::SuggestUpdate, Args());
  EXPECT_EQ(Msg(), "");
  view->Show(Args());
  // At least one is asked for, not exactly one, because the fixture itself listens to
  // UpdateLoadTips.
  for (int32_t cmd : SystemTipsView::kCommands) EXPECT_GE(Message::Instance().SlotCount(cmd), 1) << cmd;
  Message::Instance().Send(MsgCMD::SuggestUpdate, Args());
  EXPECT_EQ(Msg(), "text SuggestUpdateMsg");
  view->Hide();
  Message::Instance().Send(MsgCMD::UpdateNotEnough, Args());
  EXPECT_EQ(Msg(), "text SuggestUpdateMsg");
}

TEST_F(TipsTest, TheButtonsHideStartOpenAndQuit) {
  GlobalConstants::GameStoreUrl = "https://store.example/app";  // as the client settings replace it
  engine::PlayerPrefs::SetInt("First_Login", 1);
  struct Case {
    std::string button;
    std::vector<std::string> viewCalls;
    std::vector<std::string> urls;
    bool quits;
    size_t loads;
  } cases[] = {
      {"Sure", {"Hide SystemTipsView"}, {}, false, 1},
      {"StartUpdate", {"Hide SystemTipsView"}, {}, false, 1},
      {"Setting", {}, {}, false, 0},
      {"UpdateApp", {"Hide SystemTipsView"}, {"https://store.example/app"}, true, 0},
      {"NextUpdate", {"Hide SystemTipsView"}, {}, false, 0},
      {"Confirm", {}, {}, true, 0},
      {"SkipFB", {}, {SystemTipsView::SocialPageUrl}, true, 0},
      {"ReConnectCDN", {"Hide SystemTipsView"}, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Fresh quit and URL records, the same folders.
    engine::Application::ResetForTests();
    engine::ApplicationConfig cfg;
    cfg.packageFolder = package.string();
    cfg.persistentFolder = persistent.string();
    engine::Application::Configure(cfg);
    // Without this, PendingUpdate would add to the list left by the previous case.
    CheckVersionManager::ResetForTests();
    views->calls.clear();
    loaded.clear();
    view = Make<SystemTipsView>(TipsTemplate());
    PendingUpdate(50 * 1048576);
    int rolled = 0;
    cvm().callBack = [&] { ++rolled; };
    view->Start();
    view->Show(Args());
    Click(view->mGameObject.lock()->transform()->Find("Center/" + c.button)->gameObject());
    EXPECT_EQ(views->calls, c.viewCalls);
    EXPECT_EQ(engine::Application::openedURLs(), c.urls);
    EXPECT_EQ(engine::Application::quitting(), c.quits);
    EXPECT_EQ(loaded.size(), c.loads);
    EXPECT_EQ(rolled, c.button == "ReConnectCDN" ? 1 : 0);  // not a release build: the check finishes
    // Some buttons do not hide the view. Hiding it here ends its subscriptions, so it does not
    // react to messages in the next pass.
    view->Hide();
  }
}

TEST_F(TipsTest, TheLabelsComeFromTheSystemTexts) {
  // Maps a child to the key of its text, and the two often differ: UpdateApp shares the
  // StartUpdate text, and ReConnectCDN reads "Reconnect".
  const std::map<std::string, std::string> keys{
      {"Setting", "Setting"},       {"StartUpdate", "StartUpdate"}, {"Sure", "Sure"},
      {"UpdateApp", "StartUpdate"}, {"NextUpdate", "NextUpdateBtn"}, {"Confirm", "Confirm"},
      {"Title", "SysTitle"},        {"SkipFB", "SkipFB"},          {"ReConnectCDN", "Reconnect"}};
  for (const auto& [child, key] : keys) SysText(key, "T:" + key);
  // The labels are filled without Start or Show having run.
  view->LanguageText();
  for (const auto& [child, key] : keys) EXPECT_EQ(Text(view->mGameObject.lock(), "Center/" + child + "/Label"), "T:" + key);
  EXPECT_EQ(SystemTipsView::kLayer, UILayer::Tip);
}

TEST_F(TipsTest, AnUnreachableContentServerTurnsTheShownDialogIntoTheReconnectTip) {
  // Outside a release build the version check finishes without the server, so the failure path
  // needs this flag.
  Global::_isRelease = true;
  Serve("Version.txt", std::nullopt);
  views->onShow["SystemTipsView"] = [this] {
    view->Start();
    view->Show(Args());
  };
  int ran = 0;
  // The continuation must wait while the server gives no answer; it runs after the reconnect click
  // and exactly once.
  cvm().CheckVersionRoll([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return !Msg().empty(); }));
  EXPECT_EQ(Msg(), "text Disconnect");
  EXPECT_TRUE(Active("ReConnectCDN"));
  EXPECT_FALSE(Active("StartUpdate"));
  // Reconnecting asks again; with an answer the pending continuation runs.
  cvm().versionDic = nlohmann::ordered_json::object();
  Serve("Version.txt", R"({"versionRollbackMarker": 0})");
  Click(view->reConnectCDNObj);
  ASSERT_TRUE(Until([&] { return ran == 1; }));
  EXPECT_EQ(views->calls, (std::vector<std::string>{"Show SystemTipsView", "Hide SystemTipsView"}));
}

}  // namespace
