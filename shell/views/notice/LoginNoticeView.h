#pragma once
// LoginNoticeView: the login service's stop dialog (layer Pupop, not full-screen) in four
// modes: ForceUpdate (update or quit), Maintain (countdown to the end of maintenance, fed by
// bus 1095, and a retry button), Agreement (the terms, confirmed by a POST through the
// login-road request manager) and Notice (a per-language notice with a continue button).
// Show data: [mode, notice contents (JSON text or null), force-update address]; an empty
// array is Maintain. Owned by a shared_ptr (the bus holds it strongly while it is shown).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "ui/View.h"

namespace engine {
class UILabel;
class UIPanel;
class UIScrollView;
class UISprite;
class UITexture;
class Transform;
}  // namespace engine

enum class LoginNoticeType : int32_t { ForceUpdate = 0, Maintain = 1, Agreement = 2, Notice = 3 };

class LoginNoticeView : public View, public IMessage, public std::enable_shared_from_this<LoginNoticeView> {
 public:
  static constexpr const char* kName = "LoginNoticeView";
  static constexpr UILayer kLayer = UILayer::Pupop;
  static constexpr const char* kStorePrefix = "market://details?id=";

  LoginNoticeView();

  std::shared_ptr<engine::UIPanel> panel;              // "BG/SP_BG/SrollView"
  std::shared_ptr<engine::UIScrollView> scrollView;    // "BG/SP_BG/SrollView"
  std::shared_ptr<engine::UILabel> contentLabel;       // "BG/SP_BG/SrollView/LB_Text"
  std::shared_ptr<engine::UILabel> contentLabel2;      // "BG/SP_BG/SrollView/LB_Text2"
  std::shared_ptr<engine::UILabel> titleLabel;         // "BG/SP_BG/TITLE_BG/LB_Title"
  std::shared_ptr<engine::UILabel> timeLabel;          // "BG/SP_BG/Time/LB_Time"
  std::shared_ptr<engine::UISprite> backSprite;        // "BG/SP_BG"
  std::shared_ptr<engine::UITexture> maskTexture;      // "Mask"
  std::shared_ptr<engine::Transform> mTran;            // the view's root
  std::shared_ptr<engine::GameObject> updateBtnsGo;    // "BG/SP_BG/UpdateBtnGroup"
  std::shared_ptr<engine::GameObject> timeGo;          // "BG/SP_BG/Time"
  std::shared_ptr<engine::GameObject> oKBtnGo;         // "BG/SP_BG/BT_OK"
  std::shared_ptr<engine::GameObject> agreeBtnGo;      // "BG/SP_BG/BT_Agree"
  int32_t timeId = -1;
  int32_t serverCloseEndTime = 0;
  std::string forceUpdateUrl;

  void Start() override;
  void LanguageText() override;
  // A bad shape raises before anything changes.
  void Show(const Args& data) override;
  void Hide() override;
  void Dispose() override;
  // 1095 [end time (int32, server seconds)]: the end of maintenance; other ids are ignored.
  void RecvMsg(int32_t cmd, const Args& data) override;

  void SetViewTypeShow(LoginNoticeType type, const std::optional<std::string>& noticeContents);
  void TimerCallBack(int32_t value);
  void OnForceUpdate();
  void OnRejectUpdate();
  void OnContinute();
  void OnAgreeContinute();
  void ClickReconnected();
  void SendAgreementConfirm(const std::string& url, std::function<void(const std::optional<std::string>&)> callback);
  static std::string GetAgreementConfirmJson();
  void AgreementConfirmCallback(const std::optional<std::string>& data);

  // The title and content of the notice for `language`, else for "English"; empty texts
  // when neither is there (or the contents are not a JSON object).
  static std::pair<std::string, std::string> NoticeEntry(const std::optional<std::string>& contents,
                                                         const std::string& language);
  // Each two-character sequence backslash-n becomes a line break.
  static std::string UnescapeNewlines(std::string text);

 private:
  void SetLayout(int height, float y);
};
