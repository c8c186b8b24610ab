/*
 * Shows one dialog in four modes chosen by the first element of Show's data. Show reads its
 * arguments, lets SetViewTypeShow pick the button group and texts, then joins the message bus and
 * starts a half-second timer for the maintenance countdown. The buttons end the dialog in
 * different ways: closing the notice or confirming the agreement hides the view before telling the
 * bus, retry starts the update first, and rejecting an update quits. The agreement goes through an
 * HTTP request whose reply closes the view.
 */
#include "shell/views/notice/LoginNoticeView.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/ClockText.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/MsgCMD.h"
#include "core/TimerManager.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "net/HttpManager.h"
#include "scripting/lua/LuaDBHelper.h"
#include "scripting/lua/LuaUtils.h"
#include "shell/ArgsReader.h"
#include "shell/login/ServerMgr.h"
#include "shell/views/notice/NoticeShared.h"

namespace {
std::string Pre(const std::string& key) { return LanguageManager::Instance().GetPreLanguage(key); }
}  // namespace

LoginNoticeView::LoginNoticeView() {
  viewName = kName;
  layer = kLayer;
}

void LoginNoticeView::Start() {
  panel = GetComponent<engine::UIPanel>("BG/SP_BG/SrollView");
  scrollView = GetComponent<engine::UIScrollView>("BG/SP_BG/SrollView");
  contentLabel = Label("BG/SP_BG/SrollView/LB_Text");
  contentLabel2 = Label("BG/SP_BG/SrollView/LB_Text2");
  titleLabel = Label("BG/SP_BG/TITLE_BG/LB_Title");
  timeLabel = Label("BG/SP_BG/Time/LB_Time");
  backSprite = GetComponent<engine::UISprite>("BG/SP_BG");
  maskTexture = GetComponent<engine::UITexture>("Mask");
  mTran = Root();
  updateBtnsGo = GetChildGO("BG/SP_BG/UpdateBtnGroup");
  timeGo = GetChildGO("BG/SP_BG/Time");
  oKBtnGo = GetChildGO("BG/SP_BG/BT_OK");
  agreeBtnGo = GetChildGO("BG/SP_BG/BT_Agree");
  // The background sprite is required because SetLayout uses it in every mode. The panel and
  // scroll view may be missing; they are tested before use.
  if (!backSprite) errors::NullReference("BG/SP_BG has no sprite");
  SetClick(GetChildGO("BG/SP_BG/UpdateBtnGroup/BT_Update"), [this] { OnForceUpdate(); });
  SetClick(GetChildGO("BG/SP_BG/UpdateBtnGroup/BT_Reject"), [this] { OnRejectUpdate(); });
  SetClick(oKBtnGo, [this] { OnContinute(); });
  SetClick(agreeBtnGo, [this] { OnAgreeContinute(); });
  SetClick(GetChildGO("BG/SP_BG/Time/BT_YES"), [this] { ClickReconnected(); });
}

// Covers just the fixed button and caption texts. Title and body depend on the mode, so
// SetViewTypeShow sets them.
void LoginNoticeView::LanguageText() {
  SetLabel("BG/SP_BG/Time/LB_TimeName", Pre("connection_uppercase_retry_button"));
  SetLabel("BG/SP_BG/Time/BT_YES/LB_YES", Pre("server_maintenance_time_button"));
  SetLabel("BG/SP_BG/BT_OK/LB_YES", Pre("resource_download_requirements_box_button"));
  SetLabel("BG/SP_BG/BT_Agree/LB_YES", Pre("simple_005"));
  SetLabel("BG/SP_BG/UpdateBtnGroup/BT_Update/LB_YES", Pre("id_updata_tips_btn_update"));
  SetLabel("BG/SP_BG/UpdateBtnGroup/BT_Reject/LB_NO", Pre("id_updata_tips_btn_notupdate"));
}

void LoginNoticeView::Show(const Args& data) {
  ArgsReader r(data, "LoginNoticeView.Show");
  // The number is cast without a range check. A value outside the four modes reaches the default
  // case, which leaves all button groups hidden and the texts empty.
  const LoginNoticeType type = r.size() > 0 ? static_cast<LoginNoticeType>(r.Int(0)) : LoginNoticeType::Maintain;
  std::optional<std::string> contents;
  if (r.size() > 1 && !r.At(1).isNull()) contents = r.String(1);
  const std::string url = r.size() > 2 ? r.OptString(2) : std::string();

  forceUpdateUrl = url;
  SetViewTypeShow(type, contents);
  if (auto self = shared_from_this()) Message::Instance().Add(MsgCMD::SetServerCloseViewTime, self);
  // The timer runs in every mode, although its label belongs to the group that just Maintain turns
  // on. The id test prevents a second timer when Show is called again while one is running.
  if (timeId <= 0) {
    std::weak_ptr<LoginNoticeView> weak = weak_from_this();
    TimerManager::Instance().Add(
        timeId,
        [weak](int32_t value) {
          if (auto self = weak.lock()) self->TimerCallBack(value);
        },
        0.5f, std::numeric_limits<int32_t>::max(), true);
  }
  Services::View().CreateBlurBackground(Instance(), maskTexture);
}

// Changes height and vertical position together; x is kept and z is set to 0.
void LoginNoticeView::SetLayout(int height, float y) {
  backSprite->setHeight(height);
  auto tf = backSprite->gameObject()->transform();
  const engine::Vector3 p = tf->localPosition();
  tf->setLocalPosition({p.x, y, 0});
}

std::string LoginNoticeView::UnescapeNewlines(std::string text) {
  // The search resumes one past the inserted line break, so it is not scanned again. The four
  // characters a, backslash, n, b become three: a, line break, b.
  for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; ++at) text.replace(at, 2, "\n");
  return text;
}

std::pair<std::string, std::string> LoginNoticeView::NoticeEntry(const std::optional<std::string>& contents,
                                                                 const std::string& language) {
  if (!contents) return {};
  // With exceptions turned off, malformed text gives a discarded value that is not an object, so
  // bad JSON and valid JSON of another shape both end in the warning below.
  const auto json = nlohmann::json::parse(*contents, nullptr, false);
  if (!json.is_object()) {
    GameUtils::LogWarning("LoginNoticeView: the notice contents are not a JSON object");
    return {};
  }
  auto it = json.find(language);
  // English is also used when the language has an entry that is not an object. With {"English":
  // {"title": "Hi"}} and "French", the result is the title "Hi" and an empty content.
  if (it == json.end() || !it->is_object()) it = json.find("English");
  if (it == json.end() || !it->is_object()) return {};
  // A missing or non-string field becomes an empty text, where a direct get would throw on the
  // wrong type.
  auto text = [&](const char* key) {
    auto f = it->find(key);
    return f != it->end() && f->is_string() ? f->get<std::string>() : std::string();
  };
  return {text("title"), text("content")};
}

void LoginNoticeView::SetViewTypeShow(LoginNoticeType type, const std::optional<std::string>& noticeContents) {
  // Everything is reset before the switch because the view can be shown again in another mode;
  // each case then turns on just its own group. Notice replaces this layout with a taller one.
  SetLayout(878, 28);
  updateBtnsGo->SetActive(false);
  timeGo->SetActive(false);
  oKBtnGo->SetActive(false);
  agreeBtnGo->SetActive(false);
  std::string text, title, text2;
  switch (type) {
    case LoginNoticeType::ForceUpdate:
      updateBtnsGo->SetActive(true);
      text = Pre("id_loading_notice_message");
      title = Pre("id_loading_notice_title");
      break;
    case LoginNoticeType::Maintain:
      timeGo->SetActive(true);
      text = Pre("server_maintenance_time_description");
      title = Pre("server_maintenance_time_title");
      break;
    case LoginNoticeType::Agreement:
      LuaUtils::SendGMLog(999, 0);
      agreeBtnGo->SetActive(true);
      text = Pre("simple_001");
      title = Pre("simple_006");
      // Three line breaks leave two blank lines between the paragraphs. This text goes to the
      // second label, which stays empty in the other modes.
      text2 = DotNetFormat::Format("{0}\n\n\n{1}\n\n\n{2}",
                                   Args{Value(Pre("simple_002")), Value(Pre("simple_003")), Value(Pre("simple_004"))});
      break;
    case LoginNoticeType::Notice: {
      oKBtnGo->SetActive(true);
      auto [t, c] = NoticeEntry(noticeContents, engine::PlayerPrefs::GetString("Language", ""));
      title = std::move(t);
      text = std::move(c);
      SetLayout(1168, -7);
      break;
    }
    default:
      break;
  }
  // Both body texts have their escaped line breaks converted; the title is used as it is.
  contentLabel->setText(UnescapeNewlines(text));
  contentLabel2->setText(UnescapeNewlines(text2));
  titleLabel->setText(title);
  // The anchors are updated and the scroll position reset after the labels have their new texts,
  // so a position left from an earlier, longer text is not kept.
  if (panel) panel->UpdateAnchors();
  if (scrollView) scrollView->ResetPosition();
}

void LoginNoticeView::Hide() {
  Message::Instance().Remove(MsgCMD::SetServerCloseViewTime, this);
  TimerManager::Instance().RemoveRef(timeId);
}

// The timer is stopped here as well as in Hide, which covers a view disposed of while still shown.
void LoginNoticeView::Dispose() {
  TimerManager::Instance().RemoveRef(timeId);
  View::Dispose();
}

void LoginNoticeView::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::SetServerCloseViewTime) return;
  ArgsReader r(data, "LoginNoticeView.RecvMsg 1095");
  serverCloseEndTime = r.Int(0);
  // Runs a tick at once, so the new end time appears without waiting up to half a second for the
  // timer.
  TimerCallBack(0);
}

void LoginNoticeView::TimerCallBack(int32_t) {
  if (!timeLabel) return;
  // Widened to 64 bits before subtracting so the difference cannot overflow an int32. With an end
  // time of 1000, a clock of 940 shows 60 seconds, 1000 still shows zero, and 1001 shows "finish".
  const int64_t left = static_cast<int64_t>(serverCloseEndTime) - LuaDBHelper::SysTime();
  if (left < 0) {
    timeLabel->setText("finish");
  } else {
    timeLabel->setText(GameUtils::GetTimeHMS(static_cast<int32_t>(left)));
  }
}

void LoginNoticeView::OnForceUpdate() {
  // An address passed to Show wins; otherwise the store page of this application is opened. The
  // dialog stays up either way.
  notice::OpenUrl(forceUpdateUrl.empty() ? kStorePrefix + engine::Application::identifier() : forceUpdateUrl);
}

void LoginNoticeView::OnRejectUpdate() { engine::Application::Quit(); }

void LoginNoticeView::OnContinute() {
  // Hidden before the message is sent, so listeners run after Hide has been requested and can open
  // the next view.
  Services::View().Hide(kName);
  Message::Instance().Send(MsgCMD::OnLoginNoticeClose, Args::Empty());
}

void LoginNoticeView::OnAgreeContinute() {
  // The reply may come after the view is gone; the weak pointer then drops it.
  std::weak_ptr<LoginNoticeView> weak = weak_from_this();
  SendAgreementConfirm(ServerMgr::curServerNode()->agreementConfirmUrl,
                       [weak](const std::optional<std::string>& data) {
                         if (auto self = weak.lock()) self->AgreementConfirmCallback(data);
                       });
}

std::string LoginNoticeView::GetAgreementConfirmJson() {
  // ordered_json keeps insertion order, so userId is written before agreementConfirm; the plain
  // json type would sort the keys and swap them.
  nlohmann::ordered_json j;
  j["userId"] = Global::gameAccountId;
  j["agreementConfirm"] = true;
  return j.dump();
}

void LoginNoticeView::SendAgreementConfirm(const std::string& url,
                                           std::function<void(const std::optional<std::string>&)> callback) {
  const std::string body = GetAgreementConfirmJson();
  GameUtils::LogWarning("=======AgreeconfirmJSON=======：" + body);
  HttpRequestManager::Instance().Send(url, nullptr, body, std::move(callback),
                                      HttpHeaders{{"Content-Type", "application/json"}});
}

// The reply's content is not examined: whatever it holds, including nothing, the dialog closes and
// listeners are told.
void LoginNoticeView::AgreementConfirmCallback(const std::optional<std::string>&) {
  LuaUtils::SendGMLog(1000, 0);
  Services::View().Hide(kName);
  Message::Instance().Send(MsgCMD::OnAgreeNoticeClose, Args::Empty());
}

void LoginNoticeView::ClickReconnected() {
  // The update is started before this dialog is hidden.
  Services::Root().LoadUpdate();
  Services::View().Hide(kName);
}
