#pragma once
// The development server: one HTTP server on a loopback port, services plugged into it, one
// log line per request, clean stop from any thread (signal handlers included, via
// RequestStop from the signal-waiting thread).
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devserver {

// A service registers its routes on the shared server.
class DevService {
 public:
  virtual ~DevService() = default;
  virtual std::string name() const = 0;
  virtual void Register(httplib::Server& server) = 0;
};

class DevServer {
 public:
  // Log lines go to `log` (one per request: method, path without query, status, bytes).
  explicit DevServer(std::ostream& log);
  ~DevServer();

  void Add(std::unique_ptr<DevService> service);
  // Binds 127.0.0.1:port (0 = chosen by the system); returns the port, or -1.
  int Bind(int port);
  // Serves until Stop(); returns false when serving failed.
  bool Run();
  void Stop();
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::vector<std::unique_ptr<DevService>> services_;
  std::ostream& log_;
  int port_ = -1;
};

// One log line of a request, with the query cut off.
std::string RequestLogLine(const std::string& method, const std::string& path, int status, size_t bytes);

}  // namespace devserver
