#include "core/Inflate.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace Inflate {

namespace {
struct InflateStream {
  z_stream zs{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&zs);
  }
};
}  // namespace

std::vector<uint8_t> Raw(std::span<const uint8_t> data, size_t chunkSize, size_t maxOutput) {
  if (chunkSize == 0) chunkSize = 1024;
  chunkSize = std::min<size_t>(chunkSize, std::numeric_limits<uInt>::max());
  InflateStream s;
  if (inflateInit2(&s.zs, -15) != Z_OK) throw InflateError("inflate could not start");
  s.open = true;
  // Inflates straight into the tail of the result, as much as the buffer holds per call (the
  // input is still fed chunkSize bytes at a time). At most one byte past the bound is ever
  // produced, which is how a too large stream is told from one that ends exactly at it.
  const size_t limit = maxOutput == SIZE_MAX ? SIZE_MAX : maxOutput + 1;
  std::vector<uint8_t> out;
  size_t used = 0;
  size_t offset = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (s.zs.avail_in == 0 && offset < data.size()) {
      size_t n = std::min(chunkSize, data.size() - offset);
      s.zs.next_in = const_cast<Bytef*>(data.data() + offset);
      s.zs.avail_in = static_cast<uInt>(n);
      offset += n;
    }
    if (out.size() == used) {
      // Geometric growth from a guess of 4x the input (at most 16 MiB), never past the bound
      // (plus one byte).
      const size_t guess = std::min(data.size(), size_t{4} << 20) * 4;
      size_t want = std::max({used + chunkSize, out.size() * 2, guess, size_t{4096}});
      const size_t target = std::max(used + 1, std::min(want, limit));
      out.reserve(target);  // exactly, so the capacity never passes the bound either
      out.resize(target);
    }
    const size_t room = std::min<size_t>(out.size() - used, std::numeric_limits<uInt>::max());
    s.zs.next_out = out.data() + used;
    s.zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&s.zs, Z_NO_FLUSH);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      throw InflateError(std::string("Block data is corrupt: ") + (s.zs.msg ? s.zs.msg : "inflate error"));
    }
    size_t produced = room - s.zs.avail_out;
    used += produced;
    if (used > maxOutput) throw InflateError("Inflated data exceeds " + std::to_string(maxOutput) + " bytes");
    bool inputLeft = s.zs.avail_in > 0 || offset < data.size();
    if (rc == Z_BUF_ERROR || (rc != Z_STREAM_END && produced == 0 && !inputLeft)) {
      // No progress is possible: the input ran out before the final block.
      throw InflateError("Unexpected end of stream");
    }
  }
  out.resize(used);
  return out;
}

std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw InflateError("deflate could not start");
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t n = out.size() - zs.avail_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw InflateError("deflate failed");
  out.resize(n);
  return out;
}

}  // namespace Inflate
