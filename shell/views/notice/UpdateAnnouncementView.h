#pragma once
// UpdateAnnouncementView: the update announcement (layer Tip, not full-screen). Show data:
// [version text]. It fetches "<web root><version>/UpdateAnnouncement.txt" through the serial
// HTTP queue and shows the line of the current language; while the reply has no such line
// (no reply, two lines or fewer) it asks again at once. Both buttons quit: one opens the
// game's store page first, the other its social page. Owned by a shared_ptr.
#include <memory>
#include <optional>
#include <string>

#include "engine/object/GameObject.h"
#include "ui/View.h"

namespace engine {
class UILabel;
}

class UpdateAnnouncementView : public View, public std::enable_shared_from_this<UpdateAnnouncementView> {
 public:
  static constexpr const char* kName = "UpdateAnnouncementView";
  static constexpr UILayer kLayer = UILayer::Tip;

  UpdateAnnouncementView();

  std::shared_ptr<engine::UILabel> msgLab;  // "Center/UIScrollView/Table/MsgLab"
  std::string updateAnnouncementPath;

  void Start() override;
  void LanguageText() override;
  // A missing or non-text element 0 raises before anything changes.
  void Show(const Args& data) override;
  void Hide() override {}
  void Dispose() override;

  void GetUpdateAnnouncement();
  void LoadAnnouncemenCallBack(const std::optional<std::string>& data);
  void ConfirmExit();
  void Skip();

  // The announcement of `language` in an announcement file: nullopt unless the file has more
  // than two non-empty lines (CR and LF both end a line) and one whose first '|' field is the
  // language. The text is its second field ("" without one), each "</br>" turned into CR LF.
  static std::optional<std::string> Announcement(const std::string& text, const std::string& language);

 private:
  std::shared_ptr<engine::GameObject> confirm_, skip_;
};
