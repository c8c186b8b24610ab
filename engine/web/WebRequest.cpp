/*
 * Holds one web request's state and hands the transfer to WebDriver. The setters and factories
 * fill request_ until SendWebRequest copies in url, method and timeout and starts it. From then on
 * two callbacks feed the progress counters and finally response_, which the getters and progress
 * methods read. sent_ and done_ mark the stages: sent_ blocks further changes, done_ makes Abort
 * do nothing.
 */
#include "engine/web/WebRequest.h"

#include "engine/value/ScriptError.h"

namespace engine {

WebRequest::WebRequest(std::string u, std::string m) : url(std::move(u)), method(std::move(m)) {}

// Cancels a transfer still running, because its callbacks hold this object's address.
WebRequest::~WebRequest() { Abort(); }

std::unique_ptr<WebRequest> WebRequest::Get(const std::string& url) { return std::make_unique<WebRequest>(url, "GET"); }

std::unique_ptr<WebRequest> WebRequest::Head(const std::string& url) {
  return std::make_unique<WebRequest>(url, "HEAD");
}

std::unique_ptr<WebRequest> WebRequest::Post(const std::string& url, std::string body, const std::string& contentType) {
  auto r = std::make_unique<WebRequest>(url, "POST");
  r->SetUploadData(std::move(body));
  r->SetRequestHeader("Content-Type", contentType);
  return r;
}

std::unique_ptr<WebRequest> WebRequest::Post(const std::string& url, std::shared_ptr<const WebForm> form) {
  auto r = std::make_unique<WebRequest>(url, "POST");
  r->SetForm(std::move(form));
  return r;
}

// Replaces instead of adding: the erase drops every entry whose name is equal without case, so
// setting "content-type" removes an earlier "Content-Type". The multimap would otherwise keep
// both.
void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) errors::InvalidOperation("Request headers cannot be set after the request was sent");
  request_.headers.erase(name);
  request_.headers.emplace(name, value);
}

void WebRequest::SetUploadData(std::string data) {
  if (sent_) errors::InvalidOperation("The upload cannot be changed after the request was sent");
  request_.body = std::move(data);
}

void WebRequest::SetForm(std::shared_ptr<const WebForm> form) {
  if (sent_) errors::InvalidOperation("The form cannot be changed after the request was sent");
  request_.form = std::move(form);
}

void WebRequest::SetDownloadFile(const std::string& path, bool resume) {
  if (sent_) errors::InvalidOperation("The download handler cannot be changed after the request was sent");
  request_.downloadPath = path;
  request_.resume = resume;
}

void WebRequest::SendWebRequest() {
  if (sent_) errors::InvalidOperation("The request has already been sent");
  if (timeout < 0) errors::ArgumentOutOfRange("timeout");
  request_.url = url;
  request_.method = method;
  // Overwrites a totalTimeout set through limits(), even when timeout is 0, which switches that
  // limit off. The other limits stay as the caller set them.
  request_.limits.totalTimeout = static_cast<double>(timeout);
  HttpCallbacks cb;
  // The driver never calls back after Cancel, and the destructor cancels: `this` is safe.
  cb.onProgress = [this](int64_t rec, int64_t exp, int64_t snt, int64_t tot) {
    received_ = rec;
    expected_ = exp;
    sent_bytes_ = snt;
    sendTotal_ = tot;
  };
  cb.onDone = [this](HttpResponse& r) {
    // The reply is moved out of the driver's object, so the byte count on the next line must be
    // read from response_, not from r.
    response_ = std::move(r);
    received_ = response_.bytesReceived;
    done_ = true;
    id_ = 0;
  };
  id_ = WebDriver::Instance().Start(request_, std::move(cb));
  // Set last, so an exception from the checks or from Start leaves the request unsent and still
  // open to changes.
  sent_ = true;
}

// Before sending this does nothing, and the request can still be sent later. Otherwise the partial
// reply is replaced by an empty one marked Aborted, while the progress counters keep their last
// values.
void WebRequest::Abort() {
  if (!sent_ || done_) return;
  WebDriver::Instance().Cancel(id_);
  id_ = 0;
  done_ = true;
  response_ = HttpResponse{};
  response_.result = WebResult::Aborted;
  response_.error = "Request aborted";
}

// Frees only the body's memory; result, status, error and headers stay readable.
void WebRequest::Dispose() {
  Abort();
  response_.body.clear();
  response_.body.shrink_to_fit();
}

// A success counts as 1 even if the length was never known. Until a length is known expected_ is
// -1 and the result is 0; with 512 of 2048 bytes it is 0.25. Values above 1 are cut to 1.
float WebRequest::downloadProgress() const {
  if (done_ && response_.ok()) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  double p = static_cast<double>(received_) / static_cast<double>(expected_);
  return p > 1.0 ? 1.0f : static_cast<float>(p);
}

float WebRequest::uploadProgress() const {
  if (done_ && response_.ok()) return 1.0f;
  if (sendTotal_ <= 0) return 0.0f;
  double p = static_cast<double>(sent_bytes_) / static_cast<double>(sendTotal_);
  return p > 1.0 ? 1.0f : static_cast<float>(p);
}

}  // namespace engine
