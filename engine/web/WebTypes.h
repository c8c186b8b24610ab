#pragma once
// Plain types shared by the asynchronous driver, the blocking client and the simple web
// request: request descriptions, forms, results.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// How a request ended. ConnectionError covers every network failure (refused, name lookup,
// TLS verification, time-outs, stalls, dropped connections, refused redirects);
// ProtocolError is an HTTP answer with a status of 400 or above; DataProcessingError is a
// reply that could not be taken (too large, the target file could not be written).
enum class WebResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError, Aborted };

const char* WebResultName(WebResult r);

// Header names compare without case.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

// A POST form: url-encoded fields, or multipart when any file field is present (or when
// multipart is asked for).
class WebForm {
 public:
  struct Part {
    std::string name;
    std::string data;
    std::string fileName;     // empty for a plain field
    std::string contentType;  // empty: "application/octet-stream" for files
    bool isFile = false;
  };

  void AddField(std::string name, std::string value);
  // A file field from memory.
  void AddBinaryData(std::string name, std::string data, std::string fileName, std::string contentType = {});
  void SetMultipart(bool on) { forceMultipart_ = on; }

  bool multipart() const;
  const std::vector<Part>& parts() const { return parts_; }
  bool empty() const { return parts_.empty(); }
  // "a=1&b=two" with every name and value percent-encoded.
  std::string UrlEncoded() const;

 private:
  std::vector<Part> parts_;
  bool forceMultipart_ = false;
};

// Percent-encoding of one form component (unreserved characters stay, space is "+").
std::string UrlEncodeComponent(const std::string& s);
// The URL without its query and fragment: the only form of a URL that reaches a log.
std::string UrlForLog(const std::string& url);

struct ByteRange {
  int64_t from = 0;
  int64_t to = -1;  // inclusive; -1 means to the end
};

// Limits shared by all request kinds. Times are seconds on the web layer's clock;
// 0 switches a limit off.
struct WebLimits {
  double connectTimeout = 10.0;  // until the connection (with TLS) is up
  double totalTimeout = 0.0;     // from the start to the end of the transfer
  double stallTimeout = 60.0;    // no byte moved for this long
  // 0: the sink's default, 64 MiB for a body kept in memory and none for file and fragment
  // downloads (bundles may be larger); a positive value limits every sink.
  int64_t maxReplyBytes = 0;
  int maxRedirects = 5;
};

// One asynchronous request.
struct HttpRequest {
  std::string url;
  std::string method = "GET";  // GET, POST, HEAD, PUT, DELETE
  HttpHeaders headers;
  std::optional<std::string> body;        // raw body
  std::shared_ptr<const WebForm> form;    // takes precedence over body
  std::string downloadPath;               // non-empty: stream the body into this file
  bool resume = false;                    // with downloadPath: continue after the bytes on disk
  std::optional<ByteRange> range;
  size_t fragmentSize = 0;                // >0: hand the body over in fragments, keep nothing
  bool http10 = false;
  WebLimits limits;
};

struct HttpResponse {
  WebResult result = WebResult::InProgress;
  long status = 0;
  std::string error;        // empty on success
  HttpHeaders headers;      // of the final response
  std::string body;         // memory mode only
  int64_t bytesReceived = 0;  // body bytes of this transfer
  int64_t resumedFrom = 0;    // bytes that were already on disk and were kept
  std::string effectiveUrl;   // after redirects

  bool ok() const { return result == WebResult::Success; }
  bool isNetworkError() const { return result == WebResult::ConnectionError; }
  bool isHttpError() const { return result == WebResult::ProtocolError; }
  std::string header(const std::string& name) const;
};

}  // namespace engine
