/*
 * Takes posted JSON objects on two paths, keeps the recent ones in memory and lists them back as a
 * JSON array. Register has to run before a request is served, since it stores the server whose log
 * Serve writes to. Serve checks a post for depth before parsing it, then summarises, stores, logs
 * and answers it. Both kinds share one vector under one mutex, but the limits are counted per
 * kind, so a flood of one kind does not push out records of the other.
 */
#include "tools/devserver/ReportService.h"

#include <algorithm>
#include <utility>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;

const char* KindName(ReportService::Kind kind) { return kind == ReportService::Kind::GM ? "gm" : "telemetry"; }

// The fields that name a record, as JSON text (quoted and escaped, so one record is one line).
std::string Summary(ReportService::Kind kind, const Json& body) {
  // Event fields are read from "params" when that is an object, otherwise from the body itself.
  // The contains test must come first, because operator[] on a const object is undefined for a
  // missing key.
  const Json& fields = body.contains("params") && body["params"].is_object() ? body["params"] : body;
  std::string out;
  auto add = [&](const Json& from, const char* key) {
    if (!from.contains(key)) return;
    out += std::string(" ") + key + "=" + from[key].dump(-1, ' ', true, Json::error_handler_t::replace);
  };
  if (kind == ReportService::Kind::GM) {
    add(body, "logId");
    add(body, "eventKey");
  } else {
    add(body, "funcName");
    add(fields, "eventName");
    add(fields, "eventKey");
    add(fields, "eventValue");
  }
  return out;
}

// Whether no array or object in `text` nests deeper than `limit`, counted over the text
// without building anything (brackets inside strings do not count). Whether it is JSON at
// all is left to the parser.
bool NestedAtMost(const std::string& text, size_t limit) {
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // An escaped quote does not end the string, so in "a\"[" the bracket stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

ReportService::ReportService(std::string reportPath, std::string gmPath)
    : reportPath_(std::move(reportPath)), gmPath_(std::move(gmPath)) {}

void ReportService::Register(DevServer& server) {
  server_ = &server;
  server.HandleWithBody(reportPath_, kMaxBodyBytes,
                        [this](const HttpRequest& request, HttpReply& reply) { Serve(Kind::Telemetry, request, reply); });
  server.HandleWithBody(gmPath_, kMaxBodyBytes,
                        [this](const HttpRequest& request, HttpReply& reply) { Serve(Kind::GM, request, reply); });
}

std::vector<ReportService::Record> ReportService::records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_;
}

std::vector<ReportService::Record> ReportService::records(Kind kind) const {
  std::vector<Record> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& r : records_)
    if (r.kind == kind) out.push_back(r);
  return out;
}

void ReportService::Serve(Kind kind, const HttpRequest& request, HttpReply& reply) {
  const std::string& path = kind == Kind::GM ? gmPath_ : reportPath_;
  if (request.path != path) {
    reply.SetText(404, "Not Found\n");
    return;
  }
  if (request.method == "GET" || request.method == "HEAD") {
    Json list = Json::array();
    // The list is built from a copy, so the lock is not held while the JSON is written out.
    for (const auto& r : records(kind)) list.push_back(r.body);
    reply.SetText(200, list.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    return;
  }
  if (request.method != "POST") {
    reply.SetText(405, "Method Not Allowed\n");
    reply.headers.emplace_back("Allow", "GET, HEAD, POST");
    return;
  }
  if (!NestedAtMost(request.body, kMaxDepth)) {
    reply.SetText(400, "Bad Request: nested deeper than " + std::to_string(kMaxDepth) + " levels\n");
    return;
  }
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    reply.SetText(400, "Bad Request: a JSON object is expected\n");
    return;
  }
  // Built before the body is moved into its record below.
  const std::string line = std::string("report ") + KindName(kind) + Summary(kind, body);
  {
    const size_t k = static_cast<size_t>(kind);
    const size_t bytes = request.body.size();
    std::lock_guard<std::mutex> lock(mu_);
    // With 4194000 bytes held and 1000 arriving, the sum passes 4194304, so the oldest records of
    // this kind go until the new one fits. A count above zero means find_if finds a record, and a
    // body within kMaxBodyBytes fits once the kind is empty.
    while (count_[k] > 0 && (count_[k] >= kMaxRecords || bytes_[k] + bytes > kMaxStoredBytes)) {
      auto oldest = std::find_if(records_.begin(), records_.end(), [kind](const Record& r) { return r.kind == kind; });
      --count_[k];
      bytes_[k] -= oldest->bytes;
      records_.erase(oldest);
    }
    records_.push_back(Record{kind, std::move(body), bytes});
    ++count_[k];
    bytes_[k] += bytes;
  }
  server_->LogLine(line);
  reply.SetText(200, "{\"code\":0}", "application/json");
}

}  // namespace devserver
