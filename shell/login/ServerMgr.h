#pragma once
// The registry of the built-in server list (text resource "server", {"serverList": [...]}):
// entries by selection key and in file order, and the selected entry. Everything on the login
// road reads the selected entry's endpoints through curServerNode, which is never null: the
// blank default entry stands in while nothing is selected. Static state only; main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/login/ServerNode.h"

class ServerMgr {
 public:
  using NodePtr = std::shared_ptr<ServerNode>;

  // Listed entries in file order (hidden ones left out); nullopt until Init has run.
  static inline std::optional<std::vector<NodePtr>> serverList;
  static inline NodePtr _snode;
  static inline NodePtr _defNode = std::make_shared<ServerNode>();
  static inline std::map<std::string, NodePtr> serverDic;

  // Loads and registers the entries once; a later call does nothing. A missing resource or
  // one without an entry list leaves the registry empty. A text that is not JSON raises
  // ArgumentException and leaves the registry unloaded.
  static void Init();

  static NodePtr curServerNode() { return _snode ? _snode : _defNode; }
  static void setCurServerNode(NodePtr node) { _snode = std::move(node); }

  // Selects `node`; a non-null node also hands its host and port to the connection manager,
  // and its report URL to Global::reportUrl and the preference "R_URL". Null only clears the
  // selection.
  static void SetCurServerNode(const NodePtr& node);
  // Logs "SetCurServerKey:"+key and selects the entry registered under key, if any.
  static void SetCurServerKey(const std::string& key);
  // Makes `url` the login URL of the selection: a URL other than the selection's switches to
  // the default entry (without the selection's side effects) with its endpoints derived
  // from url; in every case the selection's createUrl is derived from url.
  static void CheckAuthURL(const std::string& url);

  static void ResetForTests();
};
