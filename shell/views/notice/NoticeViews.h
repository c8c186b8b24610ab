#pragma once
// Registers the login-stop views with the view registry: "LoginNoticeView",
// "ServerToShopView" and "UpdateAnnouncementView". The root object calls it at start-up.
void RegisterNoticeViews();
