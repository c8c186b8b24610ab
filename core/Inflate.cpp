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

std::vector<uint8_t> Raw(std::span<const uint8_t> data, size_t chunkSize) {
  if (chunkSize == 0) chunkSize = 1024;
  chunkSize = std::min<size_t>(chunkSize, std::numeric_limits<uInt>::max());
  InflateStream s;
  if (inflateInit2(&s.zs, -15) != Z_OK) throw InflateError("inflate could not start");
  s.open = true;
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(chunkSize);
  size_t offset = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (s.zs.avail_in == 0 && offset < data.size()) {
      size_t n = std::min(chunkSize, data.size() - offset);
      s.zs.next_in = const_cast<Bytef*>(data.data() + offset);
      s.zs.avail_in = static_cast<uInt>(n);
      offset += n;
    }
    s.zs.next_out = buf.data();
    s.zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&s.zs, Z_NO_FLUSH);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      throw InflateError(std::string("Block data is corrupt: ") + (s.zs.msg ? s.zs.msg : "inflate error"));
    }
    size_t produced = buf.size() - s.zs.avail_out;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(produced));
    bool inputLeft = s.zs.avail_in > 0 || offset < data.size();
    if (rc == Z_BUF_ERROR || (rc != Z_STREAM_END && produced == 0 && !inputLeft)) {
      // No progress is possible: the input ran out before the final block.
      throw InflateError("Unexpected end of stream");
    }
  }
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
