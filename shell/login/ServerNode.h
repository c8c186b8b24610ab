#pragma once
// One entry of the built-in server list: the game server's host and port, the selection key,
// and the login-service endpoints of that entry. The JSON keys of the "server" text are the
// field names; absent text fields read as "", an absent port as 0, absent flags as false.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class ServerNode {
 public:
  std::string server;
  int32_t port = 0;
  std::string key;
  std::string name;
  std::string cdn;
  std::string loginUrl;
  std::string agreementConfirmUrl;
  std::string newUrl;
  std::string createUrl;
  std::string reportUrl;
  bool hideInEditor = false;
  bool isTest = false;

  // `str` with every "$SERVER" replaced by `server` and every "$PORT" by the decimal text of
  // `port`; nullopt for nullopt.
  std::optional<std::string> PatchStr(const std::optional<std::string>& str) const;
  std::string PatchStr(const std::string& str) const { return *PatchStr(std::optional<std::string>(str)); }

  // Maps one entry object; a field that is absent or of another JSON type keeps its default.
  static ServerNode FromJson(const nlohmann::json& j);
  // The entry as a JSON object, its fields in order (the login failure log writes it).
  nlohmann::ordered_json ToJson() const;
};

// Every occurrence of `from` in `text` replaced by `to` (plain, case-sensitive).
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
