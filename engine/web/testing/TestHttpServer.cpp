/*
 * Runs an httplib server on its own thread and lets tests decide how each path replies. The Serve
 * methods, Script and Redirect register handlers that run on the server's worker threads, while
 * the test thread reads the recorded requests and steers slow replies through Gate objects. mu_
 * guards the records, the gate list, the drop counters and stopped_. Every request is recorded
 * before routing, and Script handlers later add the body and form data. Stop closes the known
 * gates before it joins the thread, since a blocked worker would hold up the shutdown.
 */
#include "engine/web/testing/TestHttpServer.h"

#include "engine/runtime/Engine.h"
#include "engine/web/WebDriver.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace engine::testing {

namespace {
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Serves [offset, offset+length) of a body of `total` bytes through `sink`, chunk by chunk;
// `beforeChunk(pos)` may block or refuse (false ends the connection).
bool Provide(const std::string& body, size_t offset, size_t length, size_t chunk, httplib::DataSink& sink,
             const std::function<bool(size_t)>& beforeChunk) {
  // With offset 10, length 25 and chunk 10 the writes start at 10, 20 and 30 and carry 10, 10 and
  // 5 bytes. beforeChunk runs once ahead of each, so a gated body spends one permit per chunk, the
  // short last one included. A chunk of 0 would never advance; ServeGated rules it out.
  size_t end = offset + length;
  size_t pos = offset;
  while (pos < end) {
    if (!beforeChunk(pos)) return false;
    size_t n = std::min(chunk, end - pos);
    if (!sink.write(body.data() + pos, n)) return false;
    pos += n;
  }
  return true;
}
}  // namespace

// The folder is fixed at build time by a macro; the other paths are built on it.
std::string TestCerts::Dir() { return GAMECORE_TEST_CERT_DIR; }
std::string TestCerts::CaFile() { return Dir() + "/ca.pem"; }
std::string TestCerts::ServerCert() { return Dir() + "/server.pem"; }
std::string TestCerts::ServerKey() { return Dir() + "/server.key"; }
std::string TestCerts::WrongHostCert() { return Dir() + "/wronghost.pem"; }
std::string TestCerts::WrongHostKey() { return Dir() + "/wronghost.key"; }
std::string TestCerts::OtherCaFile() { return Dir() + "/otherca.pem"; }

// Permits add up, so those given before a worker arrives are not lost. All waiters are woken
// because one call may free several of them; those that find no permit go back to sleep.
void Gate::Open(int chunks) {
  std::lock_guard<std::mutex> lock(mu_);
  permits_ += chunks;
  cv_.notify_all();
}

// Nothing resets closed_, so later calls of Take return false at once.
void Gate::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

bool Gate::Take() {
  std::unique_lock<std::mutex> lock(mu_);
  ++waiting_;
  // The condition is tested under the lock before sleeping, so an earlier Open or Close is not
  // missed. After Open(2), two calls pass and a third blocks.
  cv_.wait(lock, [this] { return closed_ || permits_ > 0; });
  --waiting_;
  // Closing wins over permits that are left.
  if (closed_) return false;
  --permits_;
  return true;
}

int Gate::waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  // A waiter that has a permit is about to pass, not blocked: counting it would let a test see
  // "waiting again" before the previous chunk has gone.
  return permits_ > 0 ? 0 : waiting_;
}

// The name must be given in lower case: Record stores it that way and this map compares with case.
std::string RecordedRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

// Sets up everything a request needs before the thread starts, binds first so that port_ is known,
// and returns only once the server is running. A caller can therefore connect straight away.
TestHttpServer::TestHttpServer(Tls tls) : tls_(tls != Tls::None) {
  if (tls == Tls::Good) {
    server_ = std::make_unique<httplib::SSLServer>(TestCerts::ServerCert().c_str(), TestCerts::ServerKey().c_str());
  } else if (tls == Tls::WrongHost) {
    server_ =
        std::make_unique<httplib::SSLServer>(TestCerts::WrongHostCert().c_str(), TestCerts::WrongHostKey().c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("test server: certificates not usable in " + TestCerts::Dir());
  // A gated or stalled reply holds its worker until the gate lets go, so the pool must be larger
  // than the number of such replies open at once, or other requests would wait in the queue.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Short keep-alive so that stopping never waits long for idle connections.
  server_->set_keep_alive_timeout(1);
  // Runs before a handler is looked up, so requests for unknown paths are recorded too. Returning
  // Unhandled lets normal routing go on.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    Record(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TestHttpServer::~TestHttpServer() { Stop(); }

// A second call returns at once, so the destructor may follow an explicit Stop. The gates are
// copied so that mu_ is free during the join; workers finishing their requests may still need it.
void TestHttpServer::Stop() {
  std::vector<std::shared_ptr<Gate>> gates;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    gates = gates_;
  }
  for (auto& g : gates) g->Close();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::Url(const std::string& path) const {
  // With TLS the URL uses the name localhost, which the Good certificate covers and the WrongHost
  // one does not.
  return UrlWithHost(tls_ ? "localhost" : "127.0.0.1", path);
}

std::string TestHttpServer::UrlWithHost(const std::string& host, const std::string& path) const {
  return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

// Runs on a worker thread before the body has been read, so body and files stay empty here. The
// record is built without the lock, which is held only to append it.
void TestHttpServer::Record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  r.version = req.version;
  for (const auto& [k, v] : req.headers) r.headers.emplace(Lower(k), v);
  for (const auto& [k, v] : req.params) r.params.emplace(k, v);
  std::lock_guard<std::mutex> lock(mu_);
  requests_.push_back(std::move(r));
}

// Returns a copy, because workers may append while the caller looks through it.
std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

// Compares the path without its query and ignores the method, so "/a?x=1" counts for "/a".
size_t TestHttpServer::requestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

void TestHttpServer::ServeBody(const std::string& path, std::string body, std::string contentType) {
  // The handler shares ownership of the text, which thus lives as long as the route. httplib cuts
  // requested ranges out of the full content and answers HEAD through Get routes.
  auto b = std::make_shared<std::string>(std::move(body));
  server_->Get(path, [b, contentType](const httplib::Request&, httplib::Response& res) {
    res.set_content(*b, contentType.c_str());
  });
}

void TestHttpServer::ServeFolder(const std::string& mount, const std::string& dir) {
  if (!server_->set_mount_point(mount, dir)) throw std::runtime_error("test server: no folder " + dir);
}

void TestHttpServer::ServeGated(const std::string& path, std::string body, size_t chunkSize,
                                std::shared_ptr<Gate> gate) {
  {
    // Registering the gate lets Stop release workers blocked on it, even if the test still holds
    // it closed.
    std::lock_guard<std::mutex> lock(mu_);
    gates_.push_back(gate);
  }
  auto b = std::make_shared<std::string>(std::move(body));
  // A size of 0 becomes 1, as Provide would otherwise loop without moving forward.
  size_t chunk = chunkSize == 0 ? 1 : chunkSize;
  server_->Get(path, [b, chunk, gate](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(b->size(), "application/octet-stream",
                             [b, chunk, gate](size_t offset, size_t length, httplib::DataSink& sink) {
                               return Provide(*b, offset, length, chunk, sink, [&](size_t) { return gate->Take(); });
                             });
  });
}

std::shared_ptr<Gate> TestHttpServer::NewStallGate() {
  auto g = std::make_shared<Gate>();
  std::lock_guard<std::mutex> lock(mu_);
  gates_.push_back(g);
  // After Stop nobody would close a new gate, so it starts closed and cannot block.
  if (stopped_) g->Close();
  return g;
}

std::shared_ptr<Gate> TestHttpServer::ServeStalled(const std::string& path, std::string body, size_t prefixBytes) {
  auto gate = NewStallGate();
  auto b = std::make_shared<std::string>(std::move(body));
  server_->Get(path, [b, prefixBytes, gate](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        b->size(), "application/octet-stream", [b, prefixBytes, gate](size_t offset, size_t length, httplib::DataSink& sink) {
          // The prefix is measured from the start of the body, not of the range. With a prefix of
          // 30, a full request sends 30 bytes and stalls, while a range starting at 50 stalls at
          // once.
          size_t stallAt = std::max(offset, prefixBytes);
          size_t first = stallAt > offset ? std::min(length, stallAt - offset) : 0;
          if (first > 0 && !sink.write(b->data() + offset, first)) return false;
          // The requested range ended inside the prefix, so the reply is complete: bytes 0 to 9 of
          // a prefix of 30 go out without a stall.
          if (first == length) return true;
          gate->Take();  // never opened: waits until the server stops
          return false;
        });
  });
  return gate;
}

void TestHttpServer::ServeDropped(const std::string& path, std::string body, size_t prefixBytes, int dropTimes) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Counts per path and is set, not added to, so a repeated call for the same path starts the
    // count again.
    dropsLeft_[path] = dropTimes;
  }
  auto b = std::make_shared<std::string>(std::move(body));
  server_->Get(path, [this, b, prefixBytes, path](const httplib::Request&, httplib::Response& res) {
    // Decided once per request and handed to the provider by value. Each request reaching this
    // handler while the counter is above 0 uses up one drop.
    bool drop = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (dropsLeft_[path] > 0) {
        --dropsLeft_[path];
        drop = true;
      }
    }
    res.set_content_provider(b->size(), "application/octet-stream",
                             [b, prefixBytes, drop](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (!drop) return sink.write(b->data() + offset, length);
                               // Keeps the cut inside the requested range. For 100 bytes and a
                               // prefix of 40, a full request gets 40 bytes before the drop; if
                               // that was the last drop, a retry from 40 gets the other 60.
                               size_t cut = std::max(offset, std::min(prefixBytes, offset + length));
                               if (cut > offset && !sink.write(b->data() + offset, cut - offset)) return false;
                               return false;  // close the connection mid-body
                             });
  });
}

// Wraps the handler so that the request's record is complete before the handler runs.
void TestHttpServer::Script(const std::string& method, const std::string& path, Handler handler) {
  auto wrapped = [this, handler](const httplib::Request& req, httplib::Response& res) {
    {
      // Complete the record made before routing with what only the handler sees.
      std::lock_guard<std::mutex> lock(mu_);
      // Searches from the newest record, since the same target may have been requested before;
      // records that already have a body or files are passed over.
      for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if (it->target == req.target && it->method == req.method && it->body.empty() && it->files.empty()) {
          it->body = req.body;
          // By now req.params holds the query and the form fields together; without clearing, the
          // query ones recorded earlier would appear twice.
          it->params.clear();
          for (const auto& [k, v] : req.params) it->params.emplace(k, v);
          for (const auto& [k, f] : req.files) it->files.push_back({f.name, f.filename, f.content_type, f.content});
          break;
        }
      }
    }
    // Called after mu_ is released, so a handler may use requests() or block without stopping
    // other workers.
    handler(req, res);
  };
  std::string m = method;
  for (auto& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // httplib has no separate HEAD routes, so either method registers a Get route that answers both.
  if (m == "GET" || m == "HEAD") server_->Get(path, wrapped);
  else if (m == "POST") server_->Post(path, wrapped);
  else if (m == "PUT") server_->Put(path, wrapped);
  else if (m == "DELETE") server_->Delete(path, wrapped);
  else throw std::runtime_error("test server: unsupported method " + method);
}

void TestHttpServer::Redirect(const std::string& path, const std::string& location, int status) {
  server_->Get(path, [location, status](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(location, status);
  });
}

// Tests pred before the first frame, so none runs if it already holds. Otherwise the waits add up
// to at most about 10 seconds. pred is called again at the end, so it must give the same answer
// when repeated.
bool FramesUntil(const std::function<bool()>& pred) {
  for (int i = 0; i < 1000 && !pred(); ++i) {
    // Waiting before the step lets network events arrive first, so the coming frame can act on
    // them.
    WebDriver::Instance().Wait(10);
    Engine::Instance().Step();
  }
  return pred();
}

}  // namespace engine::testing
