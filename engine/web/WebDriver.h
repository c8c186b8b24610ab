#pragma once
// The asynchronous HTTP(S) driver: one libcurl multi handle, ticked once per engine frame
// (or explicitly). Transfers advance inside Tick(); every callback runs on the thread that
// ticks (the main thread), after libcurl has returned, so a callback may start or cancel
// requests. Time-outs and stall detection run on the driver's clock (the engine clock once
// attached), so tests drive them with a manual clock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "engine/runtime/Clock.h"
#include "engine/web/WebTypes.h"

namespace engine {

using WebRequestId = uint64_t;

struct HttpCallbacks {
  // Body bytes of the current response so far and the expected total (-1 unknown); upload
  // bytes sent and their total. Called at most once per tick, when something moved.
  std::function<void(int64_t received, int64_t expected, int64_t sent, int64_t sendTotal)> onProgress;
  // Fragment mode (HttpRequest::fragmentSize > 0): each fragment of the body, in order; every
  // fragment but the last has exactly fragmentSize bytes. Nothing of the body is kept.
  std::function<void(std::string_view fragment, long status)> onData;
  // Exactly once per request that was not cancelled.
  std::function<void(HttpResponse& response)> onDone;
};

class WebDriver {
 public:
  static WebDriver& Instance();
  // Drops every transfer without calling back, closes every cached connection and goes
  // back to the real clock.
  static void ResetForTests();

  // Starts a request; throws ScriptError (ArgumentException) for one that cannot be sent.
  WebRequestId Start(HttpRequest request, HttpCallbacks callbacks);
  // Ends a request at once, without calling any of its callbacks, and frees it. False when
  // the id is not running (finished, cancelled or unknown).
  bool Cancel(WebRequestId id);
  bool IsActive(WebRequestId id) const;
  size_t ActiveCount() const;

  // One frame: move data, check limits, deliver callbacks.
  void Tick();
  // Blocks until a socket of a running transfer is ready or maxMs passed. For loops that
  // pump the driver outside the frame loop (tools, benchmarks, tests).
  void Wait(int maxMs);

  void SetClock(std::shared_ptr<Clock> clock);
  void SetClockSource(std::function<double()> now);
  double Now() const;

  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

 private:
  struct Active;
  void Clear();

  void* multi_ = nullptr;
  std::map<WebRequestId, std::unique_ptr<Active>> active_;
  // Finished in the current tick, callbacks not yet delivered.
  std::map<WebRequestId, std::unique_ptr<Active>> delivering_;
  WebRequestId nextId_ = 1;
  std::function<double()> now_;
  bool inTick_ = false;
};

// Registers the driver's Tick as a frame-begin service hook of the engine and switches its
// clock to the engine's real time since start-up. Idempotent.
void AttachWebToEngine();

}  // namespace engine
