// The client's server list for tests that run it against in-process development servers.
#pragma once

#include <memory>
#include <string>

#include "resources/update/GlobalConstants.h"
#include "shell/login/ServerMgr.h"

namespace apptest {

// The server list holds one entry "prod" (the SDK build's key) pointing at `base` (the
// development servers' root URL, ending in '/'); GM step logs go there too.
inline void PointServerListAt(const std::string& base) {
  auto node = std::make_shared<ServerNode>();
  node->key = "prod";
  node->name = "Development";
  node->server = "127.0.0.1";
  node->cdn = base;
  node->loginUrl = base + "login/auth";
  node->newUrl = base + "login/renew";
  node->createUrl = base + "login/create";
  node->agreementConfirmUrl = base + "login/confirm";
  node->reportUrl = base + "report";
  ServerMgr::serverList.emplace();
  ServerMgr::serverList->push_back(node);
  ServerMgr::serverDic["prod"] = node;
  GlobalConstants::gmReportUrl = base + "gmlog";
}

}  // namespace apptest
