#pragma once
// Checked raw-DEFLATE inflate (no zlib or gzip header, zlib windowBits -15). Corrupt data and
// a stream that ends before its final block both raise InflateError; nothing past the input
// is ever read and no partial result is returned.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/value/ScriptError.h"

// Raised for data that is not one complete raw DEFLATE stream. Its .NET name is the one the
// game's inflater raises ("InvalidDataException").
class InflateError : public ScriptError {
 public:
  explicit InflateError(const std::string& message) : ScriptError("InvalidDataException", message) {}
};

namespace Inflate {

// Inflates one whole raw DEFLATE stream, reading the input in chunks of chunkSize bytes
// (1024 is the size the file helpers use). Bytes after the end of the stream are ignored.
std::vector<uint8_t> Raw(std::span<const uint8_t> data, size_t chunkSize = 1024);

// Raw DEFLATE of data (zlib level 6); for tools and tests.
std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data);

}  // namespace Inflate
