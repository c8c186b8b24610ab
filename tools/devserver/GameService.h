#pragma once
// The development game server: plain TCP on 127.0.0.1 speaking the game-server frame (8-byte
// header, protobuf body). It answers authentication (1001), reconnect (1002), heartbeat (1003)
// and device token (1004), and plays scripted replies and pushes from a JSON file:
//
//   { "replies": { "5001": [ { "id": 5001, "body": "0801" } ] },
//     "pushes":  [ { "id": 50001, "body": "" } ],
//     "switches": { "refuse": false, "drop": false, "delayMs": 0, "kick": 0, "demandReconnect": false } }
//
// A request whose id is listed under "replies" is answered with those frames (each carrying
// the request's sequence number); after every successful authentication the "pushes" are sent
// in order, numbered by the connection's own push counter. Bodies are hexadecimal.
//
// One log line per connection and per frame: connection number, seq, id, lengths and player
// id only; bodies, tokens and session keys are never logged.
//
// Each connection is served on its own thread, up to a limit; a connection is closed as soon
// as it ends, and when it has been silent for the idle time-out.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/Packet.h"
#include "tools/devserver/DevServer.h"

namespace devserver {

// Misbehaviours, so that every road of the client's connection flow can be walked by hand:
//  - refuse: no connection is accepted (the listening socket is closed while it is on);
//  - drop: a connection is closed, unanswered, as soon as it sends a frame;
//  - delayMs: every answer is written that many milliseconds late (0..60000);
//  - kick: after each login, an error message with this flag (2 change server, 3 logged in
//    on another device, 4 start a new game; 0 off);
//  - demandReconnect: after each login the connection is closed, so the client reconnects.
// Set from the script's "switches", from --game-switch options, or with SetSwitches.
struct GameSwitches {
  bool refuse = false;
  bool drop = false;
  int delayMs = 0;
  int kick = 0;
  bool demandReconnect = false;
  // One option text: "refuse", "drop", "demand-reconnect", "delay=<ms>", "kick=<flag>".
  // Throws std::runtime_error naming the fault.
  void Apply(const std::string& option);
};

struct GameScript {
  struct Frame {
    uint16_t id = 0;
    Bytes body;
  };
  std::map<uint16_t, std::vector<Frame>> replies;
  std::vector<Frame> pushes;
  GameSwitches switches;
  // Throws std::runtime_error naming the fault.
  static GameScript Parse(const std::string& json);
  static GameScript Load(const std::string& path);
};

struct GameServiceOptions {
  // Connections served at once; one over the limit is closed as soon as it is accepted.
  int maxConnections = 64;
  // A connection that sends nothing for this long is closed. A logged-in client sends a
  // heartbeat after 20 s of silence, and waits at most 60 s before its login.
  int idleTimeoutMs = 120000;
  // After a failed accept (out of descriptors, say) the next one is tried this much later.
  int acceptRetryMs = 100;
};

class GameService : public DevListener {
 public:
  GameService(std::ostream& log, int port, GameScript script = {}, GameServiceOptions options = {});
  ~GameService() override;
  std::string name() const override { return "game"; }
  int Listen() override;
  void Stop() override;
  void Join() override;
  int port() const { return port_; }
  // Takes effect for the next connection, frame and answer (refuse within 50 ms).
  void SetSwitches(const GameSwitches& s);
  GameSwitches switches() const;

 private:
  struct Conn {
    int fd = -1;  // closed by the connection's thread when done (-1 then), under connMu_
    int number = 0;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  // Serves an accepted connection on a thread of its own, or closes it over the limit.
  void Start(int fd, const sockaddr_in& peer);
  // Joins the threads of finished connections (their descriptors are closed already).
  void ReapFinished();
  void Serve(Conn& c);
  bool Write(Conn& c, uint16_t seq, uint16_t id, const Bytes& body);
  void Handle(Conn& c, uint16_t seq, uint16_t id, const Bytes& body, uint16_t& pushSeq);
  void Log(const std::string& line);
  // A listening socket on 127.0.0.1:port (-1 on failure); the bound port goes to boundPort.
  int OpenListener(int port, int* boundPort);

  std::ostream& log_;
  std::mutex logMu_;
  GameServiceOptions options_;
  int requestedPort_;
  int port_ = -1;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  GameScript script_;
  mutable std::mutex switchMu_;
  GameSwitches switches_;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex connMu_;
  std::list<std::unique_ptr<Conn>> conns_;
  int nextConn_ = 0;
  std::mutex sessionMu_;
  std::map<std::string, int64_t> sessions_;  // session key → player id
};

}  // namespace devserver
