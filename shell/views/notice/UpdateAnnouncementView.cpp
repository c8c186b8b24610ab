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
  std::weak_ptr<UpdateAnnouncementView> weak = weak_from_this();
  HttpManager::Instance().Send(
      updateAnnouncementPath, nullptr, std::nullopt,
      [weak](const std::optional<std::string>& reply) {
        if (auto self = weak.lock()) self->LoadAnnouncemenCallBack(reply);
      },
      std::nullopt);
}

std::optional<std::string> UpdateAnnouncementView::Announcement(const std::string& text, const std::string& language) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    if (j > i) lines.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  if (lines.size() <= 2) return std::nullopt;
  for (const auto& line : lines) {
    const size_t bar = line.find('|');
    if (line.substr(0, bar) != language) continue;
    if (bar == std::string::npos) return std::string();
    const size_t end = line.find('|', bar + 1);
    std::string msg = line.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    for (size_t at = 0; (at = msg.find("</br>", at)) != std::string::npos; at += 2) msg.replace(at, 5, "\r\n");
    return msg;
  }
  return std::nullopt;
}

void UpdateAnnouncementView::LoadAnnouncemenCallBack(const std::optional<std::string>& data) {
  if (data && msgLab) {
    if (auto msg = Announcement(*data, LanguageManager::Instance().language.value_or(""))) {
      msgLab->setText(*msg);
      return;
    }
  }
  GetUpdateAnnouncement();
}

void UpdateAnnouncementView::ConfirmExit() {
  engine::Application::OpenURL(GlobalConstants::GameStoreUrl);
  engine::Application::Quit();
}

void UpdateAnnouncementView::Skip() {
  engine::Application::OpenURL(SystemTipsView::SocialPageUrl);
  engine::Application::Quit();
}
