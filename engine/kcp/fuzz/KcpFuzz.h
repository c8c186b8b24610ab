#pragma once
// Fuzz entry point of the reliable-UDP input: the bytes are a stream of datagrams, each a
// two-byte little-endian length and its bytes, fed to a protocol object whose conversation is
// that of the first datagram (so that most datagrams reach the segment parser) and which has
// messages of its own in flight (so that acknowledgements have something to settle). Between
// datagrams the clock advances and every whole message is taken out. Malformed datagrams are
// refused; a message handed out must have the size announced for it.
// Used by the libFuzzer program beside this file and by the bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/kcp/Kcp.h"

namespace kcpfuzz {

inline int DatagramStream(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t conv = data[2] | uint32_t{data[3]} << 8 | uint32_t{data[4]} << 16 | uint32_t{data[5]} << 24;
  engine::kcp::Kcp k(conv, [](const uint8_t*, size_t) {});
  k.SetNoDelay(1, 10, 2, (data[0] & 0x80) != 0);
  k.SetWndSize(32, 32);
  const std::vector<uint8_t> own(3000, 0x5A);  // three fragments at the default unit size
  k.Send(own.data(), own.size());
  k.Send(own.data(), 10);
  uint32_t now = 0;
  k.Update(now);
  size_t off = 0;
  while (off + 2 <= size) {
    size_t n = data[off] | size_t{data[off + 1]} << 8;
    off += 2;
    if (n > size - off) n = size - off;
    (void)k.Input(data + off, n);
    off += n;
    now += 10;
    k.Update(now);
    for (;;) {
      const int announced = k.PeekSize();
      auto m = k.Recv();
      if (!m) {
        if (announced >= 0) std::abort();  // a size announced for a message that is not there
        break;
      }
      if (static_cast<int>(m->size()) != announced) std::abort();
    }
  }
  return 0;
}

}  // namespace kcpfuzz
