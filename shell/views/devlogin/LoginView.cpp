/*
 * Runs the developers' login screen: it collects account, auth address, server and switches from
 * widgets and saved preferences, and a login press copies them into the global settings before
 * InitLoad is sent. Start looks up the widgets and fills both lists; Show refreshes the fields and
 * relies on the widgets Start has found. Server choices pass through ChooseServer, which keeps the
 * label, the auth field and ServerMgr in step. OnClickSDKLogin applies the full set of settings,
 * while OnNewClick takes a short path with mostly fixed ones.
 */
#include "shell/views/devlogin/LoginView.h"

#include <nlohmann/json.hpp>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UILayout.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "net/ConnectServerManager.h"
#include "platform/ExtendManager.h"
#include "platform/HalcykInterface.h"
#include "platform/SecureStore.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/update/CheckVersionManager.h"
#include "scripting/lua/LuaManager.h"
#include "shell/ArgsReader.h"
#include "shell/views/devlogin/SmallLoginViews.h"
#include "ui/ViewRegistry.h"

using engine::PlayerPrefs;

namespace {

// Names the value in both stores: Show moves it from the plain preferences to SecureStore, and a
// login writes it to SecureStore only.
constexpr const char* kSignKey = "SignEnCode";

template <class T>
std::shared_ptr<T> Need(const std::shared_ptr<T>& c, const std::string& path) {
  if (!c) errors::NullReference("LoginView: " + path + " lacks its widget");
  return c;
}

// A JSON value as text: strings as they are, anything else in its JSON form.
std::string AsText(const nlohmann::json& j) {
  // Strings are handled apart because dump would put quotes around them. Null becomes empty text,
  // so an entry without a name or url still yields usable strings.
  if (j.is_string()) return j.get<std::string>();
  if (j.is_null()) return "";
  return j.dump();
}

int32_t Flag(const std::shared_ptr<engine::UIToggle>& t) { return t->value() ? 1 : 0; }

}  // namespace

LoginView::LoginView() {
  viewName = kName;
  layer = kLayer;
}

void LoginView::Bind(const std::string& path, void (LoginView::*handler)()) {
  // The handler captures this, so the view must outlive it.
  SetClick(GetChildGO(path), [this, handler] { (this->*handler)(); });
}

void LoginView::PreStart() {
  PlayerPrefs::SetInt("openTriggerSystem", 1);
  goMain = GetChildGO("Center");
  goTest = GetChildGO("MTest");
  Bind("Top/Switch", &LoginView::OnSwitchClick);
  Bind("MTest/LoginBtn", &LoginView::OnNewClick);
  Bind("MTest/Store", &LoginView::OnStoreClick);
  nAccInput = Need(GetComponent<engine::UIInput>("MTest/Account"), "MTest/Account");
  // The editor starts in the full mode (Center), any other platform in the short one (MTest).
  SwitchTo(engine::Application::isEditor());
  if (noSDKForLumo) GetChildGO("Top")->SetActive(false);
}

void LoginView::SwitchTo(bool main) {
  isMain = main;
  goMain->SetActive(main);
  goTest->SetActive(!main);
  // The label names the mode a press leads to, not the current one.
  SetLabel("Top/Switch/Label", main ? "切换到精简模式" : "切换到开发模式");
}

void LoginView::RefreshClient() {
  if (!PlayerPrefs::HasKey("ClientHadSet")) {
    // The two methods call each other. With no saved value the click handler stores 1, since an
    // absent key reads as 0, and calls back; the key now exists, so the second pass sets the label
    // "step:0,count:1" and the recursion ends.
    OnClickClientBtn();
    return;
  }
  SetLabel("Center/ClientSetBtn/Label",
           PlayerPrefs::GetInt("ClientHadSet") == 1 ? "step:0,count:1" : "step:0,count:99");
}

void LoginView::OnClickClientBtn() {
  PlayerPrefs::SetInt("ClientHadSet", PlayerPrefs::GetInt("ClientHadSet") != 1 ? 1 : 0);
  RefreshClient();
}

void LoginView::SetDayBtnLabel() {
  switch (PlayerPrefs::GetInt("isDayOrNight", 0)) {
    case 0: SetLabel("Center/DayBtn/Label", "天气自动"); break;
    case 1: SetLabel("Center/DayBtn/Label", "天气黑夜"); break;
    case 2: SetLabel("Center/DayBtn/Label", "天气白天"); break;
    // Any other stored value leaves the label as it is; the next press on the button brings a
    // value above 2 back to 0.
    default: break;
  }
}

void LoginView::OnClickDayBtn() {
  const int32_t v = PlayerPrefs::GetInt("isDayOrNight", 0);
  // Cycles 0, 1, 2 and back to 0.
  PlayerPrefs::SetInt("isDayOrNight", v >= 2 ? 0 : v + 1);
  SetDayBtnLabel();
}

void LoginView::Start() {
  RefreshClient();
  PreStart();

  accInput = Need(GetComponent<engine::UIInput>("Center/Account"), "Center/Account");
  verInput = Need(GetComponent<engine::UIInput>("Center/ver"), "Center/ver");
  bgTex = Need(GetComponent<engine::UITexture>("Bg1"), "Bg1");
  toggle = Need(GetComponent<engine::UIToggle>("Center/ToggleBg"), "Center/ToggleBg");
  downloadToggle = Need(GetComponent<engine::UIToggle>("Center/DownloadTestToggleBg"), "Center/DownloadTestToggleBg");
  castleToggle = Need(GetComponent<engine::UIToggle>("Center/SoundSettingToggleBg"), "Center/SoundSettingToggleBg");
  lanToggle = Need(GetComponent<engine::UIToggle>("Center/info4/lanToggle"), "Center/info4/lanToggle");
  serverNameLabel = Need(GetComponent<engine::UILabel>("Center/SeverNameLabel"), "Center/SeverNameLabel");
  serverScroll = Need(GetComponent<engine::UIScrollView>("Center/ScrollView"), "Center/ScrollView");
  serverGrid = Need(GetComponent<engine::UIGrid>("Center/ScrollView/Grid"), "Center/ScrollView/Grid");
  loadScroll = Need(GetComponent<engine::UIScrollView>("Center/LoadScroll"), "Center/LoadScroll");
  loadGrid = Need(GetComponent<engine::UIGrid>("Center/LoadScroll/Grid"), "Center/LoadScroll/Grid");
  authInput = Need(GetComponent<engine::UIInput>("Center/auth"), "Center/auth");
  downloadUrlName = Need(GetComponent<engine::UILabel>("Center/downUrl/Label"), "Center/downUrl/Label");
  downInput = Need(GetComponent<engine::UIInput>("Center/downUrl"), "Center/downUrl");
  md5Input = Need(GetComponent<engine::UIInput>("Center/downMd5"), "Center/downMd5");
  // The one widget lookup in Start that accepts a missing widget.
  downloadButtonSp = GetComponent<engine::UISprite>("Center/SwitchDownLoadUrlBtn");
  UnityHalcykInput = Need(GetComponent<engine::UIInput>("Center/UnityHalcyk"), "Center/UnityHalcyk");
  backEndTg = Need(GetComponent<engine::UIToggle>("Center/backend/Toggle"), "Center/backend/Toggle");
  // Shows the last version typed at a login, or the package's own version when none was saved.
  verInput->setValue(PlayerPrefs::GetString("packageVersion", std::to_string(Global::packageVersion())));

  Bind("Center/SelectBtn", &LoginView::OnClickSelect);
  Bind("Center/SdkLoginBtn", &LoginView::OnClickSDKLogin);
  Bind("Center/EnterCGBtn", &LoginView::OnClickClearEnterCGState);
  Bind("Center/DayBtn", &LoginView::OnClickDayBtn);
  Bind("Center/ClientSetBtn", &LoginView::OnClickClientBtn);
  GetChildGO("Center/ClientSetBtn")->SetActive(false);
  Bind("Center/ClearDataBtn", &LoginView::OnClickClearData);

  toggle->setValue(PlayerPrefs::GetInt("openTriggerSystem") == 0);
  downloadToggle->setValue(PlayerPrefs::GetInt("downTest", 0) == 1);
  castleToggle->setValue(PlayerPrefs::GetInt("loginViewCastleSet", 1) == 1);
  backEndTg->setValue(PlayerPrefs::GetInt("backEndMode", 0) == 1);

  // Copies the vector but shares the entries, so the view's indices stay fixed while a chosen node
  // is still ServerMgr's own. Without a loaded list the view works with an empty one.
  serverList = ServerMgr::serverList ? *ServerMgr::serverList : std::vector<ServerMgr::NodePtr>{};
  SetBackgroundUITextureFit(bgTex, false);
  // Keeps a width to height ratio of 1280 to 2048: a height of 1000 gives 625. The product is
  // formed in 64 bits so that a large height cannot overflow it.
  bgTex->setWidth(static_cast<int>(static_cast<int64_t>(bgTex->height()) * 1280 / 2048));

  // Must be read before LoadDownloadServers, which compares each address with it to show the saved
  // server.
  currentcurDownloadUrl = PlayerPrefs::GetString("downloadServer", "");
  LoadDownloadServers();
  for (const auto& node : serverList) {
    // The item's name carries the loginUrl, and OnClickServer finds the entry again by that name.
    AddItem(serverGrid, node->loginUrl, node->name,
            [this](const std::shared_ptr<engine::GameObject>& item) { OnClickServer(item); });
  }

  // Laid out once all items are in, and before the scroll views are reset, so that the reset sees
  // the final positions.
  serverGrid->Reposition();
  loadGrid->Reposition();
  serverScroll->ResetPosition();
  loadScroll->ResetPosition();
  SetDayBtnLabel();
  // Hides the toggle with its parent, yet the value loaded above is still written back at a login.
  backEndTg->transform()->parent()->gameObject()->SetActive(false);
}

void LoginView::LoadDownloadServers() {
  auto text = engine::Resources::Load<engine::TextAsset>("Text/downloadUrl");
  if (!text) {
    GameUtils::LogWarning("LoginView: no content-server list Text/downloadUrl");
    return;
  }
  // With exceptions turned off, broken text gives a discarded value that is not an object, so it
  // ends in the warning below and the screen still opens.
  const auto j = nlohmann::json::parse(text->text(), nullptr, false);
  // The order matters: on a const object operator[] requires an existing key, so contains has to
  // come first.
  if (!j.is_object() || !j.contains("cdnUrl") || !j["cdnUrl"].is_array()) {
    GameUtils::LogWarning("LoginView: Text/downloadUrl holds no cdnUrl list");
    return;
  }
  for (const auto& e : j["cdnUrl"]) {
    if (!e.is_object()) continue;
    const std::string name = AsText(e.value("name", nlohmann::json()));
    const std::string url = AsText(e.value("url", nlohmann::json()));
    // Names and addresses are parallel vectors, so both must grow together; OnClickLoadServer uses
    // one index for the two.
    downloadServerNames.push_back(name);
    downloadServerUrls.push_back(url);
    if (url == currentcurDownloadUrl) ShowDownloadServer(name, url);
    AddItem(loadGrid, url, name, [this](const std::shared_ptr<engine::GameObject>& item) { OnClickLoadServer(item); });
  }
}

std::shared_ptr<engine::GameObject> LoginView::AddItem(
    const std::shared_ptr<engine::UIGrid>& grid, const std::string& name, const std::string& text,
    std::function<void(const std::shared_ptr<engine::GameObject>&)> onClick) {
  auto item = PoolManager::Instance().GetAtPool(kItemTemplate, grid->transform());
  if (!item) errors::NullReference(std::string("LoginView: no template ") + kItemTemplate);
  // A pooled item may carry values from earlier use, so its name, click handler and text are all
  // set here.
  item->setName(name);
  engine::UIEventListener::Get(item)->onClick = std::move(onClick);
  auto label = item->GetComponentInChildren<engine::UILabel>(true);
  if (!label) errors::NullReference(std::string("LoginView: ") + kItemTemplate + " has no label");
  label->setText(text);
  return item;
}

void LoginView::ShowDownloadServer(const std::string& name, const std::string& url) {
  downloadUrlName->setText("热更URL:" + name);
  downInput->setValue(url);
}

// The node must not be null; both lookups by address test their match before calling.
void LoginView::ChooseServer(const ServerMgr::NodePtr& node) {
  serverNameLabel->setText(node->name);
  authInput->setValue(node->loginUrl);
  // Selects by node and not by key, so an entry without a key, or one that shares its key, can
  // still be chosen.
  ServerMgr::SetCurServerNode(node);
}

void LoginView::Show(const Args& data) {
  const std::string account = ConnectServerManager::Instance().Account();
  accInput->setValue(account);
  nAccInput->setValue(account);
  // Has to come before the read below, which looks in SecureStore only.
  SecureStore::MovePlainPreference(kSignKey);
  UnityHalcykInput->setValue(SecureStore::GetString(kSignKey, ""));
  md5Input->setValue(PlayerPrefs::GetString("cdn_md5", ""));

  const std::string authUrl = ConnectServerManager::Instance().AuthUrl();
  // There is no early exit, so the last entry with the saved address wins. Without a match the
  // label, auth field and selection stay as they were.
  ServerMgr::NodePtr match;
  for (const auto& node : serverList)
    if (node->loginUrl == authUrl) match = node;
  if (match) ChooseServer(match);

  ArgsReader args(data, "LoginView.Show");
  // Without an argument isReStart keeps its earlier value.
  if (args.has(0)) isReStart = args.Bool(0);
  // Restarts at 0 whichever server was matched above, so with two or more servers the next press
  // on Select goes to index 1.
  selectIndex = 0;
}

void LoginView::OnClickSelect() {
  if (serverList.empty()) return;
  // Wraps at the end: with 4 servers, index 3 is followed by 0.
  selectIndex = selectIndex + 1 >= static_cast<int32_t>(serverList.size()) ? 0 : selectIndex + 1;
  ChooseServer(serverList[static_cast<size_t>(selectIndex)]);
}

void LoginView::OnClickServer(const std::shared_ptr<engine::GameObject>& item) {
  if (!item) return;
  ServerMgr::NodePtr match;
  for (const auto& node : serverList)
    if (node->loginUrl == item->name()) match = node;
  if (match) ChooseServer(match);
}

void LoginView::OnClickLoadServer(const std::shared_ptr<engine::GameObject>& item) {
  if (!item) return;
  // Nothing is saved at this point: a login reads the address from downInput and stores it only
  // when the download toggle is on.
  currentcurDownloadUrl = item->name();
  for (size_t i = 0; i < downloadServerUrls.size(); ++i)
    if (downloadServerUrls[i] == currentcurDownloadUrl) ShowDownloadServer(downloadServerNames[i], downloadServerUrls[i]);
}

void LoginView::OnClickSDKLogin() {
  const std::string account = accInput->value();
  if (account.empty()) {
    Global::SignEncode = "";
    Global::isUseHalcyk = true;
  } else {
    Global::SignEncode = UnityHalcykInput->value();
    Global::isUseHalcyk = false;
  }
  ConnectServerManager::Instance().SetAccount(account);
  const std::string url = authInput->value();
  // An address that was edited by hand moves the selection to the default entry, with its other
  // addresses derived from it; an unchanged one keeps the chosen server.
  ServerMgr::CheckAuthURL(url);
  HalcykInterface::isUseSDK = false;
  HalcykInterface::platformId = account;
  // This flag and the root set below are starting values. They must precede OnClickBeforeHandle,
  // which replaces them when the download toggle is on and an address is given.
  Global::testCDNSetted = false;
  Global::isCheckVersionUpdate = true;
  ConnectServerManager::Instance().SetAuthUrl(url);
  Services::Root().SetCdnFullPath(Global::cdnRoot);
  OnClickBeforeHandle(false);
  // Sent last, so that whoever handles it finds all settings in place.
  Message::Instance().Send(MsgCMD::InitLoad, Args::Empty());
}

// removeUpdateFile counts only while the download toggle is off: true deletes the update file and
// leaves the version check as it is, false turns the check off. OnClickSDKLogin passes false, so
// with the toggle off its earlier isCheckVersionUpdate = true does not last.
void LoginView::OnClickBeforeHandle(bool removeUpdateFile) {
  Global::debugPay = Need(GetComponent<engine::UIToggle>("Center/info5/payToggle"), "Center/info5/payToggle")->value();
  if (downloadToggle->value()) {
    Global::isCheckVersionUpdate = true;
    currentcurDownloadUrl = downInput->value();
    if (currentcurDownloadUrl.empty()) {
      // Toggle on but no address: the check is turned off, and the saved server and the content
      // root set before stay in force.
      Global::isCheckVersionUpdate = false;
    } else {
      PlayerPrefs::SetString("downloadServer", currentcurDownloadUrl);
      Services::Root().SetCdnFullPath(currentcurDownloadUrl);
      Global::testCDNSetted = true;
    }
  } else if (removeUpdateFile) {
    CheckVersionManager::Instance().RemoveUpdateFile();
  } else {
    Global::isCheckVersionUpdate = false;
  }
  LoadManager::useDown2 = Need(GetComponent<engine::UIToggle>("Center/unLoad"), "Center/unLoad")->value();

  std::string md5 = md5Input->value();
  // Text of up to 10 characters counts as no checksum, 11 or more are kept. The emptied value also
  // overwrites the saved one.
  if (md5.size() < 11) md5.clear();
  Global::PushValue("cdn_md5", md5);
  PlayerPrefs::SetString("cdn_md5", md5);

  PlayerPrefs::SetString("packageVersion", verInput->value());
  SecureStore::SetString(kSignKey, UnityHalcykInput->value());
  // A plain copy must not stay behind.
  PlayerPrefs::DeleteKey(kSignKey);

  LuaManager::Instance().SetUseEditor(!downloadToggle->value());

  PlayerPrefs::SetInt("backEndMode", Flag(backEndTg));
  LanguageManager::DebugKey = lanToggle->value();
  PlayerPrefs::SetInt("openTriggerSystem", Flag(toggle));
  PlayerPrefs::SetInt("downTest", Flag(downloadToggle));
}

void LoginView::OnNewClick() {
  const std::string account = nAccInput->value();
  if (account.empty()) {
    Global::SignEncode = "";
    Global::isUseHalcyk = true;
  } else {
    Global::SignEncode = UnityHalcykInput->value();
    Global::isUseHalcyk = false;
  }
  Global::debugPay = true;
  Global::ChineseVersion = false;
  // Fixed here, where the full path takes the version check and debugPay from its toggles.
  Global::isCheckVersionUpdate = false;
  HalcykInterface::platformId = account;
  ConnectServerManager::Instance().SetAccount(account);
  // Chosen by key, which also finds an entry hidden from the list; an unknown key would leave the
  // earlier selection. The auth field is not read on this path.
  ServerMgr::SetCurServerKey("MasterTest");
  Global::testCDNSetted = true;
  Message::Instance().Send(MsgCMD::InitLoad, Args::Empty());
}

void LoginView::OnClickClearEnterCGState() { PlayerPrefs::SetInt("enterCG", 0); }

void LoginView::OnClickClearData() {
  // The widgets keep their contents, so a later login from the full mode saves those values again.
  PlayerPrefs::DeleteAll();
  // The signature moved out of the preferences; clearing every saved value clears it too.
  SecureStore::DeleteAll();
  CheckVersionManager::Instance().RemoveUpdateFile();
}

void LoginView::OnStoreClick() {
  auto em = ExtendManager::Instance();
  if (!em) errors::NullReference("LoginView: no ExtendManager to open the store");
  // The market scheme is Android's, so the device needs a store app that handles it.
  em->OpenUrl(std::string("market://details?id=") + engine::Application::identifier());
}

// Has to run before any of these views is requested by name.
void RegisterDevLoginViews() {
  auto& r = ViewRegistry::Instance();
  r.RegisterFactory<LoginView>(LoginView::kName);
  r.RegisterFactory<SelectLoginView>(SelectLoginView::kName);
  r.RegisterFactory<SSOLoginView>(SSOLoginView::kName);
  r.RegisterFactory<PlayerIdLoginView>(PlayerIdLoginView::kName);
}
