/*
 * Plays the game server on a loopback port: it answers login, reconnect, heartbeat and device
 * token packets itself and looks up other ids in a JSON script. Listen starts AcceptLoop, which
 * gives each client a thread in Serve; that thread cuts the stream into packets, passes them to
 * Handle and replies through Write. Switches can be changed while it runs, and the threads read
 * them afresh under switchMu_. Sessions are shared by all connections, so a client can resume on a
 * new one. To shut down, Stop must come before Join.
 */
#include "tools/devserver/GameService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/value/ScriptError.h"
#include "net/FrameReader.h"
#include "net/protocol/login.pb.h"

namespace devserver {
namespace {

using namespace quorvanes::protocol;

// Two digits make one byte, in either case: "0aFF" gives 10 and 255. An empty text gives an empty
// body, and the length limit applies to the decoded bytes.
Bytes FromHex(const std::string& hex) {
  if (hex.size() % 2) throw std::runtime_error("game script: odd-length hex body");
  Bytes out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw std::runtime_error("game script: body is not hexadecimal");
    };
    out.push_back(static_cast<uint8_t>(nib(hex[i]) << 4 | nib(hex[i + 1])));
  }
  if (out.size() > static_cast<size_t>(Packet::kMaxBodyLength)) throw std::runtime_error("game script: body too long");
  return out;
}

// The type test comes first, since reading a text as a number would throw the JSON library's own
// exception. A value such as 7.0 is refused too, because it is stored as floating point.
uint16_t IdOf(const nlohmann::json& v) {
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 65535)
    throw std::runtime_error("game script: an id must be an integer 0..65535");
  return static_cast<uint16_t>(v.get<int64_t>());
}

// A frame without "body" is valid and is sent with an empty one.
GameScript::Frame FrameOf(const nlohmann::json& f) {
  if (!f.is_object() || !f.contains("id")) throw std::runtime_error("game script: a frame needs an id");
  GameScript::Frame out;
  out.id = IdOf(f["id"]);
  if (f.contains("body")) {
    if (!f["body"].is_string()) throw std::runtime_error("game script: a body must be a hex text");
    out.body = FromHex(f["body"].get<std::string>());
  }
  return out;
}

// Used for the script and for single options alike, so both accept the same range.
int DelayOf(int64_t v) {
  if (v < 0 || v > 60000) throw std::runtime_error("game switches: delayMs must be 0..60000");
  return static_cast<int>(v);
}

// 0 means no kick; another accepted value is sent as the flag of the error message that follows a
// login.
int KickOf(int64_t v) {
  if (v != 0 && v != 2 && v != 3 && v != 4) throw std::runtime_error("game switches: kick must be 0, 2, 3 or 4");
  return static_cast<int>(v);
}

GameSwitches SwitchesOf(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("game script: \"switches\" must be an object");
  // Starts from the defaults, so a key left out keeps its default value instead of whatever is set
  // in the running service.
  GameSwitches s;
  for (auto& [key, v] : j.items()) {
    // The nested conditional below yields the member itself, so the assignment lands in the switch
    // that the key names.
    if (key == "refuse" || key == "drop" || key == "demandReconnect") {
      if (!v.is_boolean()) throw std::runtime_error("game switches: " + key + " must be true or false");
      (key == "refuse" ? s.refuse : key == "drop" ? s.drop : s.demandReconnect) = v.get<bool>();
    } else if (key == "delayMs" || key == "kick") {
      if (!v.is_number_integer()) throw std::runtime_error("game switches: " + key + " must be an integer");
      if (key == "delayMs")
        s.delayMs = DelayOf(v.get<int64_t>());
      else
        s.kick = KickOf(v.get<int64_t>());
    } else {
      throw std::runtime_error("game switches: unknown switch " + key);
    }
  }
  return s;
}

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

std::string NewSessionKey() {
  static std::mutex m;
  static std::random_device rd;
  // Connection threads share one random_device, so its use is serialized. 32 draws of one hex
  // digit each make the key.
  std::lock_guard<std::mutex> g(m);
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 32; ++i) key += hex[rd() % 16];
  return key;
}

}  // namespace

// Changes only the switch that is named, so several options can be applied one after another to
// the same object.
void GameSwitches::Apply(const std::string& option) {
  // For "delay=250" the text from position 6 is "250" and all 3 characters are used. In "delay=5s"
  // only 1 of 2 is, so it is refused.
  auto number = [&](size_t from) -> int64_t {
    const std::string text = option.substr(from);
    size_t used = 0;
    long long v = 0;
    try {
      v = std::stoll(text, &used);
    } catch (const std::exception&) {
      // Covers text that is no number and one too large for long long; 0 used characters then
      // fails the test below.
      used = 0;
    }
    // The digit test refuses a sign or a leading space, both of which stoll would accept.
    if (text.empty() || used != text.size() || !std::isdigit(static_cast<unsigned char>(text[0])))
      throw std::runtime_error("game switches: " + option + " needs a decimal number");
    return v;
  };
  if (option == "refuse") refuse = true;
  else if (option == "drop") drop = true;
  else if (option == "demand-reconnect") demandReconnect = true;
  else if (option.rfind("delay=", 0) == 0) delayMs = DelayOf(number(6));
  else if (option.rfind("kick=", 0) == 0) kick = KickOf(number(5));
  else throw std::runtime_error("game switches: unknown switch " + option);
}

GameScript GameScript::Parse(const std::string& text) {
  // With exceptions off, bad JSON comes back as a discarded value, so it is reported as a
  // runtime_error like the other script mistakes.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error("game script: not a JSON object");
  GameScript s;
  if (j.contains("replies")) {
    if (!j["replies"].is_object()) throw std::runtime_error("game script: \"replies\" must be an object");
    for (auto& [key, frames] : j["replies"].items()) {
      size_t used = 0;
      long id = -1;
      try {
        id = std::stol(key, &used);
      } catch (const std::exception&) {
      }
      // An empty key leaves id at -1, "12x" uses 2 of its 3 characters and "70000" is out of
      // range; each is refused.
      if (used != key.size() || id < 0 || id > 65535) throw std::runtime_error("game script: reply key is no id");
      if (!frames.is_array()) throw std::runtime_error("game script: replies of an id must be a list");
      // Frames are appended in the order of the list. An empty list adds no entry, so its id is
      // treated like one that is not in the script.
      for (auto& f : frames) s.replies[static_cast<uint16_t>(id)].push_back(FrameOf(f));
    }
  }
  if (j.contains("pushes")) {
    if (!j["pushes"].is_array()) throw std::runtime_error("game script: \"pushes\" must be a list");
    for (auto& f : j["pushes"]) s.pushes.push_back(FrameOf(f));
  }
  if (j.contains("switches")) s.switches = SwitchesOf(j["switches"]);
  return s;
}

GameScript GameScript::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("game script: cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

// switches_ is copied from the member script_, as the parameter has been moved from by then. This
// needs script_ to be declared before switches_ in the class.
GameService::GameService(std::ostream& log, int port, GameScript script, GameServiceOptions options)
    : log_(log), options_(options), requestedPort_(port), script_(std::move(script)), switches_(script_.switches) {}

// Takes effect without a restart: AcceptLoop looks at the switches at least about every 50 ms,
// connection threads as they handle packets.
void GameService::SetSwitches(const GameSwitches& s) {
  std::lock_guard<std::mutex> g(switchMu_);
  switches_ = s;
}

// Hands out a copy, so a caller can test several switches of one consistent set without holding
// the lock.
GameSwitches GameService::switches() const {
  std::lock_guard<std::mutex> g(switchMu_);
  return switches_;
}

GameService::~GameService() {
  // The threads poll the wake pipe, so they must have ended before it is closed.
  Stop();
  Join();
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

// Start calls this with connMu_ held, so nothing in here may take connMu_.
void GameService::Log(const std::string& line) {
  std::lock_guard<std::mutex> g(logMu_);
  log_ << line << std::endl;
}

int GameService::OpenListener(int port, int* boundPort) { return OpenLoopbackListener(port, 64, boundPort); }

int GameService::Listen() {
  if (listenFd_ >= 0 || requestedPort_ < 0 || requestedPort_ > 65535) return -1;
  if (::pipe2(wake_, O_CLOEXEC) != 0) return -1;
  // port_ receives the port actually bound. AcceptLoop reopens the listener on it after a refusal,
  // even when port 0 was requested.
  const int fd = OpenListener(requestedPort_, &port_);
  if (fd < 0) return -1;
  listenFd_ = fd;
  // Started last, because the thread uses the pipe and the listener at once and handles listenFd_
  // from here on.
  acceptThread_ = std::thread(&GameService::AcceptLoop, this);
  return port_;
}

void GameService::Stop() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    char x = 1;
    // The byte is not read by the polling threads, so the pipe stays readable and this single
    // write wakes the accept loop and each connection thread.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &x, 1);
  }
}

void GameService::Join() {
  // The accept thread goes first, so that no connection can be added after the list has been
  // taken.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> g(connMu_);
    // Wakes a connection thread blocked in a write; each thread closes its own socket.
    for (auto& c : conns_)
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    conns.swap(conns_);
  }
  // Joined without connMu_, which each thread needs to close its socket at the end of Serve.
  for (auto& c : conns)
    if (c->thread.joinable()) c->thread.join();
}

void GameService::ReapFinished() {
  std::list<std::unique_ptr<Conn>> finished;
  {
    std::lock_guard<std::mutex> g(connMu_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The wait is short: a thread sets `done` as its last step.
  for (auto& c : finished) c->thread.join();
}

void GameService::AcceptLoop() {
  using Clock = std::chrono::steady_clock;
  bool acceptFailing = false;
  Clock::time_point retryAt;
  while (!stopping_) {
    ReapFinished();
    // While refusing, the port has no listener, so connects fail as they would against a
    // server that is down; the listener comes back on the same port afterwards.
    const bool refuse = switches().refuse;
    if (refuse && listenFd_ >= 0) {
      ::close(listenFd_);
      listenFd_ = -1;
      Log("game: refusing connections");
    } else if (!refuse && listenFd_ < 0) {
      // If the port cannot be opened, listenFd_ stays -1 and the next round tries again.
      listenFd_ = OpenListener(port_, nullptr);
      if (listenFd_ >= 0) Log("game: accepting connections");
    }
    // After a failed accept the listener is left alone until the retry time.
    const bool paused = acceptFailing && Clock::now() < retryAt;
    // poll skips an entry of -1, so a paused or closed listener leaves only the wake pipe to
    // watch.
    pollfd p[2] = {{paused ? -1 : listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The 50 ms limit lets the loop notice a changed refuse switch, the end of a pause and
    // finished connections, none of which wake it.
    if (::poll(p, 2, 50) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_ || (p[1].revents & POLLIN)) break;
    if (listenFd_ < 0 || paused || !(p[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (!AcceptFailureNeedsPause(err)) continue;
      // The peer stays queued; it is taken once a descriptor comes free.
      if (!acceptFailing) {
        Log("game: accept failed: " + std::system_category().message(err) + "; retrying every " +
            std::to_string(options_.acceptRetryMs) + " ms");
      }
      acceptFailing = true;
      retryAt = Clock::now() + std::chrono::milliseconds(options_.acceptRetryMs);
      continue;
    }
    if (acceptFailing) Log("game: accepting again");
    acceptFailing = false;
    Start(fd, peer);
  }
  // Connections still waiting to be accepted are refused from here on.
  if (listenFd_ >= 0) ::close(listenFd_);
  // Keeps the destructor from closing the same number a second time.
  listenFd_ = -1;
}

void GameService::Start(int fd, const sockaddr_in& peer) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A send that makes no progress for 5 seconds fails, which makes Write return false.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  char host[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
  const std::string from = std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
  std::lock_guard<std::mutex> g(connMu_);
  // Threads that have ended but are not joined yet are left out, so they do not use up the limit.
  const auto open = std::count_if(conns_.begin(), conns_.end(), [](const auto& c) { return !c->done; });
  if (open >= options_.maxConnections) {
    Log("game: refused a connection from " + from + ": " + std::to_string(open) + " open");
    ::close(fd);
    return;
  }
  auto c = std::make_unique<Conn>();
  c->fd = fd;
  c->number = ++nextConn_;
  Log("game: connection " + std::to_string(c->number) + " from " + from);
  // The Conn lives on the heap and is destroyed only after its thread is joined, so the reference
  // stays good while the list changes.
  Conn& ref = *c;
  try {
    c->thread = std::thread([this, &ref] { Serve(ref); });
  } catch (const std::system_error&) {
    Log("game: connection " + std::to_string(c->number) + " closed: no thread to serve it");
    ::close(fd);
    return;
  }
  conns_.push_back(std::move(c));
}

// The delay applies to each packet: a login reply with two pushes at delay 200 takes at least 600
// ms. It runs on the connection's own thread, so other clients are not held up.
bool GameService::Write(Conn& c, uint16_t seq, uint16_t id, const Bytes& body) {
  if (const int delay = switches().delayMs; delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  Packet p(seq, id, std::make_shared<const Bytes>(body), nullptr);
  const Bytes frame = Packet::GetBuffer(p, false);
  size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(c.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  // Logged only after the whole frame was handed to the system; len counts the body alone.
  Log("game: send conn=" + std::to_string(c.number) + " seq=" + std::to_string(seq) + " id=" + std::to_string(id) +
      " len=" + std::to_string(body.size()));
  return true;
}

// Replies carry the seq of the request, pushes count in pushSeq, and the kick message uses 0.
void GameService::Handle(Conn& c, uint16_t seq, uint16_t id, const Bytes& body, uint16_t& pushSeq) {
  auto error = [&](const char* langKey) {
    ErrorMessage m;
    m.set_langkey(langKey);
    Write(c, seq, ERROR_COMMAND, Packet::Serialize(m));
  };
  try {
    switch (id) {
      case AUTH_COMMAND: {
        auto req = Packet::Deserialize<AuthRequest>(body);
        // The player is 1 unless the request is in SSO mode and carries the SSO part.
        int64_t player = 1;
        if (req.mode() == SSO && req.has_sso()) player = req.sso().playerid();
        AuthResponse res;
        const std::string key = NewSessionKey();
        {
          // Stored before the reply goes out, so a client that reconnects right after reading its
          // key is recognized. The entry stays when the connection closes.
          std::lock_guard<std::mutex> g(sessionMu_);
          sessions_[key] = player;
        }
        res.set_sessionkey(key);
        res.set_timestamp(Now());
        res.set_playerid(player);
        res.set_newbie(false);
        res.set_createdat(Now());
        Log("game: auth conn=" + std::to_string(c.number) + " player=" + std::to_string(player));
        Write(c, seq, AUTH_COMMAND, Packet::Serialize(res));
        for (const auto& push : script_.pushes) {
          // Starts at 1 and goes from 65535 back to 1, so a push never has seq 0.
          pushSeq = pushSeq == 65535 ? 1 : static_cast<uint16_t>(pushSeq + 1);
          Write(c, pushSeq, push.id, push.body);
        }
        // Read after the pushes, so a switch changed while they were being sent still counts.
        const GameSwitches sw = switches();
        if (sw.kick != 0) {
          ErrorMessage kick;
          kick.set_langkey("kicked");
          kick.set_flag(sw.kick);
          Log("game: kick conn=" + std::to_string(c.number) + " flag=" + std::to_string(sw.kick));
          Write(c, 0, ERROR_COMMAND, Packet::Serialize(kick));
        }
        // Only shuts the socket down: the next recv in Serve returns 0 and ends its loop. Closing
        // it here would free a descriptor that Serve still polls.
        if (sw.demandReconnect) {
          Log("game: closing conn=" + std::to_string(c.number) + " to demand a reconnect");
          ::shutdown(c.fd, SHUT_RDWR);
        }
        return;
      }
      case RECONNECT_COMMAND: {
        auto req = Packet::Deserialize<ReconnectRequest>(body);
        bool known;
        {
          std::lock_guard<std::mutex> g(sessionMu_);
          auto it = sessions_.find(req.sessionkey());
          // Both must fit: a valid key sent with another player's id leads to a new login.
          known = it != sessions_.end() && it->second == req.playerid();
        }
        ReconnectResponse res;
        res.set_result(known ? CONTINUE : RE_LOGIN);
        res.set_timestamp(Now());
        Log("game: reconnect conn=" + std::to_string(c.number) + " player=" + std::to_string(req.playerid()) +
            (known ? " continue" : " re-login"));
        Write(c, seq, RECONNECT_COMMAND, Packet::Serialize(res));
        return;
      }
      case HEARTBEAT_COMMAND: {
        (void)Packet::Deserialize<HeartBeatRequest>(body);
        HeartBeatResponse res;
        res.set_timestamp(Now());
        Write(c, seq, HEARTBEAT_COMMAND, Packet::Serialize(res));
        return;
      }
      case PLAYER_SET_DEVICE_TOKEN_COMMAND: {
        (void)Packet::Deserialize<PlayerSetDeviceTokenRequest>(body);
        Write(c, seq, PLAYER_SET_DEVICE_TOKEN_COMMAND, Bytes{});
        return;
      }
      default: break;
    }
  } catch (const ScriptError&) {
    // A request that cannot be decoded gets an error under its own seq, and the connection stays
    // open.
    error("invalid_request");
    return;
  }
  // Reached only for ids the switch does not handle, so script replies under those four ids are
  // never sent. An id without an entry gets no answer.
  auto it = script_.replies.find(id);
  if (it == script_.replies.end()) return;
  for (const auto& f : it->second) Write(c, seq, f.id, f.body);
}

void GameService::Serve(Conn& c) {
  using Clock = std::chrono::steady_clock;
  // Kept for the whole connection, since one recv may end in the middle of a frame.
  FrameReader reader;
  uint8_t chunk[4096];
  uint16_t pushSeq = 0;
  bool open = true;
  auto idleAt = Clock::now() + std::chrono::milliseconds(options_.idleTimeoutMs);
  while (open && !stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleAt - Clock::now()).count();
    if (left <= 0) {
      Log("game: connection " + std::to_string(c.number) + " idle for " + std::to_string(options_.idleTimeoutMs) +
          " ms");
      break;
    }
    pollfd p[2] = {{c.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Capped at a minute so that the value fits an int; a longer idle time is waited out over
    // several rounds.
    const int ready = ::poll(p, 2, static_cast<int>(std::min<int64_t>(left, 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    if (stopping_ || (p[1].revents & POLLIN)) break;
    const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    // Any received bytes restart the idle time, even part of a frame; packets sent do not.
    idleAt = Clock::now() + std::chrono::milliseconds(options_.idleTimeoutMs);
    try {
      reader.Append(chunk, static_cast<int32_t>(n));
      reader.Parse([&](uint16_t seq, uint16_t id, std::shared_ptr<Bytes> body) {
        Log("game: recv conn=" + std::to_string(c.number) + " seq=" + std::to_string(seq) + " id=" +
            std::to_string(id) + " len=" + std::to_string(body->size()));
        // Checked for each packet, after it is logged, so the log shows the request that went
        // unanswered.
        if (switches().drop) {
          Log("game: dropping conn=" + std::to_string(c.number));
          open = false;
          return false;
        }
        Handle(c, seq, id, *body, pushSeq);
        return true;
      });
    } catch (const ScriptError&) {
      Log("game: connection " + std::to_string(c.number) + " sent a broken frame");
      // After a broken frame the start of the next one is unknown, so the connection is given up.
      open = false;
    }
  }
  Log("game: connection " + std::to_string(c.number) + " closed");
  // Closed now, so that its descriptor is free at once; the thread is joined later.
  std::lock_guard<std::mutex> g(connMu_);
  ::close(c.fd);
  // Set together with the close under connMu_, so Join cannot shut down a number that now belongs
  // to another socket.
  c.fd = -1;
  c.done = true;
}

}  // namespace devserver
