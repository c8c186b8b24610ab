#pragma once
// SystemTipsView: the system tips dialog of the update flow (layer Tip, not full-screen).
// While shown it listens on the bus for 1009, 1008, 1010, 9065, 9075, 9076 and 1016 and turns
// itself into the matching dialog: download-size confirmation, not enough space, new app
// version, update suggestion, content server unreachable, server maintenance (the announcement
// fetched from the content server) and server error. Its buttons start the OTA download, open
// the settings or a web page, retry the content server, postpone or quit. The view is owned by
// a shared_ptr (the bus holds it strongly while it is shown).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "ui/View.h"

namespace engine {
class UILabel;
}  // namespace engine

class SystemTipsView : public View, public IMessage, public std::enable_shared_from_this<SystemTipsView> {
 public:
  static constexpr const char* kName = "SystemTipsView";
  static constexpr UILayer kLayer = UILayer::Tip;
  // The commands the dialog hears while shown, in registration order.
  static const std::array<int32_t, 7> kCommands;
  // The game's social-network page (SkipFB); a build setting, GAMECORE_SOCIAL_PAGE_URL.
  static std::string SocialPageUrl;

  SystemTipsView();

  std::shared_ptr<engine::UILabel> msgLab;              // "Center/MsgLab"
  std::shared_ptr<engine::GameObject> settingObj;       // "Center/Setting"
  std::shared_ptr<engine::GameObject> startUpdateObj;   // "Center/StartUpdate"
  std::shared_ptr<engine::GameObject> sureObj;          // "Center/Sure"
  std::shared_ptr<engine::GameObject> updateAppObj;     // "Center/UpdateApp"
  std::shared_ptr<engine::GameObject> nextUpdateObj;    // "Center/NextUpdate"
  std::shared_ptr<engine::GameObject> confirmObj;       // "Center/Confirm"
  std::shared_ptr<engine::GameObject> skipFBObj;        // "Center/SkipFB"
  std::shared_ptr<engine::GameObject> reConnectCDNObj;  // "Center/ReConnectCDN"
  bool isConfirmDownload = false;

  // isConfirmDownload = true; finds the label and the eight buttons and sets their handlers.
  void Start() override;
  // The button labels and the title from the system texts.
  void LanguageText() override;
  // Registers the dialog on the bus for kCommands, in order.
  void Show(const Args& data) override;
  // Removes those registrations.
  void Hide() override;
  void RecvMsg(int32_t cmd, const Args& data) override;

  // Buttons.
  void OnSure();         // hide, StartUpdate(true)
  void OnStartUpdate();  // the same as OnSure
  void OnSetting();      // the platform bridge's "OpenSetting" call, which does nothing here
  void OnUpdateApp();    // hide, open GlobalConstants::GameStoreUrl, quit
  void NextUpdate();     // hide
  void ConfirmExit();    // quit
  void ReConnectCDN();   // CheckVersionRoll(null), hide
  void SkipFB();         // open SocialPageUrl, quit

  // The announcement of the current language in a "MaintainAnnouncement.txt" text (more than 2
  // non-empty lines, CR and LF both ending a line, "language|text", "</br>" turned into CR LF);
  // nullopt when it has none. With `secondFieldOnly` the text ends at the next '|' (the update
  // announcement's form).
  static std::optional<std::string> Announcement(const std::string& text, const std::string& language,
                                                 bool secondFieldOnly = false);

 private:
  // Looks the label and the buttons up, once (commands may arrive before the start).
  void FindChildren();
  void SetActive(const std::vector<std::shared_ptr<engine::GameObject>>& on,
                 const std::vector<std::shared_ptr<engine::GameObject>>& off);
  void SetText(const std::string& text);
  void RequestAnnouncement();
  bool found_ = false;
};
