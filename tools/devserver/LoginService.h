#pragma once
// The development login service: the client posts its login JSON (keys "plat", "puid",
// "ptoken", "encode", "guid", "params", "device", "clientVersion", "zoneId", "roleId") as the
// raw body to <prefix>auth (and to the new-account, renew and create-role endpoints beside
// it) and gets {"code", "msg", "payload"}. An accepted login's payload holds the session
// ("pid", "sid", "userId", "token"), the content root ("cdn"), "isReview", the asset version
// ("md5"), the game-server addresses ("addr", pointing at the development game server), the
// agreement flags and the notices. <prefix>confirm takes {"userId", "agreementConfirm"}.
//
// Switches walk the other roads of the client by hand:
//  - maintenance: code "201" with "finishedAt" (an hour ahead) and "serverTime";
//  - force-update=<version>: "lastVersion" = version and "url" = a store page;
//  - agreement: "agreementOpen" true until the player has confirmed;
//  - notice: one login notice in "noticeContents", under the name of the language the login
//    asks in (its "params"."language" code; English for others);
//  - bad-payload: code 0 with a payload that a client must refuse ("pid" not a number, no
//    agreement flags).
// A post that is not a login JSON is answered with code "400" and a "msg" naming the fault.
//
// One log line per request: endpoint, puid and reply code. Signatures, session ids and
// tokens are never logged.
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "tools/devserver/DevServer.h"

namespace devserver {

struct LoginSwitches {
  bool maintenance = false;
  std::string forceUpdate;  // the newest client version; "" off
  bool agreement = false;
  bool notice = false;
  bool badPayload = false;
  // One option text: "maintenance", "force-update=<version>", "agreement", "notice",
  // "bad-payload". Throws std::runtime_error naming the fault.
  void Apply(const std::string& option);
};

struct LoginSettings {
  // The game server the addresses point at.
  std::string gameHost = "127.0.0.1";
  int gamePort = 0;
  // The content root handed out as "cdn"; "" gives this server's own root
  // ("http://127.0.0.1:<port>/").
  std::string cdn;
  // The asset version handed out as "md5".
  int32_t assetVersion = 1;
  // The URL prefix of the endpoints.
  std::string prefix = "/login/";
};

class LoginService : public DevService {
 public:
  LoginService(std::ostream& log, LoginSettings settings, LoginSwitches switches = {});
  std::string name() const override { return "login"; }
  void Register(DevServer& server) override;

  void SetSwitches(const LoginSwitches& s);
  LoginSwitches switches() const;

  // The answer to one request (method, endpoint after the prefix, body): HTTP status and
  // reply text. Public so that the service can be driven without a socket.
  struct Answer {
    int status = 200;
    std::string body;
  };
  Answer Handle(const std::string& method, const std::string& endpoint, const std::string& body);

 private:
  Answer Login(const std::string& endpoint, const std::string& body);
  Answer Confirm(const std::string& body);
  void Log(const std::string& line);

  std::ostream& log_;
  LoginSettings settings_;
  DevServer* server_ = nullptr;
  mutable std::mutex mu_;
  LoginSwitches switches_;
  std::map<std::string, int64_t> players_;  // puid -> player id
  std::map<int64_t, bool> confirmed_;       // user id -> agreement confirmed
  uint64_t tokenCounter_ = 0;
};

}  // namespace devserver
