/*
 * Runs one accept thread plus one reader thread per accepted connection, all sharing the
 * connection and frame lists under mutex_. AcceptLoop registers a Conn and starts its ReadLoop,
 * which cuts the byte stream into frames, appends them to frames_ and signals cv_, where the Wait
 * methods sleep. Sends run on the caller's thread, serialised per connection by writeMutex. A
 * descriptor is closed only once its loop is done with it: the accept thread closes the listener
 * as it leaves, and the destructor closes connections after joining their readers.
 */
#include "net/testing/GameServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nettest {

// Shared by conns_ and the reader thread. The flags are atomic because other threads read them
// without a common lock; closed is set by this side, peerClosed by the reader when recv ends or
// fails.
struct GameServerFixture::Conn {
  int fd = -1;
  int index = 0;
  std::atomic<bool> closed{false};
  std::atomic<bool> peerClosed{false};
  std::atomic<bool> partial{false};
  std::mutex writeMutex;
  std::thread reader;
};

GameServerFixture::GameServerFixture(int receiveBuffer) : receiveBuffer_(receiveBuffer) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set before listen, so that accepted sockets inherit the size.
  if (receiveBuffer_ > 0) setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  // Port 0 let the kernel choose; the real port is read back here, so port() is valid once the
  // constructor returns.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread(&GameServerFixture::AcceptLoop, this);
}

GameServerFixture::~GameServerFixture() {
  stop_.store(true);
  StopListening();
  // Joined before conns_ is copied, so no connection can be added afterwards. The readers are then
  // joined without mutex_, which they take to store frames; holding it here could deadlock.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> g(mutex_);
    conns = conns_;
  }
  for (auto& c : conns) {
    ::shutdown(c->fd, SHUT_RDWR);
    if (c->reader.joinable()) c->reader.join();
    ::close(c->fd);
  }
}

void GameServerFixture::StopListening() {
  std::lock_guard<std::mutex> g(mutex_);
  // Only shuts the socket down, which wakes the accept thread; that thread closes it and sets -1,
  // making later calls do nothing.
  if (listenFd_ >= 0) {
    ::shutdown(listenFd_, SHUT_RDWR);
  }
}

void GameServerFixture::AcceptLoop() {
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit bounds how long a set stop_ goes unnoticed.
    if (::poll(&p, 1, 20) <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINVAL) break;  // listening stopped
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    {
      // Index, insertion and thread start share one lock, so index is the position in conns_ and
      // is set before the reader uses it.
      std::lock_guard<std::mutex> g(mutex_);
      c->index = static_cast<int>(conns_.size());
      conns_.push_back(c);
      c->reader = std::thread(&GameServerFixture::ReadLoop, this, c);
    }
    cv_.notify_all();
  }
  std::lock_guard<std::mutex> g(mutex_);
  ::close(listenFd_);
  listenFd_ = -1;
}

void GameServerFixture::ReadLoop(std::shared_ptr<Conn> c) {
  Bytes pending;
  uint8_t chunk[4096];
  while (!stop_.load() && !c->closed.load()) {
    // While paused nothing is received, so the kernel buffers fill until the client's writes
    // block. A close by the client is not noticed until reading resumes.
    if (!reading_.load()) {
      pollfd p{c->fd, 0, 0};
      ::poll(&p, 1, 5);
      continue;
    }
    pollfd p{c->fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      c->peerClosed.store(true);
      if (!pending.empty()) c->partial.store(true);
      cv_.notify_all();
      return;
    }
    pending.insert(pending.end(), chunk, chunk + n);
    size_t off = 0;
    std::vector<ReceivedFrame> got;
    // totalLength includes the 8 header bytes. With 15 bytes pending and a first frame of 10, that
    // frame is cut, the other 5 are too short for a header, and they wait for the next recv.
    while (pending.size() - off >= 8) {
      const auto h = FrameHeader::Parse(pending.data() + off);
      if (h.totalLength < 8) {  // not our framing: keep as a partial stream
        c->partial.store(true);
        off = pending.size();
        break;
      }
      if (pending.size() - off < h.totalLength) break;
      ReceivedFrame f;
      f.seq = h.seq;
      f.id = h.id;
      f.body.assign(pending.begin() + static_cast<long>(off) + 8, pending.begin() + static_cast<long>(off) + h.totalLength);
      f.connection = c->index;
      got.push_back(std::move(f));
      off += h.totalLength;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(off));
    if (!got.empty()) {
      std::lock_guard<std::mutex> g(mutex_);
      for (auto& f : got) frames_.push_back(std::move(f));
    }
    cv_.notify_all();
  }
}

// Any negative index means the latest connection; an unknown one gives null. The shared pointer
// stays valid after the lock is released.
std::shared_ptr<GameServerFixture::Conn> GameServerFixture::Get(int index) const {
  std::lock_guard<std::mutex> g(mutex_);
  if (conns_.empty()) return nullptr;
  if (index < 0) return conns_.back();
  return index < static_cast<int>(conns_.size()) ? conns_[static_cast<size_t>(index)] : nullptr;
}

bool GameServerFixture::WaitForConnections(int n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(mutex_);
  return cv_.wait_for(g, timeout, [&] { return static_cast<int>(conns_.size()) >= n; });
}

int GameServerFixture::connectionCount() const {
  std::lock_guard<std::mutex> g(mutex_);
  return static_cast<int>(conns_.size());
}

bool GameServerFixture::WaitForFrames(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(mutex_);
  return cv_.wait_for(g, timeout, [&] { return frames_.size() >= n; });
}

std::vector<ReceivedFrame> GameServerFixture::frames() const {
  std::lock_guard<std::mutex> g(mutex_);
  return frames_;
}

bool GameServerFixture::partialFrameSeen() const {
  std::lock_guard<std::mutex> g(mutex_);
  for (const auto& c : conns_)
    if (c->partial.load()) return true;
  return false;
}

bool GameServerFixture::WaitForPeerClose(int index, std::chrono::milliseconds timeout) {
  auto c = Get(index);
  if (!c) return false;
  std::unique_lock<std::mutex> g(mutex_);
  return cv_.wait_for(g, timeout, [&] { return c->peerClosed.load(); });
}

bool GameServerFixture::SendRaw(const Bytes& bytes, int index) {
  auto c = Get(index);
  if (!c || c->closed.load()) return false;
  // Held for the whole buffer, so two senders cannot interleave their bytes within a frame.
  std::lock_guard<std::mutex> g(c->writeMutex);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process. A short write continues from sent.
    const ssize_t n = ::send(c->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool GameServerFixture::SendFrame(uint16_t seq, uint16_t id, const Bytes& body, int index) {
  return SendRaw(Frame(seq, id, body), index);
}

bool GameServerFixture::SendSplit(const Bytes& bytes, const std::vector<size_t>& cuts, int index) {
  size_t from = 0;
  for (size_t cut : cuts) {
    // Offsets that do not advance or reach the end are skipped: 10 bytes with cuts 3, 3, 12 go out
    // as 3 and 7.
    if (cut <= from || cut >= bytes.size()) continue;
    if (!SendRaw(Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(cut)), index))
      return false;
    from = cut;
  }
  return SendRaw(Bytes(bytes.begin() + static_cast<long>(from), bytes.end()), index);
}

void GameServerFixture::CloseConnection(int index) {
  auto c = Get(index);
  // The exchange lets only the first call act. The descriptor stays open for the reader and is
  // closed by the destructor.
  if (!c || c->closed.exchange(true)) return;
  std::lock_guard<std::mutex> g(c->writeMutex);
  ::shutdown(c->fd, SHUT_RDWR);
}

void GameServerFixture::SetReading(bool reading) { reading_.store(reading); }

Bytes GameServerFixture::Frame(uint16_t seq, uint16_t id, const Bytes& body) {
  // The length field has 16 bits and counts the header, so a body can hold at most 65527 bytes.
  // Fields are big-endian: a 3-byte body starts with 00 0B.
  const size_t total = 8 + body.size();
  Bytes f(total);
  const uint16_t fields[4] = {static_cast<uint16_t>(total), 0, seq, id};
  for (int i = 0; i < 4; ++i) {
    f[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(fields[i] >> 8);
    f[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(fields[i]);
  }
  std::copy(body.begin(), body.end(), f.begin() + 8);
  return f;
}

}  // namespace nettest
