#include "net/FrameReader.h"

#include <string>

#include "engine/value/ScriptError.h"

void FrameReader::Parse(const Sink& sink) {
  ByteBuffer& b = buffer;
  while (b.ReadableBytes() > 7) {
    const int32_t total = b.ReadUshort();
    // Lengths stay signed: a total below the header is a broken stream, never a huge body.
    if (total < Packet::headLen)
      throw ScriptError("InvalidDataException", "Frame total length " + std::to_string(total) + " is below 8.");
    if (b.ReadableBytes() < total - 2) {
      b.ResetReaderIndex();
      break;
    }
    b.ReadUshort();  // reserved
    const uint16_t seq = b.ReadUshort();
    const uint16_t id = b.ReadUshort();
    auto body = std::make_shared<Bytes>(static_cast<size_t>(total - Packet::headLen));
    b.ReadBytes(*body, 0, total - Packet::headLen);
    b.MarkReaderIndex();
    if (!sink(seq, id, std::move(body))) break;
  }
  b.DiscardReadBytes();
}
