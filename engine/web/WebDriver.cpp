/*
 * Runs HTTP transfers on one libcurl multi handle. Start registers a transfer in active_, and Tick
 * lets libcurl move data, gathers the results and limit violations, and turns them into a list of
 * events. Finished transfers move to delivering_, and only then are the callbacks run from that
 * list. Each event looks its request up again by id, which is how a cancellation from a callback
 * takes effect.
 */
#include "engine/web/WebDriver.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/web/CurlSetup.h"
#include "engine/web/WebConfig.h"

namespace engine {

using webdetail::Transfer;

// The two counters hold what the last progress event reported, so that Tick raises a new one only
// when a figure has changed.
struct WebDriver::Active {
  std::unique_ptr<Transfer> transfer;
  HttpCallbacks callbacks;
  int64_t reportedReceived = 0;
  int64_t reportedSent = 0;
};

namespace {
CURLM* M(void* p) { return static_cast<CURLM*>(p); }

// Requests to one host share a few kept-alive connections instead of opening one each.
void ConfigureMulti(void* m) { curl_multi_setopt(M(m), CURLMOPT_MAX_HOST_CONNECTIONS, 8L); }

std::function<double()> RealTimeSource() {
  auto clock = std::make_shared<RealClock>();
  return [clock] { return clock->Now(); };
}
}  // namespace

WebDriver& WebDriver::Instance() {
  static WebDriver driver;
  return driver;
}

WebDriver::WebDriver() : now_(RealTimeSource()) {
  // Has to come before any other libcurl call here.
  webdetail::EnsureCurlGlobal();
  multi_ = curl_multi_init();
  ConfigureMulti(multi_);
}

WebDriver::~WebDriver() {
  Clear();
  if (multi_) curl_multi_cleanup(M(multi_));
}

void WebDriver::Clear() {
  // Each easy handle must leave the multi handle before its Transfer is destroyed. Entries in
  // delivering_ were already detached by Tick.
  for (auto& [id, a] : active_) curl_multi_remove_handle(M(multi_), a->transfer->easy());
  active_.clear();
  delivering_.clear();
}

void WebDriver::ResetForTests() {
  WebDriver& d = Instance();
  d.Clear();
  // A fresh multi handle: no connection or TLS session survives into the next test.
  curl_multi_cleanup(M(d.multi_));
  d.multi_ = curl_multi_init();
  ConfigureMulti(d.multi_);
  d.now_ = RealTimeSource();
  d.nextId_ = 1;
}

void WebDriver::SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) {
    now_ = RealTimeSource();
    return;
  }
  now_ = [clock] { return clock->Now(); };
}

void WebDriver::SetClockSource(std::function<double()> now) { now_ = now ? std::move(now) : RealTimeSource(); }

double WebDriver::Now() const { return now_(); }

WebRequestId WebDriver::Start(HttpRequest request, HttpCallbacks callbacks) {
  auto a = std::make_unique<Active>();
  a->transfer = std::make_unique<Transfer>(std::move(request));
  a->callbacks = std::move(callbacks);
  a->transfer->Start(Now());
  CURLMcode rc = curl_multi_add_handle(M(multi_), a->transfer->easy());
  if (rc != CURLM_OK) errors::InvalidOperation(std::string("curl_multi_add_handle: ") + curl_multi_strerror(rc));
  WebRequestId id = nextId_++;
  // Tick reads this id back from a finished handle to find its request.
  curl_easy_setopt(a->transfer->easy(), CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  active_.emplace(id, std::move(a));
  return id;
}

bool WebDriver::Cancel(WebRequestId id) {
  // A finished request whose onDone is still pending can be cancelled too. Its handle has already
  // left the multi handle, so erasing the entry is enough.
  if (delivering_.erase(id) != 0) return true;
  auto it = active_.find(id);
  if (it == active_.end()) return false;
  curl_multi_remove_handle(M(multi_), it->second->transfer->easy());
  active_.erase(it);
  return true;
}

bool WebDriver::IsActive(WebRequestId id) const { return active_.count(id) != 0 || delivering_.count(id) != 0; }
size_t WebDriver::ActiveCount() const { return active_.size() + delivering_.size(); }

void WebDriver::Wait(int maxMs) {
  // With nothing running there is no socket to wake the poll, so it would just sleep for the whole
  // time.
  if (active_.empty() || maxMs <= 0) return;
  curl_multi_poll(M(multi_), nullptr, 0, maxMs, nullptr);
}

void WebDriver::Tick() {
  if (inTick_ || active_.empty()) return;
  inTick_ = true;

  int running = 0;
  curl_multi_perform(M(multi_), &running);

  // Collect what happened; callbacks run only after libcurl is out of the way.
  struct Event {
    enum Kind { Progress, Data, Done } kind;
    WebRequestId id;
    std::string data;
    long status = 0;
    int64_t a = 0, b = 0, c = 0, d = 0;
    HttpResponse response;
  };
  std::vector<Event> events;

  std::map<WebRequestId, std::string> ended;  // id -> owner reason ("" = curl's own result)
  std::map<WebRequestId, CURLcode> codes;
  int left = 0;
  // Only the id and the result are copied out, because a message does not survive the removal of
  // its handle further down.
  while (CURLMsg* msg = curl_multi_info_read(M(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* priv = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
    auto id = static_cast<WebRequestId>(reinterpret_cast<uintptr_t>(priv));
    codes[id] = msg->data.result;
    ended[id] = {};
  }
  double now = Now();
  for (auto& [id, a] : active_) {
    // A transfer that curl has already finished keeps curl's result, even if a limit ran out in
    // the same tick.
    if (ended.count(id)) continue;
    std::string reason = a->transfer->CheckLimits(now);
    if (!reason.empty()) {
      ended[id] = reason;
      codes[id] = CURLE_ABORTED_BY_CALLBACK;
    }
  }

  for (auto it = active_.begin(); it != active_.end();) {
    WebRequestId id = it->first;
    Active& a = *it->second;
    Transfer& t = *a.transfer;
    bool done = ended.count(id) != 0;
    if (t.sink() == Transfer::Sink::Queue) {
      // Without a fragment size, all that is queued goes out as one piece.
      size_t frag = t.request().fragmentSize > 0 ? t.request().fragmentSize : t.queued().size();
      std::string& q = t.queued();
      bool finishedOk = done && ended[id].empty() && codes[id] == CURLE_OK;
      // Whole fragments go out at once; a shorter rest waits for a successful end. With size 4 and
      // 10 bytes queued, two fragments leave now and the last 2 bytes follow only if the transfer
      // succeeds.
      while (frag > 0 && (q.size() >= frag || (finishedOk && !q.empty()))) {
        size_t n = q.size() < frag ? q.size() : frag;
        Event e{Event::Data, id, q.substr(0, n), t.status(), 0, 0, 0, 0, {}};
        q.erase(0, n);
        events.push_back(std::move(e));
      }
      // Resumes reception once the fragments taken above have brought the queue below its cap.
      if (!done && t.paused() && q.size() < t.queueCap()) {
        // Cleared first, because curl_easy_pause may run the write callback before it returns.
        t.SetPaused(false);
        curl_easy_pause(t.easy(), CURLPAUSE_CONT);
      }
    }
    // Placed between the data and the end, so a request's events arrive as data, then progress,
    // then done.
    if (t.received() != a.reportedReceived || t.uploaded() != a.reportedSent) {
      a.reportedReceived = t.received();
      a.reportedSent = t.uploaded();
      events.push_back(Event{Event::Progress, id, {}, 0, t.received(), t.expected(), t.uploaded(), t.uploadTotal(), {}});
    }
    if (done) {
      curl_multi_remove_handle(M(multi_), t.easy());
      Event e{Event::Done, id, {}, 0, 0, 0, 0, 0, {}};
      e.response = t.Finish(codes[id], ended[id]);
      if (!e.response.ok()) {
        WebConfig::Log(WebLogLevel::Warning,
                       "web request fail,url=" + UrlForLog(t.request().url) + " error=" + e.response.error);
      }
      // Keeps the request alive, and visible to IsActive and Cancel, until its onDone is due.
      delivering_.emplace(id, std::move(it->second));
      it = active_.erase(it);
      events.push_back(std::move(e));
    } else {
      ++it;
    }
  }

  // Reset before delivery, so a callback may call Tick itself.
  inTick_ = false;

  // Deliver. A request cancelled by an earlier callback gets nothing more. A callback that
  // throws does not cost the other requests their callbacks: the rest are delivered, then
  // the first error goes to the caller.
  std::exception_ptr firstError;
  for (auto& e : events) {
    try {
      if (e.kind == Event::Done) {
        auto d = delivering_.find(e.id);
        if (d == delivering_.end()) continue;
        // Taken out of the map before onDone runs, so the callback sees its id as no longer active
        // while the local pointer keeps the object alive.
        std::unique_ptr<Active> a = std::move(d->second);
        delivering_.erase(d);
        if (a->callbacks.onDone) a->callbacks.onDone(e.response);
        continue;
      }
      Active* a = nullptr;
      // A request that goes on is still in active_; one that ended this tick is in delivering_.
      // Found in neither, it was cancelled and the event is dropped.
      if (auto it = active_.find(e.id); it != active_.end()) a = it->second.get();
      else if (auto d = delivering_.find(e.id); d != delivering_.end()) a = d->second.get();
      if (!a) continue;
      // Copy: the callback may cancel its own request.
      HttpCallbacks cb = a->callbacks;
      if (e.kind == Event::Data && cb.onData) cb.onData(e.data, e.status);
      if (e.kind == Event::Progress && cb.onProgress) cb.onProgress(e.a, e.b, e.c, e.d);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace engine
