#pragma once
// Fuzz entry point of the built-in server list reader: the bytes as the text resource "server".
// A text that is not JSON is an ArgumentException and leaves the registry unloaded; any other
// text loads it, with every registered entry reachable by its key.
// Used by the libFuzzer program beside this file and by the bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/Services.h"
#include "engine/value/ScriptError.h"
#include "shell/login/ServerMgr.h"

namespace shellfuzz {

// A resource registry that holds only the server list text.
class ServerTextResources : public IResourceRegistry {
 public:
  std::string text;
  std::optional<std::string> GetBuiltinText(const std::string& name) override {
    if (name == "server") return text;
    return std::nullopt;
  }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  Value GetResource(const std::string&, const std::string&) override { return Value(); }
  std::string ClientVersion() override { return {}; }
};

inline int ServerList(const uint8_t* data, size_t size) {
  auto resources = std::make_shared<ServerTextResources>();
  resources->text.assign(reinterpret_cast<const char*>(data), size);
  Services::SetResources(resources);
  ServerMgr::ResetForTests();
  try {
    ServerMgr::Init();
    if (!ServerMgr::serverList) std::abort();
    for (const auto& [key, node] : ServerMgr::serverDic)
      if (!node || node->key != key) std::abort();
  } catch (const ScriptError&) {
    if (ServerMgr::serverList) std::abort();  // a refused text must leave the registry unloaded
  }
  ServerMgr::ResetForTests();
  Services::SetResources(nullptr);
  return 0;
}

}  // namespace shellfuzz
