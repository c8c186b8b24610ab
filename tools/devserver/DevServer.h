#pragma once
// The development server: one HTTP/1.1 server on a loopback port, services plugged into it,
// one log line per request, clean stop from any thread (Stop() only flags and wakes the
// server, so the signal-waiting thread may call it).
//
// Each connection is served on its own thread, up to a limit, so a slow peer holds only its
// own connection; a request head must arrive in full within the read time-out. Pipelined
// requests are answered in order on their connection. A connection's descriptor is closed as
// soon as it is done.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/devserver/Http.h"

namespace devserver {

class DevServer;

// A service registers its routes on the shared server.
class DevService {
 public:
  virtual ~DevService() = default;
  virtual std::string name() const = 0;
  virtual void Register(DevServer& server) = 0;
};

// A service with its own listener on 127.0.0.1 for a protocol other than HTTP (the game
// server). Listen binds and starts serving (returns the port, or -1); Stop only flags and
// wakes, so any thread may call it; Join waits for its threads.
class DevListener {
 public:
  virtual ~DevListener() = default;
  virtual std::string name() const = 0;
  virtual int Listen() = 0;
  virtual void Stop() = 0;
  virtual void Join() = 0;
};

struct DevServerOptions {
  // A request head must arrive in full within this many milliseconds of the server starting
  // to wait for it; an idle connection is closed after as long.
  int readTimeoutMs = 5000;
  // A reply write that cannot move for this long ends the connection.
  int writeTimeoutMs = 10000;
  // Connections served at once; one over the limit is answered 503 and closed.
  int maxConnections = 256;
  // After a failed accept (out of descriptors, say) the next one is tried this much later,
  // so that the server waits for a descriptor to come free instead of spinning.
  int acceptRetryMs = 100;
};

// Answers one request; HEAD requests come here too (the server sends no body for them).
using HttpHandler = std::function<void(const HttpRequest&, HttpReply&)>;

class DevServer {
 public:
  // Log lines go to `log` (one per request: method, escaped path without query, status,
  // body bytes sent).
  explicit DevServer(std::ostream& log, DevServerOptions options = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  void Add(std::unique_ptr<DevService> service);
  // A listening service, stopped with the server (Stop) and joined when it is destroyed.
  // Call before Run().
  void AddListener(std::unique_ptr<DevListener> listener);
  // Requests whose decoded path is `prefix` or lies under it go to `handler`; the longest
  // matching prefix wins. Call before Run().
  void Handle(std::string prefix, HttpHandler handler);
  // The same for a route that takes request bodies of up to maxBodyBytes (with a
  // Content-Length; a longer one is answered 413). Other routes answer any body with 413.
  void HandleWithBody(std::string prefix, size_t maxBodyBytes, HttpHandler handler);
  // Binds 127.0.0.1:port (0 = chosen by the system); returns the port, or -1.
  int Bind(int port);
  // Serves until Stop(); returns false when serving failed.
  bool Run();
  void Stop();
  int port() const { return port_; }
  // One line into the server's log, from any thread (services log through it, so that
  // their lines never interleave with the request lines).
  void LogLine(const std::string& line);

 private:
  struct Connection {
    int fd = -1;  // closed by the connection's thread when done (-1 then), under connMu_
    std::thread thread;
    std::atomic<bool> done{false};
  };
  struct Route {
    std::string prefix;
    HttpHandler handler;
    size_t maxBodyBytes = 0;
  };
  const Route* FindRoute(const std::string& path) const;

  void Serve(int fd);
  void Answer(const HttpRequest& request, HttpReply& reply) const;
  // Sends the reply (without body for HEAD); returns the body bytes sent, -1 when the
  // connection failed.
  int64_t Send(int fd, const HttpReply& reply, bool headOnly) const;
  void Log(const std::string& method, const std::string& path, int status, int64_t bytes);
  // Serves an accepted connection on a thread of its own, or answers 503 over the limit.
  void Start(int fd);
  // Run by a connection's thread when it is done: closes the descriptor, wakes Run to join it.
  void Finish(Connection& c);
  void ReapFinished(bool all);

  DevServerOptions options_;
  std::vector<std::unique_ptr<DevService>> services_;
  std::vector<std::unique_ptr<DevListener>> listeners_;
  std::vector<Route> routes_;
  std::ostream& log_;
  std::mutex logMu_;
  int port_ = -1;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::mutex connMu_;
  std::list<std::unique_ptr<Connection>> connections_;
};

// One log line of a request: the method and the decoded path escaped (see EscapeForLog), so
// that one request is always one line.
std::string RequestLogLine(const std::string& method, const std::string& path, int status, size_t bytes);

// A listening TCP socket on 127.0.0.1:port (0 = chosen by the system), close-on-exec and
// non-blocking (an accept with nothing queued fails with EAGAIN), with SO_REUSEADDR; the bound port goes to `boundPort` when given. -1 on failure.
int OpenLoopbackListener(int port, int backlog, int* boundPort);

// Whether a failed accept (errno `err`) is worth a pause before the next: out of descriptors
// or memory, where an immediate retry fails the same way. A connection aborted while queued
// or an interrupted call is retried at once.
bool AcceptFailureNeedsPause(int err);

}  // namespace devserver
