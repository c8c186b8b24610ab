/*
 * Shows one dialog for several update and server states, chosen by the bus command that arrives.
 * Show subscribes the view to the commands and Hide unsubscribes it; RecvMsg picks the visible
 * buttons and the text, and the button handlers lead on to an update, a new version check, a web
 * page or the exit. For maintenance the text comes later, from an announcement file that is
 * requested over the network and parsed by Announcement.
 */
#include "ui/SystemTipsView.h"

#include <algorithm>

#include "core/DotNetFormat.h"
#include "core/LanguageManager.h"
#include "core/MsgCMD.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/widgets/UILabel.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"

#ifndef GAMECORE_SOCIAL_PAGE_URL
#define GAMECORE_SOCIAL_PAGE_URL "http://127.0.0.1:8080/social"
#endif

namespace {
std::string SystemText(const std::string& key) { return LanguageManager::Instance().GetSystemLanguage(key); }
}  // namespace

// Show and Hide both walk this list, so they stay in step; a command added here also needs a case
// in RecvMsg, or it is ignored.
const std::array<int32_t, 7> SystemTipsView::kCommands = {
    MsgCMD::UpdateLoadTips, MsgCMD::UpdateNotEnough, MsgCMD::UpdateApp,           MsgCMD::SuggestUpdate,
    MsgCMD::ServerMaintain, MsgCMD::ServerError,     MsgCMD::CannotConnectCDNServer,
};

std::string SystemTipsView::SocialPageUrl = GAMECORE_SOCIAL_PAGE_URL;

SystemTipsView::SystemTipsView() {
  viewName = kName;
  layer = kLayer;
}

void SystemTipsView::FindChildren() {
  // Start and RecvMsg both call this, so a command may arrive before Start; the flag keeps the
  // lookups to one pass.
  if (found_) return;
  msgLab = Label("Center/MsgLab");
  settingObj = GetChildGO("Center/Setting");
  startUpdateObj = GetChildGO("Center/StartUpdate");
  sureObj = GetChildGO("Center/Sure");
  updateAppObj = GetChildGO("Center/UpdateApp");
  nextUpdateObj = GetChildGO("Center/NextUpdate");
  confirmObj = GetChildGO("Center/Confirm");
  skipFBObj = GetChildGO("Center/SkipFB");
  reConnectCDNObj = GetChildGO("Center/ReConnectCDN");
  found_ = true;
}

void SystemTipsView::Start() {
  isConfirmDownload = true;
  FindChildren();
  SetClick(settingObj, [this] { OnSetting(); });
  SetClick(startUpdateObj, [this] { OnStartUpdate(); });
  SetClick(sureObj, [this] { OnSure(); });
  SetClick(updateAppObj, [this] { OnUpdateApp(); });
  SetClick(nextUpdateObj, [this] { NextUpdate(); });
  SetClick(confirmObj, [this] { ConfirmExit(); });
  SetClick(skipFBObj, [this] { SkipFB(); });
  SetClick(reConnectCDNObj, [this] { ReConnectCDN(); });
}

void SystemTipsView::LanguageText() {
  SetLabel("Center/Setting/Label", SystemText("Setting"));
  SetLabel("Center/StartUpdate/Label", SystemText("StartUpdate"));
  SetLabel("Center/Sure/Label", SystemText("Sure"));
  SetLabel("Center/UpdateApp/Label", SystemText("StartUpdate"));
  SetLabel("Center/NextUpdate/Label", SystemText("NextUpdateBtn"));
  SetLabel("Center/Confirm/Label", SystemText("Confirm"));
  SetLabel("Center/Title/Label", SystemText("SysTitle"));
  SetLabel("Center/SkipFB/Label", SystemText("SkipFB"));
  SetLabel("Center/ReConnectCDN/Label", SystemText("Reconnect"));
}

void SystemTipsView::Show(const Args&) {
  auto self = shared_from_this();
  for (int32_t cmd : kCommands) Message::Instance().Add(cmd, self);
}

void SystemTipsView::Hide() {
  for (int32_t cmd : kCommands) Message::Instance().Remove(cmd, this);
}

// Objects in neither list keep their state. The pointers are used unchecked, so every listed child
// must have been found.
void SystemTipsView::SetActive(const std::vector<std::shared_ptr<engine::GameObject>>& on,
                               const std::vector<std::shared_ptr<engine::GameObject>>& off) {
  for (const auto& go : on) go->SetActive(true);
  for (const auto& go : off) go->SetActive(false);
}

void SystemTipsView::SetText(const std::string& text) { msgLab->setText(text); }

void SystemTipsView::RecvMsg(int32_t cmd, const Args& data) {
  FindChildren();
  switch (cmd) {
    case MsgCMD::UpdateNotEnough:
      SetActive({settingObj, startUpdateObj}, {skipFBObj, updateAppObj, nextUpdateObj, confirmObj, sureObj});
      SetText(SystemText("NotEnough"));
      break;
    case MsgCMD::UpdateLoadTips: {
      if (isConfirmDownload) {
        OnSure();
        break;
      }
      // Asks this time only: the next UpdateLoadTips goes straight to OnSure unless the flag is
      // cleared again.
      isConfirmDownload = true;
      SetActive({sureObj}, {settingObj, startUpdateObj, skipFBObj, updateAppObj, nextUpdateObj, confirmObj});
      // The floor of 0.01 keeps a tiny download from reading as zero: 1000 bytes are about 0.00095
      // MiB and show as "0.01".
      const double mib = std::max(static_cast<double>(CheckVersionManager::Instance().totalSize) / 1048576.0, 0.01);
      SetText(DotNetFormat::Format(SystemText("LoadMsg"), Args{Value(DotNetFormat::FormatDouble(mib, "f2"))}));
      break;
    }
    case MsgCMD::UpdateApp:
      SetActive({skipFBObj, updateAppObj},
                {nextUpdateObj, confirmObj, settingObj, startUpdateObj, sureObj, reConnectCDNObj});
      SetText(SystemText("VersionMsg"));
      break;
    case MsgCMD::CannotConnectCDNServer:
      SetActive({settingObj, reConnectCDNObj}, {startUpdateObj, skipFBObj, updateAppObj, nextUpdateObj, confirmObj});
      SetText(SystemText("Disconnect"));
      break;
    case MsgCMD::SuggestUpdate:
      // Only the text changes; the buttons stay as the previous command left them.
      SetText(SystemText("SuggestUpdateMsg"));
      break;
    case MsgCMD::ServerMaintain:
      SetActive({skipFBObj, confirmObj},
                {settingObj, startUpdateObj, sureObj, updateAppObj, nextUpdateObj, reConnectCDNObj});
      // Cleared before the request, so old text does not linger and a reply cannot be wiped.
      SetText("");
      RequestAnnouncement();
      break;
    case MsgCMD::ServerError: {
      // The error text is data[0]; checked before the dialog changes.
      if (data.size() < 1) errors::Argument("ServerError needs the error text as data[0]");
      const std::string text = DotNetFormat::Format(SystemText("ServerError"), Args{data[0]});
      SetActive({skipFBObj, confirmObj},
                {settingObj, startUpdateObj, sureObj, updateAppObj, nextUpdateObj, reConnectCDNObj});
      SetText(text);
      break;
    }
    default:
      break;
  }
}

// Returns the text of the first line whose part before the bar equals language, with each break
// tag turned into CR LF: "EN|Hello" gives "Hello" for "EN". The result is nullopt when no line
// matches, and also when the text has two or fewer non-empty lines, even if one of them matches.
std::optional<std::string> SystemTipsView::Announcement(const std::string& text, const std::string& language,
                                                        bool secondFieldOnly) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // Empty pieces are dropped, so the gap between the CR and LF of one line end adds no line.
    if (j > i) lines.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  if (lines.size() <= 2) return std::nullopt;
  for (const auto& line : lines) {
    const size_t bar = line.find('|');
    if (line.substr(0, bar) != language) continue;
    // A match without a bar gives an empty text, not nullopt, so the caller shows nothing instead
    // of its fallback.
    if (bar == std::string::npos) return std::string();
    // With secondFieldOnly, "EN|Hi|x" gives "Hi" (bar 2, end 5, length 2); otherwise the rest of
    // the line is taken, "Hi|x".
    const size_t end = secondFieldOnly ? line.find('|', bar + 1) : std::string::npos;
    std::string msg = line.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    // Five characters become two; stepping over those two continues the search after the inserted
    // break.
    for (size_t at = 0; (at = msg.find("</br>", at)) != std::string::npos; at += 2) msg.replace(at, 5, "\r\n");
    return msg;
  }
  return std::nullopt;
}

void SystemTipsView::RequestAnnouncement() {
  // The request does not keep the view alive; a reply that comes after the view or its object is
  // gone gets dropped.
  std::weak_ptr<SystemTipsView> weak = shared_from_this();
  CheckVersionManager::Send(CheckVersionManager::HttpQueue::HttpManager,
                            FileUtils::GetWebPath("MaintainAnnouncement.txt"),
                            [weak](const CheckVersionManager::OptString& reply) {
                              auto self = weak.lock();
                              if (!self || !self->mGameObject) return;
                              std::optional<std::string> msg;
                              if (reply) msg = Announcement(*reply, LanguageManager::Instance().language.value_or(""));
                              // The stock text covers a failed request, a file with too few lines
                              // and a language without a line.
                              self->SetText(msg ? *msg : SystemText("ServerMaintain"));
                            });
}

// Also the path for the start button and for an UpdateLoadTips that needs no question.
void SystemTipsView::OnSure() {
  Services::View().Hide(kName);
  CheckVersionManager::Instance().StartUpdate(true);
}

void SystemTipsView::OnStartUpdate() { OnSure(); }

void SystemTipsView::OnSetting() {
  // ExtendManager.Call("OpenSetting", ["ManageApplications"]): the bridge's instance handle is
  // never opened in this build, so the call has no effect.
}

void SystemTipsView::OnUpdateApp() {
  Services::View().Hide(kName);
  engine::Application::OpenURL(GlobalConstants::GameStoreUrl);
  engine::Application::Quit();
}

// Only hides the dialog: no update starts here and the application is not quit.
void SystemTipsView::NextUpdate() { Services::View().Hide(kName); }

void SystemTipsView::ConfirmExit() { engine::Application::Quit(); }

void SystemTipsView::ReConnectCDN() {
  CheckVersionManager::Instance().CheckVersionRoll(nullptr);
  Services::View().Hide(kName);
}

void SystemTipsView::SkipFB() {
  engine::Application::OpenURL(SocialPageUrl);
  // Quits last, after the page has been handed to the platform.
  engine::Application::Quit();
}
