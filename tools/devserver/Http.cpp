/*
 * Turns the bytes of a request head into an HttpRequest and supplies the text helpers that replies
 * and log lines need, without touching a socket. ParseRequestHead leads: it splits the request
 * line, checks the method and header names with IsToken, decodes the path with PercentDecode, and
 * stops at the first fault with the status to answer, 0 meaning success. It reads through views of
 * the caller's buffer but copies what it keeps, so the buffer may go afterwards. Headers are
 * appended to the result, so each request needs a fresh HttpRequest.
 */
#include "tools/devserver/Http.h"

#include <unistd.h>

#include <cctype>

namespace devserver {

namespace {
// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// may hold.
bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// An empty string is refused, which rules out an empty method and a header line that starts with
// its colon.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

// The comparison is exact and the parser stores names in lower case, so a lowerName with capitals
// finds nothing.
std::optional<std::string> HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [k, v] : headers)
    if (k == lowerName) return v;
  return std::nullopt;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Replaces the body and lets go of any file, but keeps the headers already set and adds
// Content-Type after them.
void HttpReply::SetText(int s, std::string text, std::string contentType) {
  status = s;
  headers.emplace_back("Content-Type", std::move(contentType));
  body.clear();
  body.push_back(BodyPiece{std::move(text), 0, 0});
  file.reset();
}

int64_t HttpReply::BodySize() const {
  int64_t n = 0;
  // Counts a piece's text and its file range together: 10 characters of text with a length of 500
  // give 510.
  for (const auto& p : body) n += static_cast<int64_t>(p.text.size()) + p.length;
  return n;
}

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both digits must lie inside the string: in "a%4" the escape starts at 1, and 1 + 2 reaches
    // the size 3, so it is malformed.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexValue(s[i + 1]);
    int lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string EscapeForLog(std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // '%' is escaped too, so an escape in the output can't be confused with one in the input: "a
    // b%" becomes "a%20b%25".
    if (c <= 0x20 || c >= 0x7f || c == '%' || c == '?') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

int ParseRequestHead(std::string_view head, HttpRequest& out) {
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);

  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces are allowed. With no first space sp2 is npos as well, so this one test
  // covers both missing separators.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  out.method = std::string(line.substr(0, sp1));
  out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(out.method)) return 400;
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(version[7]))) {
    // "HTTP/2.0" gets 505 as a version not spoken here, while "FTP/1.0" is no HTTP at all and gets
    // 400.
    return version.substr(0, 5) == "HTTP/" ? 505 : 400;
  }
  out.minorVersion = version[7] - '0';
  // Only origin-form targets ("/path?query") are served.
  if (out.target.empty() || out.target.front() != '/') return 400;
  for (char c : out.target)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return 400;
  // The query is cut off before decoding, so an escaped question mark stays in the path:
  // "/a%3Fb?x=1" gives path "/a?b" and query "x=1".
  size_t q = out.target.find('?');
  std::string_view rawPath = std::string_view(out.target).substr(0, q);
  if (q != std::string::npos) out.query = out.target.substr(q + 1);
  auto decoded = PercentDecode(rawPath);
  if (!decoded) {
    out.path = std::string(rawPath);
    return 400;
  }
  out.path = std::move(*decoded);
  // Checked again after decoding, since "%0A" or "%00" passes the test on the raw target and only
  // now becomes a control character. Decoded spaces and non-ASCII bytes are allowed.
  for (char c : out.path)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) return 400;

  while (!head.empty()) {
    lineEnd = head.find("\r\n");
    line = head.substr(0, lineEnd);
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 400;
    std::string_view name = line.substr(0, colon);
    if (!IsToken(name)) return 400;  // also refuses folded lines and a space before the colon
    std::string_view value = Trim(line.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return 400;
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers.emplace_back(std::move(lower), std::string(value));
  }
  return 0;
}

}  // namespace devserver
