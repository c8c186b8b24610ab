#pragma once
// The report endpoints of the development server: telemetry records (POST to the report
// path, the client's report URL) and GM step logs (POST to the GM log path, the client's GM
// log URL). Each posted JSON object is recorded and logged on one line; GET on either path
// answers the records of that kind so far as a JSON array. Bodies nested deeper than
// kMaxDepth are refused before they are parsed (writing such a tree back out would recurse
// that deep). Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/devserver/DevServer.h"

namespace devserver {

class ReportService : public DevService {
 public:
  enum class Kind { Telemetry, GM };
  struct Record {
    Kind kind;
    nlohmann::ordered_json body;
    size_t bytes = 0;  // the size of the posted body
  };

  // A posted body may hold this many bytes (a GM log carries a stack trace).
  static constexpr size_t kMaxBodyBytes = 256 * 1024;
  // Arrays and objects nested deeper than this are refused (400); the client's records
  // nest three or four levels.
  static constexpr size_t kMaxDepth = 64;
  // Records kept per kind, by number and by the posted bytes they came from; the oldest go
  // first beyond either.
  static constexpr size_t kMaxRecords = 10000;
  static constexpr size_t kMaxStoredBytes = 4 * 1024 * 1024;

  // Records are logged through the server the service is registered on.
  explicit ReportService(std::string reportPath = "/report", std::string gmPath = "/gmlog");
  std::string name() const override { return "report"; }
  void Register(DevServer& server) override;

  // Every record so far, in arrival order.
  std::vector<Record> records() const;
  std::vector<Record> records(Kind kind) const;

 private:
  void Serve(Kind kind, const HttpRequest& request, HttpReply& reply);

  DevServer* server_ = nullptr;
  std::string reportPath_;
  std::string gmPath_;
  mutable std::mutex mu_;
  std::vector<Record> records_;
  // Per kind (indexed by Kind): the records held and the posted bytes they came from.
  size_t count_[2] = {0, 0};
  size_t bytes_[2] = {0, 0};
};

}  // namespace devserver
