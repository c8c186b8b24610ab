/*
 * Answers a client's login and agreement posts with JSON, bent by switches that imitate
 * maintenance, a forced update or a broken payload. Register installs one handler, which strips
 * the path prefix and passes the rest to Handle; that picks Login or Confirm. Login gives each new
 * puid a player id and finds it again later, and Confirm stores the flag that a later Login
 * reports. The switches and both tables are guarded by mu_, which switches() and, before
 * registration, Log lock themselves, so neither may be called while it is held.
 */
#include "tools/devserver/LoginService.h"

#include <chrono>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/LanguageManager.h"
#include "tools/devserver/Http.h"

namespace devserver {

using Json = nlohmann::ordered_json;

namespace {

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A session token no one can guess from the player id.
std::string NewToken() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t += hex[rng() & 15];
  return t;
}

// Json is the ordered variant, so the keys are written in the order set here. The code is a
// string, not a number.
std::string Reply(const std::string& code, const std::string& msg, Json payload) {
  Json j;
  j["code"] = code;
  j["msg"] = msg;
  j["payload"] = std::move(payload);
  return j.dump();
}

// The fault of a login JSON, or "" when it has the keys and types a client sends.
std::string LoginFault(const nlohmann::json& j) {
  // This comes first because the key lookups below need an object. Each loop likewise tests
  // contains before indexing, as a const lookup of an absent key is undefined. The first fault
  // found is the one returned.
  if (!j.is_object()) return "not a JSON object";
  for (const char* k : {"plat", "puid", "ptoken", "encode", "guid"})
    if (!j.contains(k) || !j[k].is_string()) return std::string("\"") + k + "\" is not a string";
  if (j["plat"] != "HALCYK") return "\"plat\" is not HALCYK";
  if (j["puid"].get<std::string>().empty()) return "\"puid\" is empty";
  for (const char* k : {"params", "device"})
    if (!j.contains(k) || !j[k].is_object()) return std::string("\"") + k + "\" is not an object";
  for (const char* k : {"clientVersion", "zoneId", "roleId"})
    if (!j.contains(k) || !j[k].is_number_integer()) return std::string("\"") + k + "\" is not an integer";
  return "";
}

// The language name (the client's key for notice texts) of the language code a login asks
// in ("params"."language"); English for a code it does not name.
std::string NoticeLanguage(const nlohmann::json& request) {
  static const std::pair<const char*, const char*> kNames[] = {{"en", LanguageManager::EN},
                                                                {"de", LanguageManager::DE},
                                                                {"fr", LanguageManager::FR},
                                                                {"ru", LanguageManager::RE},
                                                                {"zh", LanguageManager::CH}};
  // Relies on LoginFault having passed the request, which guarantees that "params" exists and is
  // an object. "language" itself is optional, hence the test below.
  const auto& params = request["params"];
  if (params.contains("language") && params["language"].is_string()) {
    const std::string code = params["language"].get<std::string>();
    for (const auto& [c, name] : kNames)
      if (code == c) return name;
  }
  return LanguageManager::EN;
}

}  // namespace

// Options add up over several calls: each one sets its own switch and leaves the others alone, and
// none turns a switch off. "force-update=2.1" stores "2.1" as the version.
void LoginSwitches::Apply(const std::string& option) {
  const std::string forcePrefix = "force-update=";
  if (option == "maintenance") {
    maintenance = true;
  } else if (option.rfind(forcePrefix, 0) == 0) {
    forceUpdate = option.substr(forcePrefix.size());
    if (forceUpdate.empty()) throw std::runtime_error("login switch force-update needs a version");
  } else if (option == "agreement") {
    agreement = true;
  } else if (option == "notice") {
    notice = true;
  } else if (option == "bad-payload") {
    badPayload = true;
  } else {
    throw std::runtime_error("unknown login switch: " + option);
  }
}

LoginService::LoginService(std::ostream& log, LoginSettings settings, LoginSwitches switches)
    : log_(log), settings_(std::move(settings)), switches_(std::move(switches)) {
  // Register cuts off the prefix by its length, so it must end in a slash: "/login" becomes
  // "/login/", and an empty prefix becomes "/".
  if (settings_.prefix.empty() || settings_.prefix.back() != '/') settings_.prefix += '/';
}

void LoginService::Register(DevServer& server) {
  // Set before the route is installed, so the first request already logs through the server. The
  // handler captures this, so the service must outlive any call to it.
  server_ = &server;
  // The login posts are small JSON texts.
  server.HandleWithBody(settings_.prefix, 64 * 1024, [this](const HttpRequest& request, HttpReply& reply) {
    // With prefix "/login/" the path "/login/auth" gives "auth". The min keeps substr from
    // throwing on a path shorter than the prefix; that yields an empty endpoint, which Handle
    // answers with 404.
    const std::string endpoint = request.path.substr(std::min(request.path.size(), settings_.prefix.size()));
    Answer a = Handle(request.method, endpoint, request.body);
    reply.SetText(a.status, a.body, a.status == 200 ? "application/json" : "text/plain");
  });
}

void LoginService::SetSwitches(const LoginSwitches& s) {
  std::lock_guard<std::mutex> g(mu_);
  switches_ = s;
}

LoginSwitches LoginService::switches() const {
  std::lock_guard<std::mutex> g(mu_);
  return switches_;
}

void LoginService::Log(const std::string& line) {
  // Through the server's log once registered, so the line never interleaves with request lines.
  if (server_) {
    server_->LogLine(line);
    return;
  }
  std::lock_guard<std::mutex> g(mu_);
  log_ << line << std::endl;
}

LoginService::Answer LoginService::Handle(const std::string& method, const std::string& endpoint,
                                          const std::string& body) {
  // The endpoint is judged before the method, so an unknown one gets 404 even for a GET, and 405
  // is left for known ones.
  if (endpoint != "auth" && endpoint != "new" && endpoint != "renew" && endpoint != "create" && endpoint != "confirm")
    return {404, "Not Found\n"};
  if (method != "POST") return {405, "Method Not Allowed\n"};
  return endpoint == "confirm" ? Confirm(body) : Login(endpoint, body);
}

LoginService::Answer LoginService::Login(const std::string& endpoint, const std::string& body) {
  // With exceptions turned off, a syntax error yields a discarded value, which must be tested
  // before LoginFault looks at it.
  nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  const std::string fault = request.is_discarded() ? "not JSON" : LoginFault(request);
  if (!fault.empty()) {
    Log("login: " + endpoint + " refused: " + fault);
    // A refusal is still HTTP 200; the client learns of it from the code "400" inside the JSON.
    return {200, Reply("400", "bad login request: " + fault, Json::object())};
  }
  const std::string puid = request["puid"].get<std::string>();
  // One copy is used for the whole answer, so a SetSwitches call in the meantime can't mix two
  // settings in one reply.
  const LoginSwitches sw = switches();
  std::string code = "0";
  Json payload = Json::object();
  // Independent of the branches below, so the update fields can also accompany a maintenance or a
  // bad payload.
  if (!sw.forceUpdate.empty()) {
    payload["lastVersion"] = sw.forceUpdate;
    payload["url"] = "https://store.example/app";
  }
  if (sw.maintenance) {
    code = "201";
    // Read once, so that finishedAt is exactly 3600 seconds after serverTime.
    const int64_t now = NowSeconds();
    payload["finishedAt"] = std::to_string(now + 3600);
    payload["serverTime"] = std::to_string(now);
  } else if (sw.badPayload) {
    // The code stays "0": the reply claims success while its ids are not numbers and its token is
    // empty.
    payload["pid"] = "x";
    payload["sid"] = "1";
    payload["userId"] = "y";
    payload["token"] = "";
  } else {
    int64_t pid = 0;
    bool confirmed = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = players_.find(puid);
      // The size is read before the insertion, so the first puid gets 100001 and the second
      // 100002. Ids stay unique because entries are never removed; lookup and insertion share one
      // lock, so two logins can't take the same number.
      if (it == players_.end()) it = players_.emplace(puid, 100001 + static_cast<int64_t>(players_.size())).first;
      pid = it->second;
      // The key is the user id, 500001 for player 100001. It must match the userId sent below,
      // since Confirm stores its flag under the id the client sends back.
      confirmed = confirmed_[pid + 400000];
      ++tokenCounter_;
    }
    const int64_t userId = pid + 400000;
    std::string cdn = settings_.cdn;
    // Without a configured cdn the client is pointed at this server's own port; before
    // registration there is none, and the field stays empty.
    if (cdn.empty() && server_) cdn = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
    payload["pid"] = std::to_string(pid);
    payload["sid"] = "1";
    payload["userId"] = std::to_string(userId);
    payload["token"] = NewToken();
    payload["cdn"] = cdn;
    payload["isReview"] = "0";
    payload["agreementOpen"] = sw.agreement;
    payload["agreementConfirm"] = confirmed;
    Json notices = Json::object();
    if (sw.notice) notices[NoticeLanguage(request)] = {{"title", "Welcome"}, {"content", "The development server is up."}};
    payload["noticeContents"] = std::move(notices);
    payload["md5"] = std::to_string(settings_.assetVersion);
    // The nested braces make an array holding one object with "host" and "port", the port being a
    // string.
    payload["addr"] = Json::array({{{"host", settings_.gameHost}, {"port", std::to_string(settings_.gamePort)}}});
  }
  // The puid comes from the client, so it is escaped: a line break in it can't start a second log
  // line.
  Log("login: " + endpoint + " puid=" + EscapeForLog(puid) + " code=" + code);
  // Only "0" and "201" reach this point, so any code but "0" is worded as maintenance; a new code
  // would need its own message.
  return {200, Reply(code, code == "0" ? "ok" : "maintenance", std::move(payload))};
}

LoginService::Answer LoginService::Confirm(const std::string& body) {
  nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("userId"))
    return {200, Reply("400", "bad confirmation", Json::object())};
  int64_t userId = 0;
  const auto& u = request["userId"];
  if (u.is_number_integer()) {
    userId = u.get<int64_t>();
  } else if (u.is_string()) {
    try {
      size_t used = 0;
      userId = std::stoll(u.get<std::string>(), &used);
      // stoll stops at the first character that is no digit: "500001x" uses 6 of 7 characters and
      // is refused. The same catch takes text without a number and values out of range.
      if (used != u.get<std::string>().size()) throw std::invalid_argument("trailing text");
    } catch (const std::exception&) {
      return {200, Reply("400", "bad confirmation", Json::object())};
    }
  } else {
    return {200, Reply("400", "bad confirmation", Json::object())};
  }
  const auto& c = request.contains("agreementConfirm") ? request["agreementConfirm"] : nlohmann::json();
  // An absent flag is null here and counts as no, as do the number 1 and any string but the three
  // listed.
  const bool yes = c.is_boolean() ? c.get<bool>() : (c.is_string() && (c == "true" || c == "True" || c == "1"));
  {
    std::lock_guard<std::mutex> g(mu_);
    // A later confirmation replaces the earlier one, so a no also withdraws a yes. The block ends
    // before Log, which may lock mu_ itself.
    confirmed_[userId] = yes;
  }
  Log("login: confirm userId=" + std::to_string(userId) + " agreementConfirm=" + (yes ? "true" : "false"));
  return {200, Reply("0", "ok", Json::object())};
}

}  // namespace devserver
