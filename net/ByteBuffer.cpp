/*
 * Appends values at writeIndex and takes them back at readIndex from one growable byte vector,
 * turning numbers between device order and big-endian on the way. Writes end in WriteBytes or
 * WriteByte, which lock, grow the storage through FixSizeAndReset and then advance writeIndex.
 * Reads pass CheckRead before they touch the storage or move readIndex. DiscardReadBytes drops the
 * consumed front and shifts the positions to match.
 */
#include "net/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/value/ScriptError.h"

ByteBuffer::ByteBuffer(int32_t cap) {
  if (cap < 0) errors::ArgumentOutOfRange("capacity");
  buf.assign(static_cast<size_t>(cap), 0);
  capacity = cap;
}

// Any n up to 2, negative ones included, gives 2; 3 gives 8 and 9 gives 16.
int32_t ByteBuffer::FixLength(int32_t n) {
  int32_t v = 2;
  while (v < n) {
    // Stops the doubling at 2^29, the largest result, so twice the result still fits an int32_t in
    // FixSizeAndReset.
    if (v > std::numeric_limits<int32_t>::max() / 4) errors::Overflow("ByteBuffer length");
    v = v == 2 ? 8 : v * 2;
  }
  return v;
}

// Takes no lock itself; the append methods call it with lock_ held. It never shrinks the storage,
// and the added bytes are zero.
int32_t ByteBuffer::FixSizeAndReset(int32_t currentLength, int32_t neededLength) {
  if (neededLength > currentLength) {
    // Doubles the rounded current size first, and starts from the needed size only if that is too
    // small. Going from 10 to 12 bytes gives 2 * 16 = 32; going from 0 to 100 gives 4, which is
    // too small, then 2 * 128 = 256.
    int64_t size = 2 * static_cast<int64_t>(FixLength(currentLength));
    if (size < neededLength) size = 2 * static_cast<int64_t>(FixLength(neededLength));
    if (size > std::numeric_limits<int32_t>::max()) errors::Overflow("ByteBuffer length");
    std::vector<uint8_t> grown(static_cast<size_t>(size), 0);
    std::copy_n(buf.begin(), std::min<size_t>(static_cast<size_t>(currentLength), buf.size()), grown.begin());
    buf.swap(grown);
    capacity = static_cast<int32_t>(buf.size());
  }
  return capacity;
}

ByteBuffer& ByteBuffer::WriteBytes(const std::vector<uint8_t>& src, int32_t startIndex, int32_t endIndex) {
  return WriteBytes(src.data(), static_cast<int32_t>(src.size()), startIndex, endIndex);
}

ByteBuffer& ByteBuffer::WriteBytes(const uint8_t* src, int32_t srcLength, int32_t startIndex, int32_t endIndex) {
  std::lock_guard<std::mutex> g(lock_);
  const int64_t count = static_cast<int64_t>(endIndex) - startIndex;
  // An empty or reversed range is a no-op and returns before the bounds check, so a null src with
  // no bytes never reaches memcpy.
  if (count <= 0) return *this;
  if (startIndex < 0 || endIndex > srcLength) errors::ArgumentOutOfRange("startIndex");
  if (static_cast<int64_t>(writeIndex) + count > std::numeric_limits<int32_t>::max()) errors::Overflow("ByteBuffer length");
  // Growth is measured from buf.size(), not capacity, because DiscardReadBytes shortens buf
  // without updating capacity.
  FixSizeAndReset(static_cast<int32_t>(buf.size()), writeIndex + static_cast<int32_t>(count));
  std::memcpy(buf.data() + writeIndex, src + startIndex, static_cast<size_t>(count));
  writeIndex += static_cast<int32_t>(count);
  return *this;
}

ByteBuffer& ByteBuffer::WriteByte(uint8_t b) {
  std::lock_guard<std::mutex> g(lock_);
  FixSizeAndReset(static_cast<int32_t>(buf.size()), writeIndex + 1);
  buf[static_cast<size_t>(writeIndex++)] = b;
  return *this;
}

// n must be at most 8, the size of tmp. WriteInt(1) arrives on a little-endian device as 01 00 00
// 00 and is stored as 00 00 00 01.
ByteBuffer& ByteBuffer::WriteOrdered(const uint8_t* bytes, int32_t n) {
  // `bytes` holds the number in device order; the buffer takes it most significant first.
  uint8_t tmp[8];
  std::memcpy(tmp, bytes, static_cast<size_t>(n));
  if constexpr (std::endian::native == std::endian::little) std::reverse(tmp, tmp + n);
  return WriteBytes(tmp, n, 0, n);
}

template <class T>
ByteBuffer& ByteBuffer::WriteNumber(T v) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  return WriteOrdered(raw, sizeof(T));
}

ByteBuffer& ByteBuffer::WriteShort(int16_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteUshort(uint16_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteInt(int32_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteUint(uint32_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteLong(int64_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteUlong(uint64_t v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteFloat(float v) { return WriteNumber(v); }
ByteBuffer& ByteBuffer::WriteDouble(double v) { return WriteNumber(v); }

// "abc" is stored as 00 00 00 03 61 62 63. The count and the text are two appends, each taking the
// lock for itself, because lock_ is not recursive and cannot be held across both calls.
ByteBuffer& ByteBuffer::WriteString(const std::string& s) {
  if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) errors::ArgumentOutOfRange("s");
  WriteInt(static_cast<int32_t>(s.size()));
  return WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()), 0,
                    static_cast<int32_t>(s.size()));
}

// The sum is made in 64 bits so a huge length cannot wrap past the test. readIndex is public and
// may be negative, hence its own check.
void ByteBuffer::CheckRead(int32_t length) const {
  if (length < 0) errors::ArgumentOutOfRange("length");
  if (readIndex < 0 || static_cast<int64_t>(readIndex) + length > static_cast<int64_t>(buf.size()))
    errors::IndexOutOfRange();
}

// The reversal suits a single number only; use ReadBytes for raw data, which keeps the buffer's
// order. The bytes 00 00 01 02 come back as 02 01 00 00 on a little-endian device, which is the
// integer 258.
std::vector<uint8_t> ByteBuffer::Read(int32_t length) {
  CheckRead(length);
  std::vector<uint8_t> out(buf.begin() + readIndex, buf.begin() + readIndex + length);
  if constexpr (std::endian::native == std::endian::little) std::reverse(out.begin(), out.end());
  readIndex += length;
  return out;
}

void ByteBuffer::ReadBytes(std::vector<uint8_t>& dest, int32_t start, int32_t length) {
  // dest must already have room, as it is not resized. Both ranges are checked before the copy, so
  // a failure leaves dest and readIndex unchanged.
  if (start < 0 || length < 0 || static_cast<int64_t>(start) + length > static_cast<int64_t>(dest.size()))
    errors::ArgumentOutOfRange("start");
  CheckRead(length);
  if (length > 0) std::memcpy(dest.data() + start, buf.data() + readIndex, static_cast<size_t>(length));
  readIndex += length;
}

uint8_t ByteBuffer::ReadByte() {
  CheckRead(1);
  return buf[static_cast<size_t>(readIndex++)];
}

template <class T>
T ByteBuffer::ReadNumber() {
  std::vector<uint8_t> raw = Read(sizeof(T));  // device order
  T v;
  std::memcpy(&v, raw.data(), sizeof(T));
  return v;
}

int16_t ByteBuffer::ReadShort() { return ReadNumber<int16_t>(); }
uint16_t ByteBuffer::ReadUshort() {
  // The hot path of the frame reader: no temporary array.
  CheckRead(2);
  // Shifting builds the value the same way on every device: 01 02 gives 0x0102, or 258.
  const uint16_t v = static_cast<uint16_t>((buf[static_cast<size_t>(readIndex)] << 8) | buf[static_cast<size_t>(readIndex) + 1]);
  readIndex += 2;
  return v;
}
int32_t ByteBuffer::ReadInt() { return ReadNumber<int32_t>(); }
uint32_t ByteBuffer::ReadUint() { return ReadNumber<uint32_t>(); }
int64_t ByteBuffer::ReadLong() { return ReadNumber<int64_t>(); }
uint64_t ByteBuffer::ReadUlong() { return ReadNumber<uint64_t>(); }
float ByteBuffer::ReadFloat() { return ReadNumber<float>(); }
double ByteBuffer::ReadDouble() { return ReadNumber<double>(); }

std::string ByteBuffer::ReadString() {
  const int32_t count = ReadInt();
  if (count < 0) errors::ArgumentOutOfRange("count");
  // Checking the count against the storage first keeps a corrupt length from causing a huge
  // allocation. On failure readIndex already stands after the four count bytes.
  CheckRead(count);
  std::string s(reinterpret_cast<const char*>(buf.data()) + readIndex, static_cast<size_t>(count));
  readIndex += count;
  return s;
}

void ByteBuffer::DiscardReadBytes() {
  if (readIndex <= 0) return;
  const int32_t old = readIndex;
  // readIndex can be set past the storage through SetReaderIndex, so the erased length is clamped.
  // With readIndex 4 and writeIndex 10, four bytes go and the positions become 0 and 6.
  buf.erase(buf.begin(), buf.begin() + std::min<size_t>(static_cast<size_t>(old), buf.size()));
  writeIndex -= old;
  markReadIndex -= old;
  if (markReadIndex < 0) markReadIndex = old;
  markWirteIndex -= old;
  if (markWirteIndex < 0 || markWirteIndex < old || markWirteIndex < markReadIndex) markWirteIndex = writeIndex;
  readIndex = 0;
}
