/*
 * Implements byte streams over a file and over memory behind one reading interface. Both keep
 * their own position, which Read advances by the bytes delivered and Seek sets through a shared
 * target calculation. ReadAt takes an explicit position instead and leaves the stored one alone.
 * Argument checks come before any copying, and failures are raised through the errors helpers.
 */
#include "engine/assets/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "engine/value/ScriptError.h"

namespace engine {

void Stream::CheckRange(size_t bufferSize, int32_t offset, int32_t count) {
  if (offset < 0) errors::ArgumentOutOfRange("offset");
  if (count < 0) errors::ArgumentOutOfRange("count");
  // Both values are known to be non-negative here, and adding them as 64-bit numbers keeps a sum
  // such as 2147483647 + 1 from overflowing int32.
  if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > bufferSize)
    errors::Argument("Offset and length were out of bounds for the array.");
}

bool Stream::ReadExactly(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Read counts in int32, so a larger request is split into pieces of at most 2147483647 bytes.
    size_t want = std::min<size_t>(count - done, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    int32_t n = Read(out + done, count - done, 0, static_cast<int32_t>(want));
    // On an early end the bytes already read stay in out and the position stays advanced.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

size_t Stream::ReadAt(int64_t, uint8_t*, size_t) {
  errors::IO("The stream does not support positioned reads.");
}

namespace {
int64_t SeekTarget(int64_t pos, int64_t length, int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos : length;
  // The overflow test must come first, since it keeps base + offset from being evaluated when the
  // sum would not fit. From position 2, offset -3 gives -1 and raises, while a target beyond the
  // end is accepted and later reads return 0.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    errors::IO("An attempt was made to move the position before the beginning of the stream.");
  return base + offset;
}
}  // namespace

FileStream::FileStream(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) errors::IO("Could not find file \"" + path + "\"");
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here.
    fd_ = -1;
    errors::IO("Could not read file \"" + path + "\"");
  }
  length_ = static_cast<int64_t>(st.st_size);
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int32_t FileStream::Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) {
  CheckRange(bufferSize, offset, count);
  if (count == 0 || position_ >= length_) return 0;
  ssize_t n;
  do {
    n = ::pread(fd_, buffer + offset, static_cast<size_t>(count), static_cast<off_t>(position_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) errors::IO("Read failed in \"" + path_ + "\"");
  position_ += static_cast<int64_t>(n);
  return static_cast<int32_t>(n);
}

// The exact type is compared, so a derived class answers false unless it overrides this itself.
bool FileStream::CanReadAt() const { return typeid(*this) == typeid(FileStream); }

size_t FileStream::ReadAt(int64_t position, uint8_t* out, size_t count) {
  if (position < 0) errors::ArgumentOutOfRange("position");
  size_t done = 0;
  while (done < count) {
    // One pread may deliver less than asked, so the loop continues behind the bytes already
    // received.
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) errors::IO("Read failed in \"" + path_ + "\"");
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, length_, offset, origin);
  return position_;
}

int32_t MemoryStream::Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) {
  CheckRange(bufferSize, offset, count);
  int64_t size = static_cast<int64_t>(data_.size());
  if (count == 0 || position_ >= size) return 0;
  int64_t n = std::min<int64_t>(count, size - position_);
  std::memcpy(buffer + offset, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

bool MemoryStream::CanReadAt() const { return typeid(*this) == typeid(MemoryStream); }

size_t MemoryStream::ReadAt(int64_t position, uint8_t* out, size_t count) {
  if (position < 0) errors::ArgumentOutOfRange("position");
  // Returning early keeps the unsigned subtraction below from wrapping: position 1000 in 10 bytes
  // yields 0.
  if (static_cast<uint64_t>(position) >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - static_cast<size_t>(position));
  std::memcpy(out, data_.data() + position, n);
  return n;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, static_cast<int64_t>(data_.size()), offset, origin);
  return position_;
}

}  // namespace engine
