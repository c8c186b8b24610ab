#pragma once
// The blocking HTTP(S) client for worker threads: GET, HEAD, ranged GET, whole replies or the
// body as a stream, with the same TLS, redirect and size policy and the same time-outs
// (connect, total, stall) as the asynchronous driver, measured on a given clock. A cancel
// flag set from any thread ends a running call within one polling interval (50 ms).
// Each call owns its connection; nothing is shared between threads.
#include <atomic>
#include <memory>
#include <string>

#include "engine/runtime/Clock.h"
#include "engine/web/WebTypes.h"

namespace engine {

namespace webdetail {
class Transfer;
}

// A response body read chunk by chunk. Created by BlockingHttpClient::Open once the final
// response's headers are in (or the request failed).
class HttpBodyStream {
 public:
  ~HttpBodyStream();
  HttpBodyStream(const HttpBodyStream&) = delete;
  HttpBodyStream& operator=(const HttpBodyStream&) = delete;

  long status() const;
  const HttpHeaders& headers() const;
  std::string header(const std::string& name) const;
  // Body length announced by the server (-1 unknown).
  int64_t contentLength() const;

  // Reads up to n bytes, blocking until some arrive. Returns 0 at the end of the body or on
  // failure; result() then tells which.
  size_t Read(char* buffer, size_t n);
  // The outcome: InProgress while the body is still being read.
  const HttpResponse& result() const { return response_; }
  bool finished() const { return finished_; }
  // Ends the transfer now and frees the connection.
  void Close();

 private:
  friend class BlockingHttpClient;
  HttpBodyStream(std::unique_ptr<webdetail::Transfer> t, std::shared_ptr<Clock> clock,
                 const std::atomic<bool>* cancel);
  // Advances the transfer once; waits up to the polling interval for I/O.
  void Pump(bool wait);
  void End(int code, const std::string& reason);
  bool FinalHeadersIn() const;

  std::unique_ptr<webdetail::Transfer> t_;
  void* multi_ = nullptr;
  std::shared_ptr<Clock> clock_;
  const std::atomic<bool>* cancel_;
  HttpResponse response_;
  bool finished_ = false;
};

class BlockingHttpClient {
 public:
  // Time-outs run on the given clock; a real monotonic clock when null.
  explicit BlockingHttpClient(std::shared_ptr<Clock> clock = nullptr);

  // The whole reply: the body in memory (limited by limits.maxReplyBytes) or, with
  // downloadPath, in the file (with resume). Never throws for network trouble; throws
  // ScriptError (ArgumentException) for a request that cannot be sent.
  HttpResponse Fetch(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);
  // The reply with its body as a stream. The returned stream is never null.
  std::unique_ptr<HttpBodyStream> Open(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

  static constexpr int kPollMs = 50;

 private:
  std::shared_ptr<Clock> clock_;
};

}  // namespace engine
