#pragma once
// The three small login views of the developer family (layer Default, not full-screen), each
// handing its result to a callback from its show arguments, at most once per show:
//  - SelectLoginView: a test SDK login, an intranet single-sign-on login or the account
//    login, passed on as the pressed button's name;
//  - SSOLoginView: a single-sign-on user id (kept in the preference "SSOUserId");
//  - PlayerIdLoginView: a player id (kept in "SDKLoginPlayerId") and whether "LoginBtn1" (the
//    outer network) was pressed.
// An empty id is refused with the error line "Id不能为空" and the view stays open.
#include <memory>
#include <string>

#include "ui/View.h"

namespace engine {
class UIInput;
}

class SelectLoginView : public View {
 public:
  static constexpr const char* kName = "SelectLoginView";
  SelectLoginView();
  Callback selectLoginCallback;
  void Start() override;
  // data[0]: the callback (or null).
  void Show(const Args& data) override;
  void OnClickLogin(const std::shared_ptr<engine::GameObject>& button);
};

class SSOLoginView : public View {
 public:
  static constexpr const char* kName = "SSOLoginView";
  SSOLoginView();
  std::shared_ptr<engine::UIInput> userIdInput;
  std::string userId;
  Callback ssoLoginCallback;
  std::string UserId();
  void SetUserId(const std::string& v);
  void Start() override;
  void Show(const Args& data) override;
  void OnClickLogin();
};

class PlayerIdLoginView : public View {
 public:
  static constexpr const char* kName = "PlayerIdLoginView";
  PlayerIdLoginView();
  std::shared_ptr<engine::UIInput> userIdInput;
  std::string playerId;
  Callback loginCallback;
  std::string PlayerId();
  void SetPlayerId(const std::string& v);
  void Start() override;
  void Show(const Args& data) override;
  void OnClickLogin(const std::shared_ptr<engine::GameObject>& button);
};
