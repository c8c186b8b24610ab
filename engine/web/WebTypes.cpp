/*
 * Implements the helpers behind the web types: header lookup without case, form building and
 * encoding, and URL shortening for logs. A WebForm gathers its parts in order, multipart() tells
 * which encoding they call for, and UrlEncoded() joins them through UrlEncodeComponent. The
 * functions work on their arguments and members only and report a missing header as an empty
 * string.
 */
#include "engine/web/WebTypes.h"

#include <cctype>

namespace engine {

const char* WebResultName(WebResult r) {
  switch (r) {
    case WebResult::InProgress: return "InProgress";
    case WebResult::Success: return "Success";
    case WebResult::ConnectionError: return "ConnectionError";
    case WebResult::ProtocolError: return "ProtocolError";
    case WebResult::DataProcessingError: return "DataProcessingError";
    case WebResult::Aborted: return "Aborted";
  }
  return "Unknown";
}

// Orders by the first differing lower-cased byte, then by length: "Accept" comes before
// "Accept-Encoding", and "ETag" equals "etag". The casts matter because tolower is undefined for
// negative char values.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// An absent header and one with an empty value look the same here. If a name occurs several times,
// only one of its values is returned.
std::string HttpResponse::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void WebForm::AddField(std::string name, std::string value) {
  parts_.push_back(Part{std::move(name), std::move(value), {}, {}, false});
}

void WebForm::AddBinaryData(std::string name, std::string data, std::string fileName, std::string contentType) {
  // A file part thus always has a file name; an empty contentType is stored as it is.
  if (fileName.empty()) fileName = "file.dat";
  parts_.push_back(Part{std::move(name), std::move(data), std::move(fileName), std::move(contentType), true});
}

bool WebForm::multipart() const {
  if (forceMultipart_) return true;
  for (const auto& p : parts_) {
    if (p.isFile) return true;
  }
  return false;
}

// Works byte by byte, so each byte of a UTF-8 character gets its own escape: "a b&c" becomes
// "a+b%26c". The loop variable must be unsigned, or a byte such as 0xE9 could give a negative
// index into hex; here it gives 14 and 9, so "%E9".
std::string UrlEncodeComponent(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string WebForm::UrlEncoded() const {
  std::string out;
  for (const auto& p : parts_) {
    // An empty out reliably means the first part, since even a part with empty name and value adds
    // "=".
    if (!out.empty()) out.push_back('&');
    out += UrlEncodeComponent(p.name);
    out.push_back('=');
    out += UrlEncodeComponent(p.data);
  }
  return out;
}

std::string UrlForLog(const std::string& url) {
  size_t cut = url.find_first_of("?#");
  std::string base = cut == std::string::npos ? url : url.substr(0, cut);
  // Credentials in the authority ("user:pass@host") never reach a log either.
  size_t scheme = base.find("://");
  size_t authStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t authEnd = base.find('/', authStart);
  if (authEnd == std::string::npos) authEnd = base.size();
  size_t at = base.rfind('@', authEnd);
  if (at != std::string::npos && at >= authStart) base.erase(authStart, at + 1 - authStart);
  return base;
}

}  // namespace engine
