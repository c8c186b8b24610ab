#pragma once
// The HTTP/1.1 pieces the development server speaks: a parsed request head, a reply whose body
// is text and file ranges streamed from an open file (never copied into memory), and the
// parsing and escaping helpers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent: path and query
  std::string path;     // percent-decoded, without the query
  std::string query;    // raw, after the first '?'
  int minorVersion = 1; // HTTP/1.<minor>
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;     // only for routes that take a body
  // The value of the first header with this (lower-case) name, or nullopt.
  std::optional<std::string> header(std::string_view lowerName) const;
};

// A file opened for a reply; closed when the last reply holding it is gone.
class OpenFile {
 public:
  explicit OpenFile(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  int64_t size() const { return size_; }

 private:
  int fd_;
  int64_t size_;
};

// One piece of a reply body: `text`, then `length` bytes of the reply's file from `offset`.
struct BodyPiece {
  std::string text;
  int64_t offset = 0;
  int64_t length = 0;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added on sending
  std::vector<BodyPiece> body;
  std::shared_ptr<OpenFile> file;  // the file the pieces' ranges are read from
  bool close = false;              // close the connection after this reply

  void SetText(int status, std::string text, std::string contentType = "text/plain");
  int64_t BodySize() const;
};

// The reason phrase of a status ("Not Found").
const char* StatusText(int status);

// Decodes %XX escapes; nullopt for a malformed escape. '+' is kept as is (it is a path).
std::optional<std::string> PercentDecode(std::string_view s);

// `s` with control characters, space, DEL, non-ASCII bytes, '%' and '?' written as %XX, so
// that a logged path is one field on one line and never looks like it carries a query.
std::string EscapeForLog(std::string_view s);

// Parses a request head (the bytes before the blank line, without it). On failure returns
// the status to answer (400, 501, 505) and leaves `out` partly filled.
int ParseRequestHead(std::string_view head, HttpRequest& out);

}  // namespace devserver
