#include "engine/runtime/Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/value/ScriptError.h"

namespace engine {
namespace {

struct CallbackEntry {
  int id;
  LogCallback fn;
  std::atomic<bool> active{true};
  CallbackEntry(int i, LogCallback f) : id(i), fn(std::move(f)) {}
};
using CallbackList = std::vector<std::shared_ptr<CallbackEntry>>;
// The callback lists are replaced, never changed in place: a line takes the current lists by
// reference under the lock and delivers from them, so that a callback that adds or removes
// callbacks (here or on another thread) changes the next line's lists, not the one delivering.
using CallbackSnapshot = std::shared_ptr<const CallbackList>;

struct LogState {
  std::mutex mutex;  // guards everything below except `level` and `callbackCount`
  CallbackSnapshot mainCallbacks = std::make_shared<const CallbackList>();
  CallbackSnapshot threadedCallbacks = std::make_shared<const CallbackList>();
  // Callbacks in both lists: a line with none takes no lock for them.
  std::atomic<size_t> callbackCount{0};
  // Bumped under the lock whenever a list is replaced or the main thread changes, so that a
  // thread reuses the lists it took last time (see ThreadLists) until something changed.
  std::atomic<uint64_t> version{1};
  std::vector<LogCapture*> captures;
  int nextId = 1;
  // Any thread registered (explicitly or provisionally); once set it stays set. Written under
  // the lock, read without it by lines that have no callback to deliver to.
  std::atomic<bool> mainThreadSet{false};
  bool mainThreadExplicit = false;  // SetMainThread() or the first frame chose it
  // Mirrors mainThreadExplicit, which never goes back to false once set: the frame loop checks
  // it every frame without taking the lock.
  std::atomic<bool> mainThreadChosen{false};
  std::thread::id mainThread;
  std::atomic<int> level{static_cast<int>(LogLevel::Info)};
  std::mutex sinkMutex;  // keeps standard-error lines whole
};

LogState& S() {
  static LogState* s = new LogState();  // never destroyed: logging may happen during exit
  return *s;
}

thread_local bool tDelivering = false;

// The lists a thread delivered from last, and the version they were taken at: a line takes
// the lock only when the version moved. Not touched while this thread delivers (a line logged
// by a callback is not delivered), so the lists being walked stay alive.
// Set once this thread's kept lists are destroyed (thread or process exit): lines logged after
// that, by destructors running later, take their lists for the one line.
thread_local bool tListsGone = false;
struct ThreadLists {
  uint64_t version = 0;
  CallbackSnapshot threaded;
  CallbackSnapshot main;  // null unless this thread is the main thread
  ~ThreadLists() { tListsGone = true; }
};
thread_local ThreadLists tLists;

std::thread::id MainThreadLocked(LogState& s) {
  if (!s.mainThreadSet) {
    s.mainThread = std::this_thread::get_id();
    s.mainThreadSet = true;
    s.version.fetch_add(1);
  }
  return s.mainThread;
}

void WriteToSink(const LogEntry& e) {
  auto& s = S();
  bool toStderr = true;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.captures.empty()) {
      toStderr = false;
      for (LogCapture* c : s.captures) {
        c->Add(e);
        if (c->echo()) toStderr = true;
      }
    }
  }
  if (toStderr) {
    std::lock_guard<std::mutex> lock(s.sinkMutex);
    std::string out = e.line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
}

void Deliver(const CallbackList& list, LogType type, const std::string& condition, const std::string& stackTrace) {
  for (const auto& cb : list) {
    if (!cb->active.load()) continue;
    try {
      cb->fn(condition, stackTrace, type);
    } catch (const std::exception& ex) {
      WriteToSink({LogType::Exception, "log callback failed: " + std::string(ex.what()), {},
                   Debug::FormatLine(LogType::Exception, "log callback failed: " + std::string(ex.what()))});
    } catch (...) {
      WriteToSink({LogType::Exception, "log callback failed", {},
                   Debug::FormatLine(LogType::Exception, "log callback failed")});
    }
  }
}

int AddTo(CallbackSnapshot& list, LogCallback cb) {
  if (!cb) errors::ArgumentNull("callback");
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextId++;
  auto next = std::make_shared<CallbackList>(*list);
  next->push_back(std::make_shared<CallbackEntry>(id, std::move(cb)));
  list = std::move(next);
  s.callbackCount.fetch_add(1);
  s.version.fetch_add(1);
  return id;
}

void RemoveFrom(CallbackSnapshot& list, int id) {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) { return e->id == id; });
  if (it == list->end()) return;
  (*it)->active.store(false);  // a line delivering from the old list skips it from now on
  auto next = std::make_shared<CallbackList>(*list);
  next->erase(next->begin() + (it - list->begin()));
  list = std::move(next);
  s.callbackCount.fetch_sub(1);
  s.version.fetch_add(1);
}

// Delivers one line from `lists`, taking the current lists first when they changed.
void DeliverLine(ThreadLists& lists, LogType type, const std::string& message, const std::string& stackTrace) {
  auto& s = S();
  if (lists.version != s.version.load()) {
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool onMain = MainThreadLocked(s) == std::this_thread::get_id();
    lists.threaded = s.threadedCallbacks->empty() ? nullptr : s.threadedCallbacks;
    lists.main = onMain && !s.mainCallbacks->empty() ? s.mainCallbacks : nullptr;
    lists.version = s.version.load();
  }
  if (!lists.threaded && !lists.main) return;
  tDelivering = true;
  if (lists.threaded) Deliver(*lists.threaded, type, message, stackTrace);
  if (lists.main) Deliver(*lists.main, type, message, stackTrace);
  tDelivering = false;
}

}  // namespace

void Debug::Write(LogType type, const std::string& message, const std::string& stackTrace) {
  auto& s = S();
  // The sink's line is formatted only when the sink writes it; callbacks get the texts as given.
  if (Passes(type, logLevel())) WriteToSink({type, message, stackTrace, FormatLine(type, message)});
  if (tDelivering) return;
  const bool none = s.callbackCount.load() == 0 && s.mainThreadSet.load();
  if (tListsGone) {  // this thread is ending
    if (none) return;
    ThreadLists once;
    DeliverLine(once, type, message, stackTrace);
    return;
  }
  ThreadLists& lists = tLists;
  // Without callbacks the line is done, once some thread is registered as the main one (and
  // this thread lets go of the lists it kept, so removed callbacks are released).
  if (none) {
    if (lists.version != 0) {
      lists.version = 0;
      lists.threaded.reset();
      lists.main.reset();
    }
    return;
  }
  DeliverLine(lists, type, message, stackTrace);
}

void Debug::Log(const std::string& m, const std::string& st) { Write(LogType::Log, m, st); }
void Debug::LogWarning(const std::string& m, const std::string& st) { Write(LogType::Warning, m, st); }
void Debug::LogError(const std::string& m, const std::string& st) { Write(LogType::Error, m, st); }
void Debug::LogAssertion(const std::string& m, const std::string& st) { Write(LogType::Assert, m, st); }

void Debug::LogException(const std::exception& e, const std::string& st) {
  if (auto* se = dynamic_cast<const ScriptError*>(&e)) {
    Write(LogType::Exception, se->describe(), st);
  } else {
    Write(LogType::Exception, std::string("Exception: ") + e.what(), st);
  }
}

void Debug::Assert(bool condition, const std::string& message, const std::string& st) {
  if (!condition) Write(LogType::Assert, message, st);
}

int Debug::AddLogMessageReceived(LogCallback cb) { return AddTo(S().mainCallbacks, std::move(cb)); }
void Debug::RemoveLogMessageReceived(int id) { RemoveFrom(S().mainCallbacks, id); }
int Debug::AddLogMessageReceivedThreaded(LogCallback cb) { return AddTo(S().threadedCallbacks, std::move(cb)); }
void Debug::RemoveLogMessageReceivedThreaded(int id) { RemoveFrom(S().threadedCallbacks, id); }

void Debug::SetMainThread() {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.mainThread = std::this_thread::get_id();
  s.mainThreadSet = true;
  s.mainThreadExplicit = true;
  s.mainThreadChosen.store(true, std::memory_order_release);
  s.version.fetch_add(1);
}

void Debug::SetMainThreadIfUnset() {
  auto& s = S();
  if (s.mainThreadChosen.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.mainThreadExplicit) return;
  s.mainThread = std::this_thread::get_id();
  s.mainThreadSet = true;
  s.mainThreadExplicit = true;
  s.mainThreadChosen.store(true, std::memory_order_release);
  s.version.fetch_add(1);
}

bool Debug::IsMainThread() {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return MainThreadLocked(s) == std::this_thread::get_id();
}

void Debug::SetLogLevel(LogLevel level) { S().level.store(static_cast<int>(level)); }
LogLevel Debug::logLevel() { return static_cast<LogLevel>(S().level.load()); }

std::optional<LogLevel> Debug::ParseLogLevel(std::string_view text) {
  std::string t(text);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (t == "info" || t == "log") return LogLevel::Info;
  if (t == "warning") return LogLevel::Warning;
  if (t == "error") return LogLevel::Error;
  if (t == "none") return LogLevel::None;
  return std::nullopt;
}

bool Debug::Passes(LogType type, LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return true;
    case LogLevel::Warning:
      return type != LogType::Log;
    case LogLevel::Error:
      return type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
    case LogLevel::None:
      return false;
  }
  return true;
}

const char* Debug::LevelName(LogType type) {
  switch (type) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Info";
    case LogType::Exception:
      return "Exception";
  }
  return "Info";
}

std::string Debug::FormatLine(LogType type, const std::string& condition) {
  std::string line = "[";
  line += LevelName(type);
  line += "] ";
  line.reserve(line.size() + condition.size());
  for (char c : condition) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

void Debug::ResetForTests() {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& e : *s.mainCallbacks) e->active.store(false);
  for (auto& e : *s.threadedCallbacks) e->active.store(false);
  s.mainCallbacks = std::make_shared<const CallbackList>();
  s.threadedCallbacks = std::make_shared<const CallbackList>();
  s.callbackCount.store(0);
  s.level.store(static_cast<int>(LogLevel::Info));
  s.mainThread = std::this_thread::get_id();
  s.mainThreadSet = true;
  s.mainThreadExplicit = true;
  s.mainThreadChosen.store(true, std::memory_order_release);
  s.version.fetch_add(1);
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::Add(const LogEntry& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(e);
}

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.line);
  return out;
}

std::size_t LogCapture::Count(LogType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.type == type; }));
}

std::size_t LogCapture::CountContaining(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.condition.find(text) != std::string::npos;
  }));
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace engine
