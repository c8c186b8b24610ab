/*
 * Serves HTTP/1.1 on a loopback port with one thread per connection. Run polls the listener
 * together with a wake pipe and hands each accepted socket to Start, whose thread loops in Serve:
 * read a head, parse it, find a route, send the reply, log it. When that loop ends, Finish closes
 * the socket and writes to the pipe, so that Run wakes and ReapFinished joins the thread. connMu_
 * guards the connection list and its descriptors, and logMu_ guards the log stream. routes_ has no
 * lock, so routes must be in place before Run, which in turn needs a successful Bind.
 */
#include "tools/devserver/DevServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

namespace devserver {

namespace {
// Larger request heads are refused with 431; nothing the client sends comes near it.
constexpr size_t kMaxHeadBytes = 16 * 1024;
// Upper bound of one pread and one send, so a large file is never held whole in memory: 150000
// bytes go out as 65536, 65536 and 18928.
constexpr size_t kFileChunk = 64 * 1024;

// send may take only part of the data, so this loops until all of it is handed over. MSG_NOSIGNAL
// turns a write to a closed peer into an error return; without it SIGPIPE would end the process.
bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;  // also the write time-out (EAGAIN)
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Compares whole comma-separated items, so "keep-alive, Close" holds "close" but "closed" does
// not. Only the value is lowered: `token` must be given in lower case.
bool HasToken(const std::string& value, std::string_view token) {
  std::string lower(value);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start = 0;
  while (start <= lower.size()) {
    size_t end = lower.find(',', start);
    if (end == std::string::npos) end = lower.size();
    std::string_view item(lower.data() + start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item == token) return true;
    start = end + 1;
  }
  return false;
}

// Matches at path segment boundaries: "/api" covers "/api" and "/api/x" but not "/apix". `prefix`
// must not be empty because its last character is read; Handle and HandleWithBody turn an empty
// one into "/".
bool UnderPrefix(const std::string& path, const std::string& prefix) {
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}
}  // namespace

std::string RequestLogLine(const std::string& method, const std::string& path, int status, size_t bytes) {
  return EscapeForLog(method) + " " + EscapeForLog(path) + " " + std::to_string(status) + " " + std::to_string(bytes);
}

DevServer::DevServer(std::ostream& log, DevServerOptions options) : options_(options), log_(log) {
  // Non-blocking at both ends: Run can read until the pipe is empty, and a writer never hangs on a
  // full one. On failure both stay -1, which makes Run return false.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

// Connection threads are joined before the pipe is closed and the members go, since they still use
// routes_, log_ and wake_ until they end. Run must have returned by then.
DevServer::~DevServer() {
  Stop();
  ReapFinished(true);
  for (auto& l : listeners_) l->Join();
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void DevServer::Add(std::unique_ptr<DevService> service) {
  service->Register(*this);
  services_.push_back(std::move(service));
}

void DevServer::AddListener(std::unique_ptr<DevListener> listener) { listeners_.push_back(std::move(listener)); }

void DevServer::Handle(std::string prefix, HttpHandler handler) {
  if (prefix.empty()) prefix = "/";
  // maxBodyBytes stays 0 here, which is what makes Serve refuse a body on this route.
  routes_.push_back(Route{std::move(prefix), std::move(handler)});
}

void DevServer::HandleWithBody(std::string prefix, size_t maxBodyBytes, HttpHandler handler) {
  if (prefix.empty()) prefix = "/";
  routes_.push_back(Route{std::move(prefix), std::move(handler), maxBodyBytes});
}

// Keeps the longest match, and the first one registered among equal prefixes. The pointer goes
// into routes_, so adding a route would invalidate it.
const DevServer::Route* DevServer::FindRoute(const std::string& path) const {
  const Route* best = nullptr;
  for (const auto& r : routes_) {
    if (UnderPrefix(path, r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
  }
  return best;
}

int OpenLoopbackListener(int port, int backlog, int* boundPort) {
  if (port < 0 || port > 65535) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // getsockname comes last because port 0 is only replaced by a real one in bind; `addr` is
  // overwritten with the result.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  if (boundPort) *boundPort = ntohs(addr.sin_port);
  return fd;
}

// The listener is non-blocking, so EAGAIN just means that the queued peer went away between poll
// and accept; poll reports the next arrival.
bool AcceptFailureNeedsPause(int err) { return err != EINTR && err != EAGAIN && err != EWOULDBLOCK && err != ECONNABORTED; }

int DevServer::Bind(int port) {
  if (port < 0 || port > 65535 || listenFd_ >= 0) return -1;
  const int fd = OpenLoopbackListener(port, 128, &port_);
  if (fd < 0) return -1;
  listenFd_ = fd;
  return port_;
}

bool DevServer::Run() {
  using Clock = std::chrono::steady_clock;
  // Without the pipe nothing could end the unlimited poll below, so Run refuses to start.
  if (listenFd_ < 0 || wake_[0] < 0) return false;
  bool acceptFailing = false;
  Clock::time_point retryAt;
  while (!stopping_) {
    ReapFinished(false);
    // While an accept is paused, only the wake pipe (stop, a finished connection) is watched.
    int timeout = -1;
    if (acceptFailing) {
      // Clamped at 0, because a negative time-out would make poll wait without limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt - Clock::now()).count();
      timeout = static_cast<int>(std::max<int64_t>(left, 0));
    }
    // poll ignores an entry whose descriptor is -1, so a peer still queued during a pause does not
    // turn the loop into a busy one.
    pollfd p[2] = {{acceptFailing ? -1 : listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(p, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_) break;
    if (p[1].revents & POLLIN) {
      char drain[64];
      // The bytes are mere wake-ups: one pass of ReapFinished handles however many connections
      // have ended, so all are drained at once.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // Once the pause is over, accept is tried without POLLIN, as the listener was not in the poll
    // set. If the queue has emptied meanwhile it fails with EAGAIN, which ends the pause.
    if (acceptFailing && Clock::now() < retryAt) continue;
    if (!acceptFailing && !(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (!AcceptFailureNeedsPause(err)) {
        acceptFailing = false;
        continue;
      }
      // The peer stays queued; it is taken once a descriptor comes free.
      if (!acceptFailing) {
        LogLine("accept failed: " + std::system_category().message(err) + "; retrying every " +
                std::to_string(options_.acceptRetryMs) + " ms");
      }
      acceptFailing = true;
      retryAt = Clock::now() + std::chrono::milliseconds(options_.acceptRetryMs);
      continue;
    }
    if (acceptFailing) LogLine("accepting again");
    acceptFailing = false;
    Start(fd);
  }
  ReapFinished(true);
  return true;
}

// Takes over `fd` in every case: it goes to a Connection or is closed after the 503.
void DevServer::Start(int fd) {
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval tv{options_.writeTimeoutMs / 1000, (options_.writeTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Held until the connection is in the list, so a thread that ends at once waits in Finish until
  // its entry is there.
  std::lock_guard<std::mutex> lock(connMu_);
  auto busy = [&] {
    HttpReply reply;
    reply.SetText(503, "Service Unavailable\n");
    reply.close = true;
    int64_t sent = Send(fd, reply, false);
    Log("-", "-", 503, std::max<int64_t>(sent, 0));
    ::close(fd);
  };
  // Counts finished connections that are not reaped yet as well; Run reaps before each poll.
  if (static_cast<int>(connections_.size()) >= options_.maxConnections) return busy();
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  Connection* raw = c.get();
  try {
    c->thread = std::thread([this, raw] {
      Serve(raw->fd);
      Finish(*raw);
    });
  } catch (const std::system_error&) {
    return busy();  // no thread to be had
  }
  connections_.push_back(std::move(c));
}

void DevServer::Finish(Connection& c) {
  {
    // The descriptor is closed and set to -1 in one locked step. Otherwise ReapFinished could shut
    // down a number that the system has already given to another socket.
    std::lock_guard<std::mutex> lock(connMu_);
    ::close(c.fd);
    c.fd = -1;
    c.done = true;
  }
  if (wake_[1] >= 0) {
    char x = 0;
    // A failed write can be ignored: a full pipe is readable and wakes Run anyway.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &x, 1);
  }
}

void DevServer::Stop() {
  // Set before the wake-up, so that Run finds the flag when poll returns.
  stopping_ = true;
  for (auto& l : listeners_) l->Stop();
  if (wake_[1] >= 0) {
    char x = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &x, 1);
  }
}

// Joins outside the lock, because a thread needs connMu_ in Finish and joining under it would
// deadlock. Moving the unique_ptr leaves the Connection at its address, so the thread's reference
// holds until the join.
void DevServer::ReapFinished(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(connMu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        // Wakes a connection thread blocked in a read or a write; the thread closes its socket.
        if (all && (*it)->fd >= 0) ::shutdown((*it)->fd, SHUT_RDWR);
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished)
    if (c->thread.joinable()) c->thread.join();
}

void DevServer::Serve(int fd) {
  using Clock = std::chrono::steady_clock;
  // Outlives each request: bytes read past one request are the start of the next, which may then
  // be answered without another recv.
  std::string buf;
  char chunk[8192];
  while (!stopping_) {
    // Read one request head: it must be complete within the read time-out.
    auto deadline = Clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
    size_t headEnd = std::string::npos;
    int refuse = 0;
    while (true) {
      // Empty lines before a request line are ignored.
      size_t lead = 0;
      while (buf.compare(lead, 2, "\r\n") == 0) lead += 2;
      if (lead > 0) buf.erase(0, lead);
      headEnd = buf.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // One recv can add 8192 bytes, so a buffer of 16000 may grow to 24192 and complete a head
        // that is over the limit; the size test below would miss that.
        if (headEnd > kMaxHeadBytes) refuse = 431;
        break;
      }
      if (buf.size() > kMaxHeadBytes) {
        refuse = 431;
        break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        if (buf.empty()) return;  // an idle connection: closed without a word
        refuse = 408;
        break;
      }
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno != EINTR) return;
      if (r <= 0) continue;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || stopping_) return;
      buf.append(chunk, static_cast<size_t>(n));
    }
    if (refuse != 0) {
      HttpReply reply;
      reply.SetText(refuse, std::string(StatusText(refuse)) + "\n");
      reply.close = true;
      Log("-", "-", refuse, std::max<int64_t>(Send(fd, reply, false), 0));
      return;
    }

    HttpRequest request;
    int bad = ParseRequestHead(std::string_view(buf).substr(0, headEnd), request);
    // headEnd leaves out the blank line. For "GET / HTTP/1.1" and "Host: a" it is 23, and 27 bytes
    // are removed.
    buf.erase(0, headEnd + 4);
    HttpReply reply;
    auto contentLength = request.header("content-length");
    if (bad != 0) {
      reply.SetText(bad, std::string(StatusText(bad)) + "\n");
      reply.close = true;
    } else if (request.header("transfer-encoding")) {
      // No service takes a request body; the connection cannot be kept in step past one.
      reply.SetText(501, "Not Implemented\n");
      reply.close = true;
    } else if (contentLength && *contentLength != "0") {
      // Only a route that takes bodies reads one, and only up to its limit.
      const Route* route = FindRoute(request.path);
      // At most 18 digits keeps the number below 10^18, so it cannot overflow 64 bits. A sign or a
      // letter gives 400.
      const bool digits = contentLength->size() <= 18 &&
                          std::all_of(contentLength->begin(), contentLength->end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
      const size_t length = digits ? static_cast<size_t>(std::stoull(*contentLength)) : 0;
      if (!digits) {
        reply.SetText(400, "Bad Request\n");
        reply.close = true;
      } else if (!route || length > route->maxBodyBytes) {
        // The unread body would be taken for the next request, hence the close.
        reply.SetText(413, "Content Too Large\n");
        reply.close = true;
      } else {
        // Part of the body, or all of it, may have arrived along with the head.
        while (buf.size() < length && !stopping_) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
          if (left <= 0) break;
          pollfd p{fd, POLLIN, 0};
          int r = ::poll(&p, 1, static_cast<int>(left));
          if (r < 0 && errno != EINTR) return;
          if (r <= 0) continue;
          ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          buf.append(chunk, static_cast<size_t>(n));
        }
        if (stopping_) return;
        if (buf.size() < length) {
          // The body must arrive within the same read time-out as its head.
          reply.SetText(408, "Request Timeout\n");
          reply.close = true;
        } else {
          request.body = buf.substr(0, length);
          buf.erase(0, length);
          Answer(request, reply);
          auto connection = request.header("connection");
          if (request.minorVersion == 0 || (connection && HasToken(*connection, "close"))) reply.close = true;
        }
      }
    } else {
      Answer(request, reply);
      auto connection = request.header("connection");
      // HTTP/1.0 connections are closed after one reply, whatever their Connection header asks
      // for.
      if (request.minorVersion == 0 || (connection && HasToken(*connection, "close"))) reply.close = true;
    }
    int64_t sent = Send(fd, reply, request.method == "HEAD");
    Log(request.method.empty() ? "-" : request.method, request.path.empty() ? "-" : request.path, reply.status,
        std::max<int64_t>(sent, 0));
    // After a partial reply the client could not tell where the next one begins.
    if (sent < 0 || reply.close) return;
  }
}

void DevServer::Answer(const HttpRequest& request, HttpReply& reply) const {
  const Route* best = FindRoute(request.path);
  if (!best) {
    reply.SetText(404, "Not Found\n");
    return;
  }
  try {
    best->handler(request, reply);
  } catch (const std::exception&) {
    // Drops headers and body pieces the handler had set before it threw, so that none of them end
    // up in the 500.
    reply = HttpReply{};
    reply.SetText(500, "Internal Server Error\n");
  }
}

int64_t DevServer::Send(int fd, const HttpReply& reply, bool headOnly) const {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  // Announces the full body size for HEAD too, though no body follows.
  out += "Content-Length: " + std::to_string(reply.BodySize()) + "\r\n";
  if (reply.close) out += "Connection: close\r\n";
  out += "\r\n";
  if (headOnly) return SendAll(fd, out.data(), out.size()) ? 0 : -1;

  // Text pieces are gathered with the head; file ranges are streamed in chunks.
  int64_t body = 0;
  std::string fileChunk;
  // Each piece is its text followed by its file range, so text waits in `out` until a range or the
  // end of the reply flushes it.
  for (const auto& piece : reply.body) {
    out += piece.text;
    body += static_cast<int64_t>(piece.text.size());
    if (piece.length <= 0) continue;
    if (!reply.file) return -1;
    if (!SendAll(fd, out.data(), out.size())) return -1;
    out.clear();
    fileChunk.resize(kFileChunk);
    int64_t pos = piece.offset, end = piece.offset + piece.length;
    while (pos < end) {
      size_t want = static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(kFileChunk)));
      // pread takes its own offset and leaves the file position alone. A range of 70000 bytes at
      // offset 1000 is read as 65536 at 1000 and 4464 at 66536.
      ssize_t n = ::pread(reply.file->fd(), fileChunk.data(), want, pos);
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank under the reply cannot fill the announced length: end the connection.
      if (n <= 0) return -1;
      if (!SendAll(fd, fileChunk.data(), static_cast<size_t>(n))) return -1;
      pos += n;
      body += n;
    }
  }
  if (!out.empty() && !SendAll(fd, out.data(), out.size())) return -1;
  return body;
}

void DevServer::Log(const std::string& method, const std::string& path, int status, int64_t bytes) {
  std::string line = RequestLogLine(method, path, status, static_cast<size_t>(bytes));
  std::lock_guard<std::mutex> lock(logMu_);
  log_ << line << '\n' << std::flush;
}

void DevServer::LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMu_);
  log_ << line << '\n' << std::flush;
}

}  // namespace devserver
