/*
 * Converts server entries between JSON and typed fields and fills placeholders in their URLs.
 * Reading starts from a default node, and the three helpers overwrite a field only when the JSON
 * value has the matching type, so a malformed field costs only that field.
 */
#include "shell/login/ServerNode.h"

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" by "aa" ends instead of matching its own output.
    pos += to.size();
  }
  return text;
}

std::optional<std::string> ServerNode::PatchStr(const std::optional<std::string>& str) const {
  if (!str) return std::nullopt;
  // The host goes in first, so a "$PORT" inside `server` is filled too.
  return ReplaceAll(ReplaceAll(*str, "$SERVER", server), "$PORT", std::to_string(port));
}

namespace {
void ReadText(const nlohmann::json& j, const char* k, std::string& out) {
  auto it = j.find(k);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}
void ReadFlag(const nlohmann::json& j, const char* k, bool& out) {
  auto it = j.find(k);
  if (it != j.end() && it->is_boolean()) out = it->get<bool>();
}
void ReadInt(const nlohmann::json& j, const char* k, int32_t& out) {
  auto it = j.find(k);
  if (it == j.end()) return;
  if (it->is_number_integer()) {
    // Capping comes before the cast: 18446744073709551615 would otherwise turn into -1 and pass
    // the int32 check below.
    const int64_t v = it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
                                               : it->get<int64_t>();
    if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<int32_t>(v);
  }
}
}  // namespace

ServerNode ServerNode::FromJson(const nlohmann::json& j) {
  ServerNode n;
  if (!j.is_object()) return n;
  ReadText(j, "server", n.server);
  ReadInt(j, "port", n.port);
  ReadText(j, "key", n.key);
  ReadText(j, "name", n.name);
  ReadText(j, "cdn", n.cdn);
  ReadText(j, "loginUrl", n.loginUrl);
  ReadText(j, "agreementConfirmUrl", n.agreementConfirmUrl);
  ReadText(j, "newUrl", n.newUrl);
  ReadText(j, "createUrl", n.createUrl);
  ReadText(j, "reportUrl", n.reportUrl);
  ReadFlag(j, "hideInEditor", n.hideInEditor);
  ReadFlag(j, "isTest", n.isTest);
  return n;
}

nlohmann::ordered_json ServerNode::ToJson() const {
  nlohmann::ordered_json j;
  j["server"] = server;
  j["port"] = port;
  j["key"] = key;
  j["name"] = name;
  j["cdn"] = cdn;
  j["loginUrl"] = loginUrl;
  j["agreementConfirmUrl"] = agreementConfirmUrl;
  j["newUrl"] = newUrl;
  j["createUrl"] = createUrl;
  j["reportUrl"] = reportUrl;
  j["hideInEditor"] = hideInEditor;
  j["isTest"] = isTest;
  return j;
}
