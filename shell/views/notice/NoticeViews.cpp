/*
 * Makes the three notice views creatable by name, registering each factory under the view's own
 * kName so that the two cannot drift apart.
 */
#include "shell/views/notice/NoticeViews.h"

#include "shell/views/notice/LoginNoticeView.h"
#include "shell/views/notice/ServerToShopView.h"
#include "shell/views/notice/UpdateAnnouncementView.h"
#include "ui/ViewRegistry.h"

void RegisterNoticeViews() {
  auto& reg = ViewRegistry::Instance();
  reg.RegisterFactory<LoginNoticeView>(LoginNoticeView::kName);
  reg.RegisterFactory<ServerToShopView>(ServerToShopView::kName);
  reg.RegisterFactory<UpdateAnnouncementView>(UpdateAnnouncementView::kName);
}
