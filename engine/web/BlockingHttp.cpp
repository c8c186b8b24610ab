/*
 * Runs one libcurl transfer to completion on the calling thread. A stream pairs a Transfer with a
 * multi handle of its own, and Pump is the single step that moves data, notices the end and
 * applies cancel and time-outs. Open pumps until the final headers are in and leaves the rest to
 * Read; Fetch pumps to the end. Every way out passes through End, which detaches the handle and
 * stores the outcome.
 */
#include "engine/web/BlockingHttp.h"

#include <cstring>

#include "engine/web/CurlSetup.h"
#include "engine/web/WebConfig.h"

namespace engine {

using webdetail::Transfer;

namespace {
CURLM* M(void* p) { return static_cast<CURLM*>(p); }
}  // namespace

HttpBodyStream::HttpBodyStream(std::unique_ptr<Transfer> t, std::shared_ptr<Clock> clock,
                               const std::atomic<bool>* cancel)
    : t_(std::move(t)), clock_(std::move(clock)), cancel_(cancel) {
  multi_ = curl_multi_init();
  // The clock starts before the handle is added, so connecting counts towards the time-outs.
  t_->Start(clock_->Now());
  curl_multi_add_handle(M(multi_), t_->easy());
}

HttpBodyStream::~HttpBodyStream() {
  // Detaches the easy handle before the multi handle is freed; t_, which owns the easy handle, is
  // destroyed after this body.
  Close();
  if (multi_) curl_multi_cleanup(M(multi_));
}

long HttpBodyStream::status() const { return t_->status(); }
const HttpHeaders& HttpBodyStream::headers() const { return t_->headers(); }
std::string HttpBodyStream::header(const std::string& name) const {
  auto it = t_->headers().find(name);
  return it == t_->headers().end() ? std::string() : it->second;
}
int64_t HttpBodyStream::contentLength() const { return t_->expected(); }

bool HttpBodyStream::FinalHeadersIn() const {
  if (!t_->headersDone()) return false;
  long s = t_->status();
  // A 1xx block is only an interim answer. A redirect counts as final when following is off or it
  // has no Location.
  if (s < 200) return false;
  bool followed = s >= 300 && s < 400 && t_->request().limits.maxRedirects > 0 &&
                  t_->headers().find("Location") != t_->headers().end();
  return !followed;
}

void HttpBodyStream::End(int code, const std::string& reason) {
  // The first outcome wins; later calls change nothing.
  if (finished_) return;
  finished_ = true;
  curl_multi_remove_handle(M(multi_), t_->easy());
  response_ = t_->Finish(static_cast<CURLcode>(code), reason);
  if (!response_.ok()) {
    WebConfig::Log(WebLogLevel::Warning,
                   "web request fail,url=" + UrlForLog(t_->request().url) + " error=" + response_.error);
  }
}

void HttpBodyStream::Pump(bool wait) {
  if (finished_) return;
  int running = 0;
  curl_multi_perform(M(multi_), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(M(multi_), &left)) {
    if (msg->msg == CURLMSG_DONE) {
      // The result is passed by value because removing the handle inside End invalidates msg.
      End(msg->data.result, {});
      return;
    }
  }
  if (cancel_ && cancel_->load()) {
    // Finish compares this exact text to report Aborted and not a connection error.
    End(CURLE_ABORTED_BY_CALLBACK, "Request aborted");
    return;
  }
  std::string reason = t_->CheckLimits(clock_->Now());
  if (!reason.empty()) {
    End(CURLE_ABORTED_BY_CALLBACK, reason);
    return;
  }
  if (t_->sink() == Transfer::Sink::Queue && t_->paused() && t_->queued().size() < t_->queueCap()) {
    // Cleared before the call because curl_easy_pause may deliver data at once, and the write
    // callback may then pause again.
    t_->SetPaused(false);
    curl_easy_pause(t_->easy(), CURLPAUSE_CONT);
    return;
  }
  if (wait && !t_->paused()) curl_multi_poll(M(multi_), nullptr, 0, BlockingHttpClient::kPollMs, nullptr);
}

size_t HttpBodyStream::Read(char* buffer, size_t n) {
  if (n == 0) return 0;
  // A reference to the live queue, so the loop sees what Pump appends.
  std::string& q = t_->queued();
  while (q.empty() && !finished_) Pump(true);
  // Bytes that arrived before a failure are still handed over (a cut download keeps them
  // for its resume); the 0 after them comes with the error in result().
  if (q.empty()) return 0;
  size_t k = q.size() < n ? q.size() : n;
  std::memcpy(buffer, q.data(), k);
  q.erase(0, k);
  return k;
}

void HttpBodyStream::Close() {
  // Bytes already queued stay readable after this.
  if (!finished_ && t_) End(CURLE_ABORTED_BY_CALLBACK, "Request aborted");
}

BlockingHttpClient::BlockingHttpClient(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<RealClock>()) {}

std::unique_ptr<HttpBodyStream> BlockingHttpClient::Open(const HttpRequest& request,
                                                         const std::atomic<bool>* cancel) {
  auto t = std::make_unique<Transfer>(request, /*queueBody=*/true);
  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<HttpBodyStream> s(new HttpBodyStream(std::move(t), clock_, cancel));
  while (!s->finished_ && !s->FinalHeadersIn()) s->Pump(true);
  return s;
}

HttpResponse BlockingHttpClient::Fetch(const HttpRequest& request, const std::atomic<bool>* cancel) {
  HttpRequest r = request;
  // A fragment size would select the queue, which nothing drains here, and a large body would
  // pause for good.
  r.fragmentSize = 0;
  auto t = std::make_unique<Transfer>(std::move(r), /*queueBody=*/false);
  HttpBodyStream s(std::move(t), clock_, cancel);
  while (!s.finished_) s.Pump(true);
  return s.response_;
}

}  // namespace engine
