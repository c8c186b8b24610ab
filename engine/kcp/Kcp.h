#pragma once
// The reliable-UDP protocol of the game-server transport: an ARQ over datagrams with
// selective and cumulative acknowledgements, retransmission on a time-out that adapts to the
// measured round trip (never below a minimum), fast resend after a number of later
// acknowledgements, send and receive windows, and a congestion window that can be switched
// off. Single-threaded: the owner serialises every call.
//
// Segment (24-byte header, little-endian, then the data):
//   conv u32 | cmd u8 | frg u8 | wnd u16 | ts u32 | sn u32 | una u32 | len u32 | data
//   cmd: 81 push (data), 82 ack, 83 window probe ask, 84 window size tell.
//   frg counts the fragments that still follow in this message; wnd is the sender's free
//   receive window; una is the first sequence number the sender has not received.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace engine::kcp {

class Kcp {
 public:
  using Output = std::function<void(const uint8_t* data, size_t size)>;

  static constexpr uint32_t kOverhead = 24;
  static constexpr uint8_t kCmdPush = 81, kCmdAck = 82, kCmdWask = 83, kCmdWins = 84;

  Kcp(uint32_t conv, Output output);

  // Queues one message; false when it needs more fragments than the receive window allows.
  bool Send(const uint8_t* data, size_t size);
  // The next whole message, in order; nullopt when none is complete.
  std::optional<std::vector<uint8_t>> Recv();
  // Size of the next whole message, or -1.
  int PeekSize() const;
  // Feeds one datagram; false when it is malformed or of another conversation.
  bool Input(const uint8_t* data, size_t size);
  // Drives the protocol at time `current` (milliseconds); flushes every `interval`.
  void Update(uint32_t current);
  // When Update should next be called.
  uint32_t Check(uint32_t current) const;
  void Flush();

  // nodelay: 0 normal RTO growth (doubling), 1 gentler growth (x1.5) and no extra delay;
  // interval: flush period in ms (10..5000); resend: fast resend after this many later acks
  // (0 off); nc: true switches the congestion window off.
  void SetNoDelay(int nodelay, int interval, int resend, bool nc);
  void SetWndSize(uint32_t sndwnd, uint32_t rcvwnd);
  void SetMtu(uint32_t mtu);
  void SetMinRto(uint32_t ms) { rx_minrto = ms; }

  // Segments waiting to be sent or acknowledged.
  size_t WaitSnd() const { return snd_buf.size() + snd_queue.size(); }
  uint32_t rto() const { return rx_rto; }
  uint32_t cwnd() const { return cwnd_; }
  uint32_t conv() const { return conv_; }
  // True once a segment went unacknowledged for the dead-link count of transmissions.
  bool dead() const { return dead_; }
  void SetDeadLink(uint32_t n) { dead_link = n; }

 private:
  struct Segment {
    uint32_t conv = 0, cmd = 0, frg = 0, wnd = 0, ts = 0, sn = 0, una = 0;
    uint32_t resendts = 0, rto = 0, fastack = 0, xmit = 0;
    std::vector<uint8_t> data;
  };

  static int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }
  uint32_t WndUnused() const;
  void UpdateAck(int32_t rtt);
  void ShrinkBuf();
  void ParseAck(uint32_t sn);
  void ParseUna(uint32_t una);
  void ParseFastAck(uint32_t sn);
  void ParseData(Segment seg);
  void MoveReady();
  void Emit(const Segment& seg, std::vector<uint8_t>& out);

  uint32_t conv_, mtu, mss;
  uint32_t snd_una = 0, snd_nxt = 0, rcv_nxt = 0;
  uint32_t ssthresh = 2, rx_rttval = 0, rx_srtt = 0, rx_rto = 200, rx_minrto = 100;
  uint32_t snd_wnd = 32, rcv_wnd = 128, rmt_wnd = 128, cwnd_ = 0, incr = 0, probe = 0;
  uint32_t current = 0, interval = 100, ts_flush = 100;
  uint32_t nodelay = 0, ts_probe = 0, probe_wait = 0, dead_link = 20;
  uint32_t fastresend = 0;
  bool updated = false, nocwnd = false, dead_ = false;
  std::deque<Segment> snd_queue, rcv_queue, snd_buf, rcv_buf;
  std::vector<std::pair<uint32_t, uint32_t>> acklist;  // (sn, ts)
  Output output_;
};

}  // namespace engine::kcp
