#pragma once
// An in-process HTTP or HTTPS server on a loopback port chosen by the system, for tests,
// benchmarks and tools. It serves static bodies (with ranges), folders, gated (slow) and
// stalled bodies, connections dropped mid-body and scripted replies, and records every
// request it saw. Certificates come from the build's test CA.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace engine::testing {

// Paths of the certificates made at build time.
struct TestCerts {
  static std::string Dir();
  static std::string CaFile();           // the test CA
  static std::string ServerCert();       // DNS:localhost, IP:127.0.0.1, signed by the test CA
  static std::string ServerKey();
  static std::string WrongHostCert();    // signed by the test CA for another name only
  static std::string WrongHostKey();
  static std::string OtherCaFile();      // an unrelated CA
};

// A counting gate: each Open(n) lets n more chunks through. Closing it (or stopping the
// server) releases every waiter for good.
class Gate {
 public:
  void Open(int chunks = 1);
  void Close();
  // Blocks until a chunk may pass; false once closed.
  bool Take();
  // The servers blocked at the gate for want of a permit (0 while a permit is available).
  int waiting() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int permits_ = 0;
  int waiting_ = 0;
  bool closed_ = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;  // path with query
  std::string version;  // "HTTP/1.1", "HTTP/1.0"
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::multimap<std::string, std::string> params;   // query and url-encoded form
  std::string body;
  struct File {
    std::string name, fileName, contentType, content;
  };
  std::vector<File> files;  // multipart parts (plain fields too, with empty fileName)
  std::string header(const std::string& lowerName) const;
};

class TestHttpServer {
 public:
  enum class Tls { None, Good, WrongHost };
  explicit TestHttpServer(Tls tls = Tls::None);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:port" + path, or "https://localhost:port" + path.
  std::string Url(const std::string& path) const;
  std::string UrlWithHost(const std::string& host, const std::string& path) const;

  // GET and HEAD of path answer body (ranges honoured).
  void ServeBody(const std::string& path, std::string body, std::string contentType = "application/octet-stream");
  // Files under dir at the URL prefix mount ("/" for the root), with ranges.
  void ServeFolder(const std::string& mount, const std::string& dir);
  // The body in chunks of chunkSize; each chunk waits for a permit of gate. Content-Length
  // is the full size, so a closed gate leaves the reply short.
  void ServeGated(const std::string& path, std::string body, size_t chunkSize, std::shared_ptr<Gate> gate);
  // Sends prefixBytes of body and then sends nothing until the server stops. The returned
  // gate shows (waiting() > 0) when a reply has reached the stall.
  std::shared_ptr<Gate> ServeStalled(const std::string& path, std::string body, size_t prefixBytes);
  // Sends prefixBytes of body (announcing the full length) and then drops the connection.
  // Ranged requests are honoured, so a resumed request after the cut gets the rest.
  void ServeDropped(const std::string& path, std::string body, size_t prefixBytes, int dropTimes = 1);
  // Any reply, built by a handler (GET, POST, HEAD, PUT, DELETE).
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void Script(const std::string& method, const std::string& path, Handler handler);
  // A redirect from path to location with the given status.
  void Redirect(const std::string& path, const std::string& location, int status = 302);

  std::vector<RecordedRequest> requests() const;
  size_t requestCount(const std::string& path) const;

  httplib::Server& server() { return *server_; }
  // Stops serving and releases every gated or stalled body.
  void Stop();

 private:
  void Record(const httplib::Request& req);
  std::shared_ptr<Gate> NewStallGate();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::shared_ptr<Gate>> gates_;
  std::map<std::string, int> dropsLeft_;
  bool stopped_ = false;
};

// Runs engine frames with game time standing still until `pred` holds, letting the web driver
// wait up to 10 ms for network events before each frame; false after 1000 frames.
bool FramesUntil(const std::function<bool()>& pred);

}  // namespace engine::testing
