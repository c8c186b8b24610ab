#pragma once
// One libcurl transfer with everything the web layer adds to it: TLS policy, redirect
// policy, body destinations (memory with a size limit, a file with resume, a queue of bytes
// handed over bit by bit), clock-driven limits and error texts. Private to engine/web: the
// asynchronous driver and the blocking client both run their transfers through it.
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/web/WebTypes.h"

namespace engine::webdetail {

// curl_global_init, once per process.
void EnsureCurlGlobal();

class Transfer {
 public:
  enum class Sink { Memory, File, Queue };

  // Throws ScriptError (ArgumentException) for a request that cannot be sent at all
  // (empty URL, header with line breaks, bad range).
  explicit Transfer(HttpRequest request, bool queueBody = false);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() const { return easy_; }
  const HttpRequest& request() const { return req_; }
  Sink sink() const { return sink_; }

  // Clock-driven limits. Returns a non-empty reason when the transfer must end now.
  std::string CheckLimits(double now);
  void Start(double now);

  // Finishes the transfer with curl's result (or with the owner's reason when it ended the
  // transfer itself) and fills the response. Closes the file.
  HttpResponse Finish(CURLcode code, const std::string& ownerReason = {});

  // Queue sink: bytes received and not yet taken.
  std::string& queued() { return queue_; }
  bool paused() const { return paused_; }
  void SetPaused(bool p) { paused_ = p; }
  size_t queueCap() const { return queueCap_; }

  // Progress of the current response body.
  int64_t received() const { return received_; }
  int64_t expected() const;  // -1 when unknown
  int64_t uploaded() const { return uploaded_; }
  int64_t uploadTotal() const { return uploadTotal_; }
  long status() const { return status_; }
  bool headersDone() const { return headersDone_; }
  const HttpHeaders& headers() const { return headers_; }
  bool connected() const { return connected_; }

 private:
  static size_t WriteCb(char* data, size_t size, size_t n, void* self);
  static size_t HeaderCb(char* data, size_t size, size_t n, void* self);
  static int ProgressCb(void* self, curl_off_t dlt, curl_off_t dln, curl_off_t ult, curl_off_t uln);
  static int PrereqCb(void* self, char*, char*, int, int);
  static CURLcode SslCtxCb(CURL*, void* sslctx, void* self);

  size_t OnWrite(const char* data, size_t len);
  size_t OnHeader(const char* data, size_t len);
  bool OpenTarget();
  int64_t Limit() const;

  HttpRequest req_;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::string postBody_;
  std::string extraCa_;
  char errbuf_[CURL_ERROR_SIZE] = {};

  Sink sink_ = Sink::Memory;
  std::string body_;
  std::string queue_;
  size_t queueCap_ = 0;
  bool paused_ = false;
  FILE* file_ = nullptr;
  int64_t resumeFrom_ = 0;     // bytes on disk asked to be skipped
  int64_t resumedFrom_ = 0;    // bytes kept because the server honoured the range
  bool targetOpened_ = false;

  long status_ = 0;
  std::string statusLine_;
  HttpHeaders headers_;
  bool headersDone_ = false;
  bool connected_ = false;
  int64_t received_ = 0;
  int64_t declaredLength_ = -1;
  int64_t uploaded_ = 0;
  int64_t uploadTotal_ = 0;

  // Why a callback refused data (reply too large, file error).
  std::string sinkError_;

  double startTime_ = 0;
  double lastActivity_ = 0;
  int64_t lastMoved_ = 0;
};

}  // namespace engine::webdetail
