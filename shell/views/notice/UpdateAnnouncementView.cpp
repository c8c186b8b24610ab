/*
 * Fetches the announcement text for a version and shows it in the current language. Show builds
 * the address and sends the first request; the reply handler either fills the label or sends the
 * same request again. Both buttons open a web page and then quit the application.
 */
#include "shell/views/notice/UpdateAnnouncementView.h"

#include "core/LanguageManager.h"
#include "engine/runtime/Application.h"
#include "engine/widgets/UILabel.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"
#include "shell/ArgsReader.h"
#include "ui/SystemTipsView.h"

#include <vector>

UpdateAnnouncementView::UpdateAnnouncementView() {
  viewName = kName;
  layer = kLayer;
}

void UpdateAnnouncementView::Start() {
  msgLab = Label("Center/UIScrollView/Table/MsgLab");
  confirm_ = GetChildGO("Center/Confirm");
  skip_ = GetChildGO("Center/SkipFB");
  SetClick(confirm_, [this] { ConfirmExit(); });
  SetClick(skip_, [this] { Skip(); });
}

void UpdateAnnouncementView::LanguageText() {
  auto& lang = LanguageManager::Instance();
  SetLabel("Center/Confirm/Label", lang.GetSystemLanguage("StartUpdate"));
  SetLabel("Center/SkipFB/Label", lang.GetSystemLanguage("SkipFB"));
}

void UpdateAnnouncementView::Show(const Args& data) {
  ArgsReader r(data, "UpdateAnnouncementView.Show");
  const std::string& version = r.String(0);
  // The path has to be stored before the request below, which reads it from the member; retries
  // use it too.
  updateAnnouncementPath = FileUtils::GetWebPath(version + "/UpdateAnnouncement.txt");
  GetUpdateAnnouncement();
  ConnectServerManager::Instance().ClearData();
}

void UpdateAnnouncementView::Dispose() {
  if (confirm_) SetClick(confirm_, nullptr);
  if (skip_) SetClick(skip_, nullptr);
  View::Dispose();
}

void UpdateAnnouncementView::GetUpdateAnnouncement() {
  // The weak pointer also ends the retry chain: once the view is released, a reply is dropped and
  // nothing is requested again.
  std::weak_ptr<UpdateAnnouncementView> weak = weak_from_this();
  HttpManager::Instance().Send(
      updateAnnouncementPath, nullptr, std::nullopt,
      [weak](const std::optional<std::string>& reply) {
        if (auto self = weak.lock()) self->LoadAnnouncemenCallBack(reply);
      },
      std::nullopt);
}

std::optional<std::string> UpdateAnnouncementView::Announcement(const std::string& text, const std::string& language) {
  return SystemTipsView::Announcement(text, language, true);
}

void UpdateAnnouncementView::LoadAnnouncemenCallBack(const std::optional<std::string>& data) {
  if (data && msgLab) {
    if (auto msg = Announcement(*data, LanguageManager::Instance().language.value_or(""))) {
      msgLab->setText(*msg);
      return;
    }
  }
  // Reached when the reply is empty, the label is missing or no announcement is found for the
  // language. Success returns above.
  GetUpdateAnnouncement();
}

void UpdateAnnouncementView::ConfirmExit() {
  // The page is opened first because Quit ends the application.
  engine::Application::OpenURL(GlobalConstants::GameStoreUrl);
  engine::Application::Quit();
}

void UpdateAnnouncementView::Skip() {
  engine::Application::OpenURL(SystemTipsView::SocialPageUrl);
  engine::Application::Quit();
}
