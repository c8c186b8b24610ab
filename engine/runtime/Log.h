#pragma once
// The engine log (`Debug`). Every message has a type, a condition text and a stack text.
//
// Delivery of one message, in this order:
//   1. the default sink: one line "[Level] text" on standard error (or into the active
//      LogCapture objects), subject to the log level filter;
//   2. `logMessageReceivedThreaded` callbacks, on the logging thread, for messages from any thread;
//   3. `logMessageReceived` callbacks, synchronously, for messages logged on the main thread
//      only (messages from other threads never reach them).
// Callbacks receive every message whatever the level filter says: the filter only quiets the
// sink. A message logged from inside a callback on the same thread is written to the sink but
// not delivered to callbacks again (a logging callback would otherwise recurse without end).
// An exception thrown by a callback is caught and written to the sink.
//
// The main thread is the thread that calls SetMainThread(), or else the thread running the
// first engine frame; until either happens it is the first thread that used the log.
// All functions are thread-safe.
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Engine numbering.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// Sink filter, from least to most quiet ("info", "warning", "error", "none").
enum class LogLevel : int { Info = 0, Warning = 1, Error = 2, None = 3 };

using LogCallback = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

class Debug {
 public:
  static void Log(const std::string& message, const std::string& stackTrace = {});
  static void LogWarning(const std::string& message, const std::string& stackTrace = {});
  static void LogError(const std::string& message, const std::string& stackTrace = {});
  static void LogAssertion(const std::string& message, const std::string& stackTrace = {});
  // Condition text "Type: message": the .NET type of a ScriptError, "Exception" otherwise.
  static void LogException(const std::exception& e, const std::string& stackTrace = {});
  // Logs an Assert message when `condition` is false.
  static void Assert(bool condition, const std::string& message = "Assertion failed",
                     const std::string& stackTrace = {});
  static void Write(LogType type, const std::string& message, const std::string& stackTrace = {});

  // Callback registration; the id removes it. A callback removed while another thread is
  // delivering a message may still finish that one call.
  static int AddLogMessageReceived(LogCallback cb);
  static void RemoveLogMessageReceived(int id);
  static int AddLogMessageReceivedThreaded(LogCallback cb);
  static void RemoveLogMessageReceivedThreaded(int id);

  static void SetMainThread();          // the calling thread becomes the main thread
  static void SetMainThreadIfUnset();   // called by the frame loop; explicit choices win
  static bool IsMainThread();

  static void SetLogLevel(LogLevel level);
  static LogLevel logLevel();
  // "info" (or "log"), "warning", "error", "none", case-insensitive.
  static std::optional<LogLevel> ParseLogLevel(std::string_view text);
  // Whether the sink writes a message of this type at this level.
  static bool Passes(LogType type, LogLevel level);

  // "Info", "Warning", "Error", "Assert", "Exception".
  static const char* LevelName(LogType type);
  // The sink's line: "[Level] text", line breaks in the text written as "\n" so that one
  // message is always one line.
  static std::string FormatLine(LogType type, const std::string& condition);

  // Drops every callback, restores the level (Info) and makes the calling thread the main
  // thread. Live LogCapture objects keep capturing.
  static void ResetForTests();
};

struct LogEntry {
  LogType type;
  std::string condition;
  std::string stackTrace;
  std::string line;  // the sink's line
};

// Collects what the sink would write while it lives (thread-safe). Standard error stays quiet
// meanwhile unless `echo` is set. Several captures may be active; each sees every line.
class LogCapture {
 public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  std::vector<std::string> lines() const;
  std::size_t Count(LogType type) const;
  // Number of entries whose condition contains `text`.
  std::size_t CountContaining(std::string_view text) const;
  void Clear();

  // Used by the log.
  void Add(const LogEntry& e);
  bool echo() const { return echo_; }

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  bool echo_;
};

}  // namespace engine
