/*
 * Cuts messages into numbered segments for a lossy datagram link and rebuilds them on the far
 * side. Outgoing fragments wait in snd_queue until Flush moves them into snd_buf, where they stay
 * until acknowledged. Input settles acknowledgements and files arriving data in rcv_buf by number;
 * MoveReady passes the unbroken run to rcv_queue, from which Recv joins whole messages. Time
 * enters through Update alone, and Flush does nothing before the first Update. Sequence numbers
 * and times are compared by signed difference, so they may wrap past 32 bits.
 */
#include "engine/kcp/Kcp.h"

#include <algorithm>
#include <cstring>

namespace engine::kcp {
namespace {

constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kAskSend = 1, kAskTell = 2;
constexpr uint32_t kProbeInit = 7000, kProbeLimit = 120000;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kMaxFragments = 255;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

}  // namespace

Kcp::Kcp(uint32_t conv, Output output) : conv_(conv), mtu(1400), mss(1400 - kOverhead), output_(std::move(output)) {
  // incr is the congestion window in bytes and cwnd_ the same window in segments; code that resets
  // one must set the other.
  cwnd_ = 1;
  incr = mss;
}

void Kcp::SetNoDelay(int nd, int iv, int resend, bool nc) {
  nodelay = nd > 0 ? static_cast<uint32_t>(nd) : 0;
  // This can only lower the minimum, to 30 at most, so a larger minimum has to be set after this
  // call.
  if (nodelay) rx_minrto = std::min<uint32_t>(rx_minrto, 30);
  interval = static_cast<uint32_t>(std::clamp(iv, 10, 5000));
  fastresend = resend > 0 ? static_cast<uint32_t>(resend) : 0;
  nocwnd = nc;
}

void Kcp::SetWndSize(uint32_t sndwnd, uint32_t rcvwnd) {
  if (sndwnd > 0) snd_wnd = sndwnd;
  if (rcvwnd > 0) rcv_wnd = std::max<uint32_t>(rcvwnd, 1);
}

void Kcp::SetMtu(uint32_t m) {
  if (m < 50) return;
  mtu = m;
  // Send cuts by the mss of the moment; fragments already queued keep their size.
  mss = m - kOverhead;
}

bool Kcp::Send(const uint8_t* data, size_t size) {
  // An empty message still takes one segment. With mss 1376, 5000 bytes give (5000 + 1375) / 1376
  // = 4 fragments, numbered 3, 2, 1, 0 in frg.
  const size_t count = size == 0 ? 1 : (size + mss - 1) / mss;
  // A message is released only once all its fragments sit in the receive queue together, and frg
  // has one byte on the wire. The limit is taken from this side's own rcv_wnd.
  if (count > kMaxFragments || count >= rcv_wnd) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t off = i * mss;
    const size_t len = std::min<size_t>(mss, size - std::min(size, off));
    Segment seg;
    seg.data.assign(data + off, data + off + len);
    seg.frg = static_cast<uint32_t>(count - i - 1);
    snd_queue.push_back(std::move(seg));
  }
  return true;
}

int Kcp::PeekSize() const {
  if (rcv_queue.empty()) return -1;
  const Segment& first = rcv_queue.front();
  if (first.frg == 0) return static_cast<int>(first.data.size());
  // rcv_queue holds consecutive segments, so counting is enough: a first frg of 3 needs four
  // entries.
  if (rcv_queue.size() < first.frg + 1) return -1;
  size_t total = 0;
  for (const auto& s : rcv_queue) {
    total += s.data.size();
    if (s.frg == 0) break;
  }
  return static_cast<int>(total);
}

std::optional<std::vector<uint8_t>> Kcp::Recv() {
  if (PeekSize() < 0) return std::nullopt;
  // Must be read before the loop below empties the queue, or a full window could not be
  // recognised.
  const bool recover = rcv_queue.size() >= rcv_wnd;
  std::vector<uint8_t> out;
  while (!rcv_queue.empty()) {
    Segment seg = std::move(rcv_queue.front());
    rcv_queue.pop_front();
    out.insert(out.end(), seg.data.begin(), seg.data.end());
    if (seg.frg == 0) break;
  }
  // The removed fragments made room, so segments held back in rcv_buf may now follow.
  MoveReady();
  // The window opened again: tell the peer at once.
  if (recover && rcv_queue.size() < rcv_wnd) probe |= kAskTell;
  return out;
}

// The one place where rcv_nxt advances. The una sent to the peer therefore covers only segments
// already in rcv_queue, while those behind a gap or a full queue wait in rcv_buf.
void Kcp::MoveReady() {
  while (!rcv_buf.empty() && rcv_buf.front().sn == rcv_nxt && rcv_queue.size() < rcv_wnd) {
    rcv_queue.push_back(std::move(rcv_buf.front()));
    rcv_buf.pop_front();
    ++rcv_nxt;
  }
}

void Kcp::UpdateAck(int32_t rtt) {
  if (rtt < 0) return;
  const uint32_t r = static_cast<uint32_t>(rtt);
  // Zero means no estimate yet. With interval 100, a first sample of 40 gives srtt 40, rttval 20
  // and a time-out of 40 + max(100, 80) = 140; a second of 80 gives 45, 25 and 145.
  if (rx_srtt == 0) {
    rx_srtt = r;
    rx_rttval = r / 2;
  } else {
    const uint32_t delta = r > rx_srtt ? r - rx_srtt : rx_srtt - r;
    rx_rttval = (3 * rx_rttval + delta) / 4;
    rx_srtt = (7 * rx_srtt + r) / 8;
    if (rx_srtt < 1) rx_srtt = 1;
  }
  const uint32_t rto = rx_srtt + std::max(interval, 4 * rx_rttval);
  rx_rto = std::clamp(rto, rx_minrto, kRtoMax);
}

void Kcp::ShrinkBuf() { snd_una = snd_buf.empty() ? snd_nxt : snd_buf.front().sn; }

// Settles exactly one segment. Numbers outside snd_una up to snd_nxt are stale or were not sent,
// and the ascending order of snd_buf lets the search stop early.
void Kcp::ParseAck(uint32_t sn) {
  if (Diff(sn, snd_una) < 0 || Diff(sn, snd_nxt) >= 0) return;
  for (auto it = snd_buf.begin(); it != snd_buf.end(); ++it) {
    if (it->sn == sn) {
      snd_buf.erase(it);
      break;
    }
    if (Diff(sn, it->sn) < 0) break;
  }
}

// Settles everything before una at once, which also makes up for lost single acknowledgements.
void Kcp::ParseUna(uint32_t una) {
  while (!snd_buf.empty() && Diff(una, snd_buf.front().sn) > 0) snd_buf.pop_front();
}

// Counts a skip for each unsettled segment older than sn. Input calls it once per datagram with
// the highest number, so acknowledgements of 5 and 6 arriving together add one to segment 4, not
// two.
void Kcp::ParseFastAck(uint32_t sn) {
  if (Diff(sn, snd_una) < 0 || Diff(sn, snd_nxt) >= 0) return;
  for (auto& seg : snd_buf) {
    if (Diff(sn, seg.sn) <= 0) break;
    ++seg.fastack;
  }
}

void Kcp::ParseData(Segment seg) {
  const uint32_t sn = seg.sn;
  if (Diff(sn, rcv_nxt + rcv_wnd) >= 0 || Diff(sn, rcv_nxt) < 0) return;
  // Searches from the back, where in-order arrivals belong. With 5 and 8 stored, 6 passes 8, stops
  // at 5 and goes between them; a duplicate is dropped.
  auto it = rcv_buf.end();
  bool repeat = false;
  while (it != rcv_buf.begin()) {
    auto prev = std::prev(it);
    if (prev->sn == sn) {
      repeat = true;
      break;
    }
    if (Diff(sn, prev->sn) > 0) break;
    it = prev;
  }
  if (!repeat) rcv_buf.insert(it, std::move(seg));
  MoveReady();
}

// One datagram may carry several segments. A false return does not undo those handled before the
// bad one.
bool Kcp::Input(const uint8_t* data, size_t size) {
  if (!data || size < kOverhead) return false;
  const uint32_t prevUna = snd_una;
  bool gotAck = false;
  uint32_t maxack = 0;
  while (size >= kOverhead) {
    Segment seg;
    seg.conv = Get32(data);
    if (seg.conv != conv_) return false;
    seg.cmd = data[4];
    seg.frg = data[5];
    seg.wnd = Get16(data + 6);
    seg.ts = Get32(data + 8);
    seg.sn = Get32(data + 12);
    seg.una = Get32(data + 16);
    const uint32_t len = Get32(data + 20);
    data += kOverhead;
    size -= kOverhead;
    if (size < len) return false;
    if (seg.cmd != kCmdPush && seg.cmd != kCmdAck && seg.cmd != kCmdWask && seg.cmd != kCmdWins) return false;
    rmt_wnd = seg.wnd;
    ParseUna(seg.una);
    ShrinkBuf();
    if (seg.cmd == kCmdAck) {
      // The acknowledgement echoes the ts of the copy that arrived, so the sample also fits a
      // resent segment. A ts ahead of the clock gives no sample.
      if (Diff(current, seg.ts) >= 0) UpdateAck(Diff(current, seg.ts));
      ParseAck(seg.sn);
      ShrinkBuf();
      if (!gotAck || Diff(seg.sn, maxack) > 0) maxack = seg.sn;
      gotAck = true;
    } else if (seg.cmd == kCmdPush) {
      if (Diff(seg.sn, rcv_nxt + rcv_wnd) < 0) {
        // Segments below rcv_nxt are acknowledged again, as the earlier acknowledgement may have
        // been lost. Those beyond the window get none, so the peer keeps them for resending.
        acklist.emplace_back(seg.sn, seg.ts);
        if (Diff(seg.sn, rcv_nxt) >= 0) {
          seg.data.assign(data, data + len);
          ParseData(std::move(seg));
        }
      }
    } else if (seg.cmd == kCmdWask) {
      probe |= kAskTell;
    }
    data += len;
    size -= len;
  }
  if (gotAck) ParseFastAck(maxack);
  // Congestion window growth: slow start below ssthresh, then about one segment per round trip.
  if (Diff(snd_una, prevUna) > 0 && cwnd_ < rmt_wnd) {
    if (cwnd_ < ssthresh) {
      ++cwnd_;
      incr += mss;
    } else {
      if (incr < mss) incr = mss;
      // With mss 1376 and incr 5504 (four segments) this adds 344 + 86, giving 5934. That is short
      // of the 6880 for five segments, so cwnd_ stays at 4 for now.
      incr += (mss * mss) / incr + mss / 16;
      if ((cwnd_ + 1) * mss <= incr) cwnd_ = (incr + mss - 1) / std::max<uint32_t>(mss, 1);
    }
    if (cwnd_ > rmt_wnd) {
      cwnd_ = rmt_wnd;
      incr = rmt_wnd * mss;
    }
  }
  return true;
}

uint32_t Kcp::WndUnused() const {
  return rcv_queue.size() < rcv_wnd ? rcv_wnd - static_cast<uint32_t>(rcv_queue.size()) : 0;
}

// Packs segments into one datagram and sends it when the next would exceed mtu. The remainder
// stays in out, so the caller must send it at the end.
void Kcp::Emit(const Segment& seg, std::vector<uint8_t>& out) {
  if (out.size() + kOverhead + seg.data.size() > mtu && !out.empty()) {
    output_(out.data(), out.size());
    out.clear();
  }
  Put32(out, seg.conv);
  out.push_back(static_cast<uint8_t>(seg.cmd));
  out.push_back(static_cast<uint8_t>(seg.frg));
  Put16(out, seg.wnd);
  Put32(out, seg.ts);
  Put32(out, seg.sn);
  Put32(out, seg.una);
  Put32(out, static_cast<uint32_t>(seg.data.size()));
  out.insert(out.end(), seg.data.begin(), seg.data.end());
}

void Kcp::Flush() {
  if (!updated) return;
  std::vector<uint8_t> out;
  out.reserve(mtu);
  Segment ctl;
  ctl.conv = conv_;
  ctl.wnd = WndUnused();
  ctl.una = rcv_nxt;

  for (const auto& [sn, ts] : acklist) {
    ctl.cmd = kCmdAck;
    ctl.sn = sn;
    ctl.ts = ts;
    Emit(ctl, out);
  }
  acklist.clear();

  // A zero remote window is probed with growing pauses.
  if (rmt_wnd == 0) {
    // The first flush that sees a zero window only starts the timer. Questions follow after 7000
    // ms, then 10500, then 15750, up to the limit.
    if (probe_wait == 0) {
      probe_wait = kProbeInit;
      ts_probe = current + probe_wait;
    } else if (Diff(current, ts_probe) >= 0) {
      probe_wait = std::min(probe_wait + probe_wait / 2, kProbeLimit);
      ts_probe = current + probe_wait;
      probe |= kAskSend;
    }
  } else {
    ts_probe = probe_wait = 0;
  }
  // ctl still holds the numbers of the last acknowledgement.
  ctl.sn = ctl.ts = 0;
  if (probe & kAskSend) {
    ctl.cmd = kCmdWask;
    Emit(ctl, out);
  }
  if (probe & kAskTell) {
    ctl.cmd = kCmdWins;
    Emit(ctl, out);
  }
  probe = 0;

  uint32_t window = std::min(snd_wnd, rmt_wnd);
  if (!nocwnd) window = std::min(cwnd_, window);
  // With snd_una 10 and a window of 4, numbers up to 13 may leave; a lost segment 10 holds back 14
  // even if 11 to 13 were acknowledged.
  while (Diff(snd_nxt, snd_una + window) < 0 && !snd_queue.empty()) {
    Segment seg = std::move(snd_queue.front());
    snd_queue.pop_front();
    seg.conv = conv_;
    seg.cmd = kCmdPush;
    seg.ts = current;
    seg.sn = snd_nxt++;
    seg.una = rcv_nxt;
    seg.resendts = current;
    seg.rto = rx_rto;
    snd_buf.push_back(std::move(seg));
  }

  const uint32_t resent = fastresend > 0 ? fastresend : 0xffffffffu;
  // An eighth is added to the first time-out only: 200 becomes 225.
  const uint32_t rtomin = nodelay == 0 ? (rx_rto >> 3) : 0;
  bool lost = false, change = false;
  for (auto& seg : snd_buf) {
    bool needsend = false;
    if (seg.xmit == 0) {
      needsend = true;
      seg.rto = rx_rto;
      seg.resendts = current + seg.rto + rtomin;
    } else if (Diff(current, seg.resendts) >= 0) {
      needsend = true;
      // From 200, the next time-out is 400 in normal mode and 300 with nodelay.
      seg.rto += nodelay == 0 ? std::max(seg.rto, rx_rto) : seg.rto / 2;
      seg.resendts = current + seg.rto;
      lost = true;
    } else if (seg.fastack >= resent) {
      needsend = true;
      // Counting restarts, so another early resend needs fresh skips; the time-out does not grow.
      seg.fastack = 0;
      seg.resendts = current + seg.rto;
      change = true;
    }
    if (!needsend) continue;
    ++seg.xmit;
    seg.ts = current;
    seg.wnd = ctl.wnd;
    seg.una = rcv_nxt;
    Emit(seg, out);
    // The first transmission counts too. The flag is never cleared, and sending continues
    // regardless.
    if (seg.xmit >= dead_link) dead_ = true;
  }
  if (!out.empty()) output_(out.data(), out.size());

  if (change) {
    // With 12 in flight and fastresend 2, ssthresh becomes 6 and cwnd_ 8.
    const uint32_t inflight = snd_nxt - snd_una;
    ssthresh = std::max(inflight / 2, kThreshMin);
    cwnd_ = ssthresh + resent;
    incr = cwnd_ * mss;
  }
  // Comes after the fast-resend case so that a time-out in the same flush wins and restarts from
  // one segment.
  if (lost) {
    ssthresh = std::max(window / 2, kThreshMin);
    cwnd_ = 1;
    incr = mss;
  }
  if (cwnd_ < 1) {
    cwnd_ = 1;
    incr = mss;
  }
}

void Kcp::Update(uint32_t now) {
  current = now;
  if (!updated) {
    updated = true;
    ts_flush = current;
  }
  int32_t slap = Diff(current, ts_flush);
  // A clock jump of ten seconds either way restarts the schedule.
  if (slap >= 10000 || slap < -10000) {
    ts_flush = current;
    slap = 0;
  }
  if (slap >= 0) {
    ts_flush += interval;
    // Missed periods are skipped, not made up: with interval 10, a flush due at 100 but run at 135
    // is followed by one at 145.
    if (Diff(current, ts_flush) >= 0) ts_flush = current + interval;
    Flush();
  }
}

// Picks the nearer of the next flush and the earliest resend, at most one interval away.
uint32_t Kcp::Check(uint32_t now) const {
  if (!updated) return now;
  uint32_t flushAt = ts_flush;
  if (Diff(now, flushAt) >= 10000 || Diff(now, flushAt) < -10000) flushAt = now;
  if (Diff(now, flushAt) >= 0) return now;
  int32_t minimal = Diff(flushAt, now);
  for (const auto& seg : snd_buf) {
    const int32_t d = Diff(seg.resendts, now);
    if (d <= 0) return now;
    minimal = std::min(minimal, d);
  }
  minimal = std::min<int32_t>(minimal, static_cast<int32_t>(interval));
  return now + static_cast<uint32_t>(minimal);
}

}  // namespace engine::kcp
