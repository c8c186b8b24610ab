/*
 * Builds this application's store link at construction and opens it when the single button is
 * clicked, leaving the dialog open afterwards.
 */
#include "shell/views/notice/ServerToShopView.h"

#include "core/GameUtils.h"
#include "core/LanguageManager.h"
#include "engine/runtime/Application.h"
#include "shell/views/notice/LoginNoticeView.h"
#include "shell/views/notice/NoticeShared.h"

ServerToShopView::ServerToShopView() : url(std::string(LoginNoticeView::kStorePrefix) + engine::Application::identifier()) {
  viewName = kName;
  layer = kLayer;
}

void ServerToShopView::Start() {
  btn = GetChildGO("content/BT_YES");
  SetClick(btn, [this] { ClickToShop(); });
}

void ServerToShopView::LanguageText() {
  const auto& lang = LanguageManager::Instance();
  SetLabel("BG/LB_Title", lang.GetPreLanguage("id_uppercase_update"));
  SetLabel("content/LB_Text", lang.GetPreLanguage("update_official_site_description"));
  SetLabel("content/BT_YES/LB_YES", lang.GetPreLanguage("id_to"));
}

void ServerToShopView::Dispose() {
  // The handler captures this, so it is detached before the view is torn down.
  if (btn) SetClick(btn, nullptr);
  View::Dispose();
}

void ServerToShopView::ClickToShop() {
  // The constructor always puts a prefix in the link, so it is empty just when something has since
  // cleared this public field.
  if (url.empty()) {
    GameUtils::LogError("非法url");
    return;
  }
  notice::OpenUrl(url);
}
