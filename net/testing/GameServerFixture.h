#pragma once
// A loopback game server for tests and benchmarks: listens on 127.0.0.1 (an ephemeral port),
// accepts connections, records every frame the client sends, and writes frames or raw bytes
// back (whole, split at chosen offsets, in bursts), or goes silent, stops reading, or closes.
// It speaks only the 8-byte frame format; bodies are never logged.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/Packet.h"

namespace nettest {

struct ReceivedFrame {
  uint16_t seq = 0, id = 0;
  Bytes body;
  int connection = 0;  // index of the accepted connection it came on
};

class GameServerFixture {
 public:
  // receiveBuffer > 0 sets SO_RCVBUF on accepted connections (to make the client's writes
  // block once the server stops reading).
  explicit GameServerFixture(int receiveBuffer = 0);
  ~GameServerFixture();
  GameServerFixture(const GameServerFixture&) = delete;
  GameServerFixture& operator=(const GameServerFixture&) = delete;

  uint16_t port() const { return port_; }
  // Stops listening (later connects are refused); accepted connections stay.
  void StopListening();

  // Waits (bounded) until `n` connections were accepted.
  bool WaitForConnections(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  int connectionCount() const;
  // Waits (bounded) until `n` frames were received in total.
  bool WaitForFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<ReceivedFrame> frames() const;
  // Whether the client sent bytes that do not end on a frame boundary (per connection).
  bool partialFrameSeen() const;
  // Waits (bounded) until connection `index` was closed by the client.
  bool WaitForPeerClose(int index, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Writes to connection `index` (-1: the latest). Blocking, whole.
  bool SendRaw(const Bytes& bytes, int index = -1);
  bool SendFrame(uint16_t seq, uint16_t id, const Bytes& body, int index = -1);
  // Writes the bytes in pieces cut at the given offsets, each piece its own write.
  bool SendSplit(const Bytes& bytes, const std::vector<size_t>& cuts, int index = -1);
  // Closes connection `index` (both directions).
  void CloseConnection(int index = -1);
  // Stops (or resumes) reading from every connection.
  void SetReading(bool reading);

  static Bytes Frame(uint16_t seq, uint16_t id, const Bytes& body);

 private:
  struct Conn;
  void AcceptLoop();
  void ReadLoop(std::shared_ptr<Conn> c);
  std::shared_ptr<Conn> Get(int index) const;

  int listenFd_ = -1;
  uint16_t port_ = 0;
  int receiveBuffer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{true};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::vector<ReceivedFrame> frames_;
  std::thread acceptThread_;
};

}  // namespace nettest
