#pragma once
// The report endpoints of the development server: telemetry records (POST to the report
// path, the client's report URL) and GM step logs (POST to the GM log path, the client's GM
// log URL). Each posted JSON object is recorded and logged on one line; GET on either path
// answers the records of that kind so far as a JSON array. Thread-safe.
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
  };

  // A posted body may hold this many bytes (a GM log carries a stack trace).
  static constexpr size_t kMaxBodyBytes = 256 * 1024;
  // Records kept per kind; the oldest go first beyond it.
  static constexpr size_t kMaxRecords = 10000;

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
};

}  // namespace devserver
