#pragma once
// Cuts a byte stream into frames: received bytes are appended to the frame buffer and every
// whole frame is handed to a sink; a partial frame waits for more bytes. A total length below
// 8 (or any buffer failure) raises ScriptError: the stream is no longer framed.
#include <cstdint>
#include <functional>
#include <memory>

#include "net/ByteBuffer.h"
#include "net/Packet.h"

class FrameReader {
 public:
  // Receives one frame; returns false to stop cutting (the rest stays buffered).
  using Sink = std::function<bool(uint16_t seq, uint16_t id, std::shared_ptr<Bytes> body)>;

  explicit FrameReader(int32_t capacity = 2048) : buffer(capacity) {}

  // Appends and marks the write position.
  void Append(const uint8_t* data, int32_t size) {
    buffer.WriteBytes(data, size, 0, size);
    buffer.MarkWriterIndex();
  }
  // Hands every whole frame to the sink, then drops the bytes already read.
  void Parse(const Sink& sink);

  ByteBuffer buffer;
};
