#pragma once
// Readable, seekable byte streams the asset bundle reader works on. A bundle can be opened
// from a file, from memory or from any stream the game supplies (an unscrambling stream
// derives from FileStream and overrides Read).
//
// Read follows the .NET stream contract: it fills buffer[offset .. offset+count) with up to
// count bytes and returns how many it delivered (0 at the end). The bundle reader only
// issues reads that start at a multiple of 8 within the stream, so a stream whose
// transformation depends on the position inside one read (a repeating key restarted at every
// read) still sees the position in the file modulo 4.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  virtual ~Stream() = default;
  virtual bool CanRead() const { return true; }
  virtual bool CanSeek() const = 0;
  // Reads up to count bytes into buffer[offset ...]; bufferSize is the size of buffer.
  // Raises ArgumentOutOfRangeException when offset/count do not fit the buffer.
  virtual int32_t Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) = 0;
  // Moves the position; raises IOException when the target is before the start.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Length() const = 0;

  // Reads exactly count bytes at the current position into out (looping over short reads);
  // false when the stream ends first.
  bool ReadExactly(uint8_t* out, size_t count);

  // Positioned reads: ReadAt fills out with up to count bytes from position without moving
  // Position() and may run on several threads at once (with no other call in between); it
  // returns the bytes delivered, fewer only at the end of the stream, and raises IOException
  // when the read fails. Only streams whose CanReadAt() is true offer it. The bundle reader
  // uses it to read parts of one entry on two threads.
  virtual bool CanReadAt() const { return false; }
  virtual size_t ReadAt(int64_t position, uint8_t* out, size_t count);

 protected:
  static void CheckRange(size_t bufferSize, int32_t offset, int32_t count);
};

// Read-only file stream (open an existing file, read access). Each read is one positioned
// read of the file straight into the caller's buffer (no intermediate buffer, no separate
// seek), so reading through the stream costs what reading the file costs.
class FileStream : public Stream {
 public:
  // Raises IOException ("Could not find file ...") when the file cannot be opened.
  explicit FileStream(const std::string& path);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool CanSeek() const override { return true; }
  int32_t Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Position() const override { return position_; }
  int64_t Length() const override { return length_; }
  const std::string& path() const { return path_; }
  // Only a plain FileStream: a derived stream that changes what Read delivers (unscrambling)
  // must be read through its Read.
  bool CanReadAt() const override;
  size_t ReadAt(int64_t position, uint8_t* out, size_t count) override;

 private:
  std::string path_;
  int fd_ = -1;
  int64_t position_ = 0;
  int64_t length_ = 0;
};

// Stream over an owned byte buffer.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  bool CanSeek() const override { return true; }
  int32_t Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Position() const override { return position_; }
  int64_t Length() const override { return static_cast<int64_t>(data_.size()); }
  // Only a plain MemoryStream (see FileStream::CanReadAt).
  bool CanReadAt() const override;
  size_t ReadAt(int64_t position, uint8_t* out, size_t count) override;

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace engine
