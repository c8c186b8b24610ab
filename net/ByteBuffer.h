#pragma once
// The socket reader's frame buffer: a growable byte array with a read and a write position
// and one saved mark for each. Numbers are big-endian in the buffer on every device.
//
// Every read and write is bounds-checked against the storage (IndexOutOfRangeException or
// ArgumentOutOfRangeException, never a touch outside the arrays). Reads up to the storage's
// length are not checked against the write position: the reader checks ReadableBytes first.
// Only WriteBytes and WriteByte take the buffer's lock (the writes that grow the storage).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ByteBuffer {
 public:
  explicit ByteBuffer(int32_t capacity);

  // The power rule of the growth: 2, then 8, 16, 32, ... until at least n.
  static int32_t FixLength(int32_t n);
  // Grows the storage to fit neededLength bytes; returns the (new) capacity.
  int32_t FixSizeAndReset(int32_t currentLength, int32_t neededLength);

  // Appends src[startIndex, endIndex) (an end index, not a count).
  ByteBuffer& WriteBytes(const std::vector<uint8_t>& src, int32_t startIndex, int32_t endIndex);
  ByteBuffer& WriteBytes(const uint8_t* src, int32_t srcLength, int32_t startIndex, int32_t endIndex);
  ByteBuffer& WriteBytes(const std::vector<uint8_t>& src, int32_t length) { return WriteBytes(src, 0, length); }
  ByteBuffer& WriteBytes(const std::vector<uint8_t>& src) {
    return WriteBytes(src, 0, static_cast<int32_t>(src.size()));
  }
  ByteBuffer& WriteByte(uint8_t b);
  ByteBuffer& WriteShort(int16_t v);
  ByteBuffer& WriteUshort(uint16_t v);
  ByteBuffer& WriteInt(int32_t v);
  ByteBuffer& WriteUint(uint32_t v);
  ByteBuffer& WriteLong(int64_t v);
  ByteBuffer& WriteUlong(uint64_t v);
  ByteBuffer& WriteFloat(float v);
  ByteBuffer& WriteDouble(double v);
  // Signed 32-bit byte count, then the UTF-8 bytes.
  ByteBuffer& WriteString(const std::string& s);

  // The next `length` bytes in device order (reversed from the buffer on a little-endian
  // device); advances readIndex.
  std::vector<uint8_t> Read(int32_t length);
  // Copies the next `length` bytes into dest[start, start + length).
  void ReadBytes(std::vector<uint8_t>& dest, int32_t start, int32_t length);
  uint8_t ReadByte();
  int16_t ReadShort();
  uint16_t ReadUshort();
  int32_t ReadInt();
  uint32_t ReadUint();
  int64_t ReadLong();
  uint64_t ReadUlong();
  float ReadFloat();
  double ReadDouble();
  std::string ReadString();

  int32_t ReadableBytes() const { return writeIndex - readIndex; }
  int32_t MarkReaderIndex() { return markReadIndex = readIndex; }
  int32_t ResetReaderIndex() { return readIndex = markReadIndex; }
  int32_t MarkWriterIndex() { return markWirteIndex = writeIndex; }
  int32_t ResetWriterIndex() { return writeIndex = markWirteIndex; }
  void SetReaderIndex(int32_t index) {
    if (index >= 0) readIndex = index;
  }
  void DiscardReadBytes();
  void Clear() { readIndex = writeIndex = markReadIndex = markWirteIndex = 0; }
  void Dispose() {
    buf.clear();
    buf.shrink_to_fit();
  }
  int32_t GetCapacity() const { return capacity; }

  // Fields, in the declared order.
  std::vector<uint8_t> buf;
  int32_t readIndex = 0;
  int32_t writeIndex = 0;
  int32_t markReadIndex = 0;
  int32_t markWirteIndex = 0;
  int32_t capacity = 0;

 private:
  void CheckRead(int32_t length) const;
  ByteBuffer& WriteOrdered(const uint8_t* bytes, int32_t n);  // big-endian append of a number
  template <class T>
  T ReadNumber();
  template <class T>
  ByteBuffer& WriteNumber(T v);

  std::mutex lock_;
};
