/*
 * Turns game events and engine errors into JSON records and posts them over HTTP from coroutines.
 * Telemetry goes from Report into a queue that LogUpdate empties one record at a time, and a
 * failed post is lost. GM logs go through BuildGMData into a cache keyed by id, which
 * SendGMLogPost copies, posts and then prunes, so an undelivered record is tried again. Both
 * senders and the log hooks work on the Shared block instead of the object. Captures on other
 * threads depend on the snapshot, which has to be refreshed on the main thread before the hooks
 * are attached.
 */
#include "shell/report/GameTelemetry.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/object/Component.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Screen.h"
#include "engine/web/WebRequest.h"
#include "resources/update/GlobalConstants.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"

namespace {

// LuaUtils.IsIOS always answers false on this platform.
constexpr const char* kOs = "android";

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// The text of a record field as the global key/value store is asked for it.
std::string FieldText(const GameTelemetry::Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Log text may contain broken UTF-8, on which a plain dump throws; the replace handler substitutes
// the bad bytes instead. An indent of -1 keeps the output on one line.
std::string DumpUtf8(const GameTelemetry::Json& j) {
  return j.dump(-1, ' ', false, GameTelemetry::Json::error_handler_t::replace);
}

// Starts the request and returns without waiting. The caller owns it and must keep it alive until
// isDone; a throw from here has to be caught by the sender, or its loop would end.
std::unique_ptr<engine::WebRequest> PostJson(const std::string& url, const GameTelemetry::Json& body, int timeout) {
  auto req = engine::WebRequest::Post(url, DumpUtf8(body), "application/json");
  req->timeout = timeout;
  req->SendWebRequest();
  return req;
}

}  // namespace

// The clock is kept in the shared block so that a capture on another thread can read the time
// without going through the engine instance.
GameTelemetry::GameTelemetry(Owner owner) : owner_(std::move(owner)), shared_(std::make_shared<Shared>()) {
  shared_->clock = engine::Engine::Instance().clockPtr();
}

// Hooks go first so that later log entries no longer reach the cache. The shared block itself
// lives on for as long as a coroutine or callback still holds it.
GameTelemetry::~GameTelemetry() {
  DetachCapture();
  engine::Routines::Stop(shared_->logCor);
  engine::Routines::Stop(shared_->gmCor);
}

// ---- telemetry ---------------------------------------------------------------------------

void GameTelemetry::Report(Json record) {
  try {
    if (!record.is_object()) return;
    if (Global::reportUrl.value_or("").empty()) return;
    // The store is asked by text, so a numeric eventName 12 is looked up as "12".
    if (record.contains("eventName") && Global::GetValue(FieldText(record["eventName"]), "") == "off") return;
    if (record.contains("funcName") && Global::GetValue(FieldText(record["funcName"]), "") == "off") return;
    Json posted;
    Json* fields = &record;
    // Splits a function record: {"funcName":"f","a":1} becomes {"funcName":"f","params":{"a":1}}.
    // `fields` then points into params, so the common fields below are added there and not beside
    // funcName.
    if (record.contains("funcName")) {
      posted["funcName"] = record["funcName"];
      record.erase("funcName");
      posted["params"] = std::move(record);
      fields = &posted["params"];
    }
    Json& f = *fields;
    f["GUID"] = LuaUtilsCallAfterCheckGlobalVersionCode::GetGUID();
    f["playerId"] = std::to_string(Global::ssoPlayerId);
    f["runTS"] = DotNetFormat::Fixed(owner_.runTimeStamp, 0);
    f["isNew"] = TrueFalse(Global::isFirstRun);
    f["os"] = kOs;
    f["deviceModel"] = engine::SystemInfo::deviceModel();
    f["deviceName"] = engine::SystemInfo::deviceName();
    // The start-up's first records come before the version record is read: they go out
    // without a version instead of being lost.
    f["clientVersion"] = Services::Resources().ClientVersion().empty() ? std::string()
                                                                         : std::to_string(Global::packageVersion());
    f["logTime"] = DatabaseManager::SysTimeMS();
    Json& out = fields == &record ? record : posted;
    if (engine::Application::isEditor() || engine::Application::version().find("_D") != std::string::npos)
      GameUtils::Log("Report:" + DumpUtf8(out));
    // Only queues; LogUpdate does the posting. The record is moved out, so the log line above has
    // to come first.
    shared_->logQueue.push_back(std::move(out));
  } catch (const std::exception&) {
    // A record that cannot be built is dropped without a message.
  }
}

// A name that occurs twice keeps its first position and takes the last value.
void GameTelemetry::Report(const std::vector<std::pair<std::string, std::string>>& fields) {
  Json record = Json::object();
  for (const auto& [k, v] : fields) record[k] = v;
  Report(std::move(record));
}

void GameTelemetry::ReportKeyed(const std::string& key, const std::string& value,
                                const std::vector<std::string>& args) {
  Report(KeyedReportFields(key, value, args));
}

// The count rises before Report applies its gates, so a record dropped there still uses up one of
// the allowed reports.
void GameTelemetry::ExceptionReport(const std::string& msg) {
  if (exceptionCount_ >= kMaxExceptionReports) return;
  ++exceptionCount_;
  ReportKeyed("exception", msg, {});
}

void GameTelemetry::SendRePort(const std::string& jsonString) {
  // Parsing with exceptions turned off gives a discarded value for bad text, which is tested next
  // together with arrays and plain values.
  Json parsed = Json::parse(jsonString, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  Report(std::move(parsed));
}

// The running check makes repeated calls harmless. The result is read back from the handle after
// the start, because a coroutine can be over or refused by then.
bool GameTelemetry::StartLogUpdate() {
  if (shared_->logCor.running()) return true;
  auto host = owner_.routineHost ? owner_.routineHost() : nullptr;
  if (!host || host->destroyed()) return false;
  RefreshThreadSnapshot();
  shared_->logCor = host->StartCoroutine(LogUpdate(shared_));
  return shared_->logCor.running();
}

bool GameTelemetry::LogUpdateRunning() const { return shared_->logCor.running(); }

// Posts strictly one after another: the next record leaves the queue only when the request before
// it is done. The shared block is taken by value, so the queue stays valid across every wait even
// if the telemetry object is gone.
engine::Routine GameTelemetry::LogUpdate(std::shared_ptr<Shared> s) {
  while (true) {
    // The idle check reads the address in place: a copy is taken only for a record to post.
    if (!Global::reportUrl || Global::reportUrl->empty()) {
      // Clearing the handle before the last wait lets a StartLogUpdate during that frame start a
      // new sender instead of finding this one still running. Records left in the queue stay there
      // for it.
      s->logCor = engine::Coroutine{};
      co_await engine::WaitForFrame{};
      co_return;
    }
    if (s->logQueue.empty()) {
      co_await engine::WaitForSeconds{0.5f};
      continue;
    }
    const std::string url = *Global::reportUrl;
    Json record = std::move(s->logQueue.front());
    s->logQueue.pop_front();
    // Puts sendTime beside the fields Report added: inside params for a function record, otherwise
    // at the top level. A record that brings its own params object gets it in there too.
    Json& target = record.contains("params") && record["params"].is_object() ? record["params"] : record;
    target["sendTime"] = DatabaseManager::SysTimeMS();
    std::unique_ptr<engine::WebRequest> req;
    try {
      req = PostJson(url, record, reportTimeOut);
    } catch (const std::exception& e) {
      // A URL the web layer refuses: the record is lost like any failed post.
      GameUtils::LogWarning(std::string("Report post failed: ") + e.what());
      continue;
    }
    // The wait condition captures a plain pointer because the owning one cannot be copied. It
    // stays valid since `req` lives in the coroutine frame until after the wait. The outcome is
    // not examined, so a failed post is not repeated.
    engine::WebRequest* r = req.get();
    co_await engine::WaitUntil{[r] { return r->isDone(); }};
    req->Dispose();
  }
}

// ---- GM step logs ------------------------------------------------------------------------

void GameTelemetry::SendGMLog(int32_t logId, double time, const std::string& error, const std::string& other,
                              const std::string& type) {
  // Off the main thread the values of the last refresh are used. The isSendLog flag starts as
  // true, which suppresses records, so nothing is cached before the first snapshot.
  if (engine::Debug::IsMainThread()) RefreshSnapshot(*shared_);
  if (shared_->isSendLog.load()) return;
  GetGMData(logId, time, error, other, type);
}

GameTelemetry::Json GameTelemetry::GetGMData(int32_t logId, double time, const std::string& /*error*/,
                                             const std::string& other, const std::string& type) {
  return BuildGMData(*shared_, logId, time, other, type);
}

GameTelemetry::Json GameTelemetry::BuildGMData(Shared& s, int32_t logId, double time, const std::string& other,
                                               const std::string& type) {
  // Read once, so curTime and runTS describe the same instant. In this record runTS is the time of
  // the entry, while in telemetry it is the process start.
  const int64_t now = s.clock->UtcMillis();
  std::string guid;
  {
    // The lock covers only the copy of the id; the record is built without it, so other threads
    // wait briefly at most.
    std::lock_guard<std::mutex> lock(s.mu);
    guid = s.guid;
  }
  Json j;
  j["logId"] = logId;
  j["eventName"] = logId;
  j["eventKey"] = type;
  j["replace"] = true;
  j["UID"] = s.playerId.load();
  j["curTime"] = FormatUtcTime(now);
  j["delayTime"] = time;
  j["runTS"] = std::to_string(now);
  j["GUID"] = guid;
  j["isNew"] = TrueFalse(s.isFirst.load());
  j["os"] = kOs;
  j["script_time"] = "";
  j["other"] = other;
  std::lock_guard<std::mutex> lock(s.mu);
  // Stores an immutable copy, so a sender can go on posting it without the lock while a newer
  // record takes its place. The sequence number is drawn under the same lock and is therefore
  // unique to each stored record.
  s.cache[logId] = CacheEntry{std::make_shared<const Json>(j), s.nextSeq++};
  return j;
}

bool GameTelemetry::StartGMLogPost() { return StartGMSender(false); }
bool GameTelemetry::StartGMLogPostForQuit() { return StartGMSender(true); }
bool GameTelemetry::GMLogPostRunning() const { return shared_->gmCor.running(); }

// With `always` set, a second sender may run beside the first. It begins with a pass over the
// cache at once, whereas a running one may be in its pause between passes. The handle then refers
// to the new sender.
bool GameTelemetry::StartGMSender(bool always) {
  if (!always && shared_->gmCor.running()) return true;
  auto host = owner_.routineHost ? owner_.routineHost() : nullptr;
  if (!host || host->destroyed()) return false;
  shared_->gmCor = host->StartCoroutine(SendGMLogPost(shared_));
  return shared_->gmCor.running();
}

// Each pass copies the cache, posts the copy one by one, pauses for a second and then removes what
// was delivered. The loop has no exit of its own and runs until the coroutine is stopped.
engine::Routine GameTelemetry::SendGMLogPost(std::shared_ptr<Shared> s) {
  std::deque<PassItem> gmLogQueue;
  std::map<int32_t, uint64_t> succeedSend;  // id -> the record of that id that was delivered
  while (true) {
    {
      // The braces end the lock before the first wait. Copying the record pointers is cheap and
      // keeps each record alive even if its cache entry is replaced meanwhile.
      std::lock_guard<std::mutex> lock(s->mu);
      for (const auto& [id, entry] : s->cache) gmLogQueue.push_back(PassItem{id, entry.seq, entry.record});
    }
    while (!gmLogQueue.empty()) {
      PassItem item = std::move(gmLogQueue.front());
      gmLogQueue.pop_front();
      std::unique_ptr<engine::WebRequest> req;
      try {
        req = PostJson(GlobalConstants::gmReportUrl, *item.record, gmLogTimeOut);
      } catch (const std::exception& e) {
        GameUtils::LogWarning(std::string("GM log post failed: ") + e.what());
        // Skips succeedSend, so the record stays cached and is tried again in the next pass.
        continue;
      }
      engine::WebRequest* r = req.get();
      co_await engine::WaitUntil{[r] { return r->isDone(); }};
      // Any HTTP answer counts as delivered; only a network failure keeps the record.
      if (!req->isNetworkError()) succeedSend[item.logId] = item.seq;
      req->Dispose();
    }
    // Reached in every pass, even with an empty cache; without it the loop would spin and never
    // give control back. Delivered records remain in the cache until this pause is over.
    co_await engine::WaitForSeconds{1.0f};
    {
      std::lock_guard<std::mutex> lock(s->mu);
      // Example: id 5 is posted as sequence 7 and replaced by sequence 9 during the pass. The
      // numbers differ, so the entry stays and 9 goes out next time.
      for (const auto& [id, seq] : succeedSend) {
        auto it = s->cache.find(id);
        // A newer record of the same id arrived during the pass: it stays for the next one.
        if (it != s->cache.end() && it->second.seq == seq) s->cache.erase(it);
      }
    }
    succeedSend.clear();
  }
}

// ---- engine log capture ------------------------------------------------------------------

void GameTelemetry::CaptureLog(const std::string& condition, const std::string& stacktrace, engine::LogType type) {
  Capture(*shared_, condition, stacktrace, type);
}

// Static and working only on the shared block, so a hook can run it on any thread without the
// telemetry object. Entries of other levels return before any shared state is touched.
void GameTelemetry::Capture(Shared& s, const std::string& condition, const std::string& stacktrace,
                            engine::LogType type) {
  if (type != engine::LogType::Error && type != engine::LogType::Assert && type != engine::LogType::Exception) return;
  if (engine::Debug::IsMainThread()) RefreshSnapshot(s);
  if (s.isSendLog.load()) return;
  const std::string text = "condition:" + condition + "   type:" + engine::Debug::LevelName(type) +
                           "     \nstacktrace:" + stacktrace;
  BuildGMData(s, ClampLogId(s.clock->UtcMillis()), 0, text, "bugly");
}

void GameTelemetry::AttachCapture() {
  // Has to come before the hooks: a capture on another thread only reads the install id and would
  // record an empty one. It also runs when the hooks are already in place, which just refreshes
  // the values.
  RefreshThreadSnapshot();
  if (mainLogHook_ >= 0) return;
  // The callbacks hold the shared state, not this object: a callback that is still being
  // delivered on another thread when the capture is detached finishes on live data.
  auto s = shared_;
  auto capture = [s](const std::string& condition, const std::string& stack, engine::LogType type) {
    Capture(*s, condition, stack, type);
  };
  mainLogHook_ = engine::Debug::AddLogMessageReceived(capture);
  threadLogHook_ = engine::Debug::AddLogMessageReceivedThreaded(capture);
}

void GameTelemetry::DetachCapture() {
  if (mainLogHook_ >= 0) engine::Debug::RemoveLogMessageReceived(mainLogHook_);
  if (threadLogHook_ >= 0) engine::Debug::RemoveLogMessageReceivedThreaded(threadLogHook_);
  // A negative id means not hooked, so a second detach does nothing and AttachCapture can hook
  // again.
  mainLogHook_ = threadLogHook_ = -1;
}

// ---- shared state ------------------------------------------------------------------------

void GameTelemetry::RefreshThreadSnapshot() { RefreshSnapshot(*shared_); }

// Main thread only, as it reads game globals. The flags are atomics and need no lock; the install
// id is a string, so it is read and written under the mutex.
void GameTelemetry::RefreshSnapshot(Shared& s) {
  s.playerId.store(Global::ssoPlayerId);
  s.isSendLog.store(LuaUtils::IsSendLog());
  // The install id is fixed once, here on the main thread; capture threads only read it. It
  // is fetched outside the lock: the preference store may log, and log delivery may be
  // holding a capture that waits for the lock.
  bool unset;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    unset = s.guid.empty();
  }
  if (!unset) return;
  std::string guid = LuaUtilsCallAfterCheckGlobalVersionCode::GetGUID();
  std::lock_guard<std::mutex> lock(s.mu);
  // Checked again because the lock was released during the fetch; an id set in between is kept.
  if (s.guid.empty()) s.guid = std::move(guid);
}

// ---- inspection --------------------------------------------------------------------------

std::vector<GameTelemetry::Json> GameTelemetry::LogQueue() const {
  // Copies without a lock, as the queue belongs to the main thread.
  return {shared_->logQueue.begin(), shared_->logQueue.end()};
}

std::map<int32_t, GameTelemetry::Json> GameTelemetry::GMLogCache() const {
  // Held while the records are copied, so the result is one consistent state that the caller may
  // change freely.
  std::lock_guard<std::mutex> lock(shared_->mu);
  std::map<int32_t, Json> out;
  for (const auto& [id, entry] : shared_->cache) out.emplace(id, *entry.record);
  return out;
}

// Present-day times exceed the range: 1700000000000 becomes 2147483647, while 5000 stays 5000.
// Captures therefore share one id, and the latest replaces the one still cached.
int32_t GameTelemetry::ClampLogId(int64_t utcMillis) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(utcMillis, lo, hi));
}

std::string GameTelemetry::FormatUtcTime(int64_t utcMillis) {
  const auto d = DatabaseManager::DateTime::FromUnixMillis(utcMillis);
  DotNetFormat::DateTimeParts p;
  p.year = d.year;
  p.month = d.month;
  p.day = d.day;
  p.hour = d.hour;
  p.minute = d.minute;
  p.second = d.second;
  // One millisecond is 10000 ticks of 100 ns, so 123 ms gives 1230000. The pattern below prints
  // whole seconds only: 0 becomes "01/01/1970 00:00:00".
  p.ticks = d.millisecond * 10000;
  return DotNetFormat::FormatDate(p, "MM/dd/yyyy HH:mm:ss");
}

std::string GameTelemetry::GetUtcTime() const { return FormatUtcTime(shared_->clock->UtcMillis()); }
