// Lua glue of ServerNode and ServerMgr.
#include "engine/lua/Binding.h"
#include "shell/login/LoginBindings.h"
#include "shell/login/ServerMgr.h"

namespace {

// Runs with the Lua state it has to fill. The types are bound here by hand, so a field added to
// ServerNode stays unknown to scripts until it is listed below.
void RegisterServerMgr(engine::lua::LuaState& s) {
  // PatchStr is wrapped in a lambda because it has two overloads; this picks the optional one,
  // which can return nullopt.
  engine::lua::ClassBuilder<ServerNode>(s, "ServerNode")
      .constructor<>()
      .field("server", &ServerNode::server)
      .field("port", &ServerNode::port)
      .field("key", &ServerNode::key)
      .field("name", &ServerNode::name)
      .field("cdn", &ServerNode::cdn)
      .field("loginUrl", &ServerNode::loginUrl)
      .field("agreementConfirmUrl", &ServerNode::agreementConfirmUrl)
      .field("newUrl", &ServerNode::newUrl)
      .field("createUrl", &ServerNode::createUrl)
      .field("reportUrl", &ServerNode::reportUrl)
      .field("hideInEditor", &ServerNode::hideInEditor)
      .field("isTest", &ServerNode::isTest)
      .method("PatchStr", [](const ServerNode& n, std::optional<std::string> str) { return n.PatchStr(str); });
  // Assigning the curServerNode property changes only the selection, while SetCurServerNode also
  // passes on host, port and report URL. The serverList getter copies the vector, but its elements
  // still point at the registry's nodes.
  engine::lua::StaticBuilder(s, "ServerMgr")
      .function("Init", [] { ServerMgr::Init(); })
      .property(
          "curServerNode", [] { return ServerMgr::curServerNode(); },
          [](std::shared_ptr<ServerNode> n) { ServerMgr::setCurServerNode(std::move(n)); })
      .property("serverList",
                [] { return ServerMgr::serverList ? std::optional(*ServerMgr::serverList) : std::nullopt; })
      .function("SetCurServerNode", [](std::shared_ptr<ServerNode> n) { ServerMgr::SetCurServerNode(n); })
      .function("SetCurServerKey", [](std::string key) { ServerMgr::SetCurServerKey(key); })
      .function("CheckAuthURL", [](std::string url) { ServerMgr::CheckAuthURL(url); });
}

}  // namespace

// Passes the function itself, since no Lua state is available here to register into.
void AddLoginBindings(engine::lua::BindingSets& sets) { sets.Add("ServerMgr", RegisterServerMgr); }
