#pragma once
// LoginView: the developer login screen of builds without the account SDK (layer Default, not
// full-screen). Two faces: the developer face "Center" (account, version, login URL with the
// server list, content server with its list, hash text, signature and test switches) and the
// simple face "MTest" (account, login, store). It hands over by sending bus id 1000 (InitLoad).
//
// The switches live in the preference store, except the signature text "SignEnCode", which is
// kept in the secure store (a plain value left by an older client is moved there on show).
#include <memory>
#include <string>
#include <vector>

#include "shell/login/ServerMgr.h"
#include "ui/View.h"

namespace engine {
class UIGrid;
class UIInput;
class UIScrollView;
class UISprite;
class UITexture;
class UIToggle;
}  // namespace engine

class LoginView : public View {
 public:
  static constexpr const char* kName = "LoginView";
  static constexpr UILayer kLayer = UILayer::Default;
  static constexpr const char* kItemTemplate = "LoginItem";
  static inline bool noSDKForLumo = false;

  LoginView();

  std::shared_ptr<engine::UIInput> accInput, verInput, authInput, downInput, md5Input, UnityHalcykInput, nAccInput;
  std::shared_ptr<engine::UITexture> bgTex;
  std::shared_ptr<engine::UIToggle> toggle, downloadToggle, castleToggle, lanToggle, backEndTg;
  std::shared_ptr<engine::UILabel> serverNameLabel, downloadUrlName;
  std::shared_ptr<engine::UIScrollView> serverScroll, loadScroll;
  std::shared_ptr<engine::UIGrid> serverGrid, loadGrid;
  std::shared_ptr<engine::UISprite> downloadButtonSp;
  std::shared_ptr<engine::GameObject> goMain, goTest;
  bool isMain = false;
  bool isReStart = false;
  int32_t selectIndex = 0;
  std::vector<ServerMgr::NodePtr> serverList;
  std::vector<std::string> downloadServerNames, downloadServerUrls;
  std::string currentcurDownloadUrl;

  void Start() override;
  void Show(const Args& data) override;

  void PreStart();
  void SwitchTo(bool main);
  void OnSwitchClick() { SwitchTo(!isMain); }
  void RefreshClient();
  void OnClickClientBtn();
  void SetDayBtnLabel();
  void OnClickDayBtn();
  void OnClickSelect();
  void OnClickServer(const std::shared_ptr<engine::GameObject>& item);
  void OnClickLoadServer(const std::shared_ptr<engine::GameObject>& item);
  void OnClickSDKLogin();
  void OnNewClick();
  void OnClickBeforeHandle(bool removeUpdateFile);
  void OnClickClearEnterCGState();
  void OnClickClearData();
  void OnStoreClick();
  void OnClickSwitchDownloadServer() {}

 private:
  // Shows, types and selects a server entry.
  void ChooseServer(const ServerMgr::NodePtr& node);
  void ShowDownloadServer(const std::string& name, const std::string& url);
  // A pooled "LoginItem" under grid, named `name`, showing `text`, clicks going to onClick.
  std::shared_ptr<engine::GameObject> AddItem(const std::shared_ptr<engine::UIGrid>& grid, const std::string& name,
                                              const std::string& text,
                                              std::function<void(const std::shared_ptr<engine::GameObject>&)> onClick);
  void LoadDownloadServers();
  void Bind(const std::string& path, void (LoginView::*handler)());
};

// Registers the factories of the developer login views with the view registry.
void RegisterDevLoginViews();
