#pragma once
// The root object's reports to the publisher's back end: telemetry records (funnel events,
// ping times, download failures, packet-handling exceptions, script records), queued and
// posted one at a time to Global::reportUrl; GM step logs (numbered start-up and login
// milestones, and every error, assertion and exception the engine logs), cached one per id
// and posted in passes to GlobalConstants::gmReportUrl until each has gone through.
//
// Threads: the engine log capture may run on any thread. The GM log cache is guarded by one
// lock, never held during a post or a wait. Everything a capture reads besides the cache (the
// player id, Game.isFirst, the install id, the IsSendLog answer) is an atomic or a value fixed
// on the main thread before the capture is attached; the main thread refreshes them through
// RefreshThreadSnapshot. Everything else is main thread only.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Log.h"

namespace engine {
class Clock;
class MonoBehaviour;
}  // namespace engine

class GameTelemetry {
 public:
  using Json = nlohmann::ordered_json;

  // Seconds one GM post may take (Game.gmLogTimeOut), and one telemetry post.
  static constexpr int gmLogTimeOut = 5;
  static constexpr int reportTimeOut = 5;
  // Packet-handling exceptions reported per run.
  static constexpr int kMaxExceptionReports = 10;

  // What the telemetry needs of the root object.
  struct Owner {
    // The behaviour that runs the two senders (Game itself); while it gives null or a
    // destroyed behaviour, no sender starts.
    std::function<std::shared_ptr<engine::MonoBehaviour>()> routineHost;
    // Game.runTimeStamp: milliseconds (UTC, since 1970) of the process start.
    double runTimeStamp = 0;
  };

  // UTC times (GM records, captured ids) come from the engine clock in use at construction,
  // which any thread may read.
  explicit GameTelemetry(Owner owner);
  // Stops both senders and detaches the log capture.
  ~GameTelemetry();
  GameTelemetry(const GameTelemetry&) = delete;
  GameTelemetry& operator=(const GameTelemetry&) = delete;

  // ---- telemetry ---------------------------------------------------------------------------
  // Game.Report: gates, enriches and queues one record (a JSON object; anything else is
  // dropped). Nothing while Global.reportUrl is empty; a record whose "eventName" or
  // "funcName" is switched "off" in the global key/value store is dropped; a record with
  // "funcName" is queued as {"funcName", "params": the rest}. Any failure drops it silently.
  void Report(Json record);
  // The same for a record of text fields, in order (IRootObject::Report).
  void Report(const std::vector<std::pair<std::string, std::string>>& fields);
  // Game.Report(key, value, args): the keyed record (see KeyedReportFields).
  void ReportKeyed(const std::string& key, const std::string& value, const std::vector<std::string>& args);
  // Game.ExceptionReport: the keyed record "exception" with `msg`, at most 10 per run.
  void ExceptionReport(const std::string& msg);
  // Game.SendRePort (bus 1023): a JSON object text is reported as it is; any other text is
  // dropped without a message.
  void SendRePort(const std::string& jsonString);

  // Game.LogUpdate: starts the telemetry sender unless one runs (a repair or a new report
  // URL never starts a second one). False when no sender could be started.
  bool StartLogUpdate();
  bool LogUpdateRunning() const;

  // ---- GM step logs ------------------------------------------------------------------------
  // Game.SendGMLog: records the GM log `logId` when LuaUtils.IsSendLog answers false (the
  // answer of the last snapshot off the main thread). `error` is not used.
  void SendGMLog(int32_t logId, double time = 0, const std::string& error = "", const std::string& other = "",
                 const std::string& type = "guide");
  // Game.GetGMData: builds the record, caches it under its id (replacing an older one) and
  // returns it. Any thread.
  Json GetGMData(int32_t logId, double time, const std::string& error, const std::string& other,
                 const std::string& type);
  // Game.SendGMLogPost: starts the GM sender unless one runs (start-up and repair).
  bool StartGMLogPost();
  // The quit pass: one more GM sender, started whether or not one runs.
  bool StartGMLogPostForQuit();
  bool GMLogPostRunning() const;

  // ---- engine log capture ------------------------------------------------------------------
  // Game.CaptureLog: Error, Assert and Exception entries become GM logs of type "bugly" with
  // the id of the current UTC milliseconds clamped to int32 (in practice 2147483647).
  void CaptureLog(const std::string& condition, const std::string& stacktrace, engine::LogType type);
  // Fixes the install id on the main thread (RefreshThreadSnapshot), then hooks CaptureLog on the engine log's
  // main-thread and any-thread callbacks. Idempotent.
  void AttachCapture();
  void DetachCapture();

  // ---- state shared with capture threads ---------------------------------------------------
  // Main thread: copies the player id and the IsSendLog answer for the capture threads, and
  // fixes the install id the first time. The
  // main-thread entry points call it themselves; the root object calls it once per frame so
  // that captures on other threads see fresh values.
  void RefreshThreadSnapshot();
  // Game.isFirst (read by every GM record).
  void SetIsFirst(bool isFirst) { shared_->isFirst.store(isFirst); }
  bool isFirst() const { return shared_->isFirst.load(); }

  // ---- inspection --------------------------------------------------------------------------
  // The queued telemetry objects, oldest first (Game.logQueue).
  std::vector<Json> LogQueue() const;
  // A copy of the GM log cache (Game.GMLogCache).
  std::map<int32_t, Json> GMLogCache() const;
  int exceptionCount() const { return exceptionCount_; }

  // The GM log id of a captured entry: the milliseconds clamped to the int32 range.
  static int32_t ClampLogId(int64_t utcMillis);
  // Game.GetUtcTime: the UTC date and time as "MM/dd/yyyy HH:mm:ss".
  static std::string FormatUtcTime(int64_t utcMillis);
  std::string GetUtcTime() const;

 private:
  struct CacheEntry {
    std::shared_ptr<const Json> record;
    uint64_t seq = 0;  // which record of this id it is, so a newer one is never removed unposted
  };
  // What the senders and the capture callbacks share; they hold it, so it outlives a
  // callback still being delivered on another thread after DetachCapture.
  struct Shared {
    std::shared_ptr<engine::Clock> clock;
    std::atomic<int64_t> playerId{0};
    std::atomic<bool> isFirst{false};
    std::atomic<bool> isSendLog{true};
    mutable std::mutex mu;  // guards everything below
    std::string guid;
    std::map<int32_t, CacheEntry> cache;
    uint64_t nextSeq = 1;
    // Main thread only.
    std::deque<Json> logQueue;
    engine::Coroutine logCor;
    engine::Coroutine gmCor;
  };
  struct PassItem {
    int32_t logId;
    uint64_t seq;
    std::shared_ptr<const Json> record;
  };

  static engine::Routine LogUpdate(std::shared_ptr<Shared> s);
  static engine::Routine SendGMLogPost(std::shared_ptr<Shared> s);
  static void RefreshSnapshot(Shared& s);
  static void Capture(Shared& s, const std::string& condition, const std::string& stacktrace, engine::LogType type);
  static Json BuildGMData(Shared& s, int32_t logId, double time, const std::string& other, const std::string& type);
  bool StartGMSender(bool always);

  Owner owner_;
  std::shared_ptr<Shared> shared_;
  int exceptionCount_ = 0;
  int mainLogHook_ = -1;
  int threadLogHook_ = -1;
};
