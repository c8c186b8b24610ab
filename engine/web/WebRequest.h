#pragma once
// The engine's own simple web request: one GET, HEAD or POST with an optional upload body,
// form and headers; the reply kept as text/bytes or written to a file; polled for isDone,
// progress and the outcome. Runs on the WebDriver, so it advances once per frame and all of
// its state changes happen on the main thread. Destroying a running request aborts it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/web/WebDriver.h"
#include "engine/web/WebTypes.h"

namespace engine {

class WebRequest {
 public:
  WebRequest(std::string url, std::string method);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  static std::unique_ptr<WebRequest> Get(const std::string& url);
  static std::unique_ptr<WebRequest> Head(const std::string& url);
  // POST of a raw body with its "Content-Type".
  static std::unique_ptr<WebRequest> Post(const std::string& url, std::string body,
                                          const std::string& contentType = "application/octet-stream");
  // POST of a form (url-encoded, or multipart when it has file fields).
  static std::unique_ptr<WebRequest> Post(const std::string& url, std::shared_ptr<const WebForm> form);

  // Set before SendWebRequest.
  std::string url;
  std::string method;
  int timeout = 0;  // whole request, seconds; 0 = none
  void SetRequestHeader(const std::string& name, const std::string& value);
  void SetUploadData(std::string data);
  void SetForm(std::shared_ptr<const WebForm> form);
  // Writes the reply body into a file instead of memory; with resume, continues after the
  // bytes already in it.
  void SetDownloadFile(const std::string& path, bool resume = false);
  WebLimits& limits() { return request_.limits; }

  // Starts the request; a second call raises InvalidOperationException.
  void SendWebRequest();
  // Ends a running request now: isDone, error "Request aborted". No effect once done.
  void Abort();
  // Aborts and frees the reply.
  void Dispose();

  bool isDone() const { return done_; }
  WebResult result() const { return response_.result; }
  const std::string& error() const { return response_.error; }
  bool isNetworkError() const { return result() == WebResult::ConnectionError || result() == WebResult::Aborted; }
  bool isHttpError() const { return result() == WebResult::ProtocolError; }
  long responseCode() const { return response_.status; }
  float downloadProgress() const;
  float uploadProgress() const;
  int64_t downloadedBytes() const { return received_; }
  // The reply body kept in memory (empty for file downloads).
  const std::string& text() const { return response_.body; }
  const std::string& data() const { return response_.body; }
  std::string GetResponseHeader(const std::string& name) const { return response_.header(name); }

 private:
  HttpRequest request_;
  HttpResponse response_;
  WebRequestId id_ = 0;
  bool sent_ = false;
  bool done_ = false;
  int64_t received_ = 0, expected_ = -1, sent_bytes_ = 0, sendTotal_ = 0;
};

}  // namespace engine
