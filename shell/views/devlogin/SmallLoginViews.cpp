/*
 * Binds the buttons of three small login views and passes what the player chose to the callback
 * given at show time. Start runs first and looks up the widgets that Show and the click handlers
 * then use unchecked. Show stores the callback and, in the two id views, fills the input with the
 * remembered id. A click takes the callback out of its field before running it, so one show
 * reports at most one result. The id views keep their id both in a field and in the preferences,
 * so it survives a restart.
 */
#include "shell/views/devlogin/SmallLoginViews.h"

#include "core/GameUtils.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIControls.h"
#include "shell/ArgsReader.h"

using engine::PlayerPrefs;

namespace {

// Makes handler(button) the click handler of the child at path.
void BindButton(const std::shared_ptr<engine::GameObject>& button,
                std::function<void(const std::shared_ptr<engine::GameObject>&)> handler) {
  engine::UIEventListener::Get(button)->onClick = std::move(handler);
}

// Raises during Start when the widget is missing, which is why Show and OnClickLogin use
// userIdInput without a null check.
std::shared_ptr<engine::UIInput> NeedInput(const std::shared_ptr<engine::UIInput>& in, const char* what) {
  if (!in) errors::NullReference(std::string(what) + ": Center/UserId lacks its input");
  return in;
}

constexpr const char* kEmptyId = "Id不能为空";

}  // namespace

// ---- SelectLoginView ----------------------------------------------------------------------

SelectLoginView::SelectLoginView() {
  viewName = kName;
  layer = UILayer::Default;
}

void SelectLoginView::Start() {
  // One handler serves the three buttons because BindButton's listener passes on the pressed
  // object, whose name tells them apart.
  for (const char* path : {"Center/TestSDKLoginBtn", "Center/SSOLoginBtn", "Center/AccountLoginBtn"})
    BindButton(GetChildGO(path), [this](const std::shared_ptr<engine::GameObject>& b) { OnClickLogin(b); });
}

void SelectLoginView::Show(const Args& data) { selectLoginCallback = ArgsReader(data, "SelectLoginView.Show").OptCallback(0); }

void SelectLoginView::OnClickLogin(const std::shared_ptr<engine::GameObject>& button) {
  if (!selectLoginCallback || !button) return;
  // The field is cleared before the call, not after: a second press then finds nothing to run, and
  // a callback that shows this view again can store a new one without it being wiped here.
  auto cb = std::move(selectLoginCallback);
  selectLoginCallback = nullptr;
  cb(Args{Value(button->name())});
}

// ---- SSOLoginView -------------------------------------------------------------------------

SSOLoginView::SSOLoginView() {
  viewName = kName;
  layer = UILayer::Default;
}

std::string SSOLoginView::UserId() {
  // The preference is read only while the field is empty, so later calls use the cached id. With
  // nothing saved the result is "" and the next call asks the preferences again.
  if (userId.empty()) userId = PlayerPrefs::GetString("SSOUserId", "");
  return userId;
}

void SSOLoginView::SetUserId(const std::string& v) {
  userId = v;
  PlayerPrefs::SetString("SSOUserId", v);
}

void SSOLoginView::Start() {
  userIdInput = NeedInput(GetComponent<engine::UIInput>("Center/UserId"), kName);
  SetClick(GetChildGO("Center/LoginBtn"), [this] { OnClickLogin(); });
}

void SSOLoginView::Show(const Args& data) {
  userIdInput->setValue(UserId());
  ssoLoginCallback = ArgsReader(data, "SSOLoginView.Show").OptCallback(0);
}

// The id is saved before the callback is checked, so a press is remembered even when no callback
// was given or it has already run.
void SSOLoginView::OnClickLogin() {
  if (userIdInput->value().empty()) {
    GameUtils::LogError(kEmptyId);
    return;
  }
  SetUserId(userIdInput->value());
  if (!ssoLoginCallback) return;
  auto cb = std::move(ssoLoginCallback);
  ssoLoginCallback = nullptr;
  cb(Args{Value(UserId())});
}

// ---- PlayerIdLoginView --------------------------------------------------------------------

PlayerIdLoginView::PlayerIdLoginView() {
  viewName = kName;
  layer = UILayer::Default;
}

std::string PlayerIdLoginView::PlayerId() {
  if (playerId.empty()) playerId = PlayerPrefs::GetString("SDKLoginPlayerId", "");
  return playerId;
}

void PlayerIdLoginView::SetPlayerId(const std::string& v) {
  playerId = v;
  PlayerPrefs::SetString("SDKLoginPlayerId", v);
}

void PlayerIdLoginView::Start() {
  userIdInput = NeedInput(GetComponent<engine::UIInput>("Center/UserId"), kName);
  for (const char* path : {"Center/LoginBtn1", "Center/LoginBtn2"})
    BindButton(GetChildGO(path), [this](const std::shared_ptr<engine::GameObject>& b) { OnClickLogin(b); });
}

void PlayerIdLoginView::Show(const Args& data) {
  userIdInput->setValue(PlayerId());
  loginCallback = ArgsReader(data, "PlayerIdLoginView.Show").OptCallback(0);
}

// Both buttons save the same id and differ only in the flag passed on. With "42" typed, LoginBtn1
// gives ["42", true] and LoginBtn2 gives ["42", false].
void PlayerIdLoginView::OnClickLogin(const std::shared_ptr<engine::GameObject>& button) {
  if (userIdInput->value().empty()) {
    GameUtils::LogError(kEmptyId);
    return;
  }
  SetPlayerId(userIdInput->value());
  if (!loginCallback || !button) return;
  auto cb = std::move(loginCallback);
  loginCallback = nullptr;
  cb(Args{Value(PlayerId()), Value(button->name() == "LoginBtn1")});
}
