/*
 * Loads the built-in server entries once, completes their endpoint URLs and tracks which entry is
 * selected. Selecting by key goes through the dictionary to SetCurServerNode, which passes the
 * host, port and report URL on, while CheckAuthURL can switch the selection without doing so.
 * List, dictionary and selection share the same node objects, so an edit through one shows in the
 * others.
 */
#include "shell/login/ServerMgr.h"

#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/value/ScriptError.h"
#include "net/ConnectServerManager.h"

void ServerMgr::Init() {
  if (serverList) return;
  std::vector<ServerNode> entries;
  if (std::optional<std::string> text = Services::Resources().GetBuiltinText("server")) {
    nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (root.is_discarded()) throw ScriptError("ArgumentException", "JSON parse error: the \"server\" text is not JSON");
    if (root.is_object()) {
      auto it = root.find("serverList");
      if (it != root.end() && it->is_array())
        for (const auto& e : *it) entries.push_back(ServerNode::FromJson(e));
    }
  }
  // Engaged only once parsing has succeeded: a throw above leaves it nullopt, so a later Init
  // tries again.
  serverList.emplace();
  for (ServerNode& e : entries) {
    auto node = std::make_shared<ServerNode>(std::move(e));
    // Placeholders are filled before the derived URLs copy the login URL: "$SERVER:$PORT/auth"
    // with host "h" and port 80 gives "h:80/create".
    node->loginUrl = node->PatchStr(node->loginUrl);
    node->newUrl = node->PatchStr(node->newUrl);
    node->createUrl = ReplaceAll(node->loginUrl, "auth", "create");
    node->agreementConfirmUrl = ReplaceAll(node->loginUrl, "auth", "confirm");
    // Hidden entries stay selectable by key; for a duplicate key the later entry wins.
    if (!node->key.empty()) serverDic[node->key] = node;
    if (!node->hideInEditor) serverList->push_back(node);
  }
}

void ServerMgr::SetCurServerNode(const NodePtr& node) {
  _snode = node;
  if (!node) return;
  ConnectServerManager::Instance().SetIP(node->server);
  ConnectServerManager::Instance().SetPORT(node->port);
  Global::reportUrl = node->reportUrl;
  engine::PlayerPrefs::SetString("R_URL", node->reportUrl);
}

void ServerMgr::SetCurServerKey(const std::string& key) {
  GameUtils::Log("SetCurServerKey:" + key);
  auto it = serverDic.find(key);
  if (it != serverDic.end()) SetCurServerNode(it->second);
}

void ServerMgr::CheckAuthURL(const std::string& url) {
  if (url != curServerNode()->loginUrl) {
    _snode = _defNode;
    _defNode->loginUrl = url;
    _defNode->newUrl = ReplaceAll(url, "auth", "renew");
    _defNode->createUrl = ReplaceAll(url, "auth", "create");
    _defNode->agreementConfirmUrl = ReplaceAll(url, "auth", "confirm");
  }
  curServerNode()->createUrl = ReplaceAll(url, "auth", "create");
}

void ServerMgr::ResetForTests() {
  serverList.reset();
  _snode.reset();
  // Renewed as well, because CheckAuthURL writes into the default entry.
  _defNode = std::make_shared<ServerNode>();
  serverDic.clear();
}
