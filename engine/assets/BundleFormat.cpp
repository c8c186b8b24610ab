/*
 * Packs named asset entries into one binary bundle and reads such bundles back, checking the bytes
 * against stored checksums. The layout is a fixed header, a table of contents and then the
 * entries' data, with the table and each entry zero-padded to 8 bytes. Opening a bundle checks the
 * header and table and builds a name index, but leaves entry data unread; an entry is loaded and
 * checked block by block when it is asked for. Larger entries on streams with positioned reads are
 * shared between the caller and one helper thread, which coordinate through an atomic state.
 */
#include "engine/assets/BundleFormat.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/value/ScriptError.h"

namespace engine::bundle {

namespace {

// The Put functions append and the Set functions overwrite bytes that must already exist. Both
// shift values out byte by byte, so the file is little-endian whatever the host's byte order:
// 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU64(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetU64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Assembling the value from single bytes also works at unaligned addresses, which the table needs
// because its names have arbitrary lengths. The caller must have checked that four bytes are
// there.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t GetU64(const uint8_t* p) { return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32); }
// Rounds up to the next multiple of kAlign, which must be a power of two for the mask to work.
// With 8, 13 becomes (13 + 7) & ~7 = 16, and 16 stays 16.
uint64_t AlignUp(uint64_t v) { return (v + (kAlign - 1)) & ~static_cast<uint64_t>(kAlign - 1); }
// Aligns by the absolute size of the buffer. This agrees with the entry offsets, which count from
// the data section, because that section itself starts on an aligned position.
void Pad(std::vector<uint8_t>& b) { b.resize(AlignUp(b.size()), 0); }
bool IsZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Bounded little-endian cursor over the table of contents.
struct Cursor {
  const uint8_t* p;
  size_t left;
  // Hands out a pointer into the table and moves past n bytes. When fewer remain it returns false
  // and leaves the cursor and *out unchanged. Comparing n with left, rather than adding to the
  // pointer, keeps a huge n from wrapping.
  bool Take(size_t n, const uint8_t** out) {
    if (n > left) return false;
    *out = p;
    p += n;
    left -= n;
    return true;
  }
};

}  // namespace

const char* KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Text: return "text";
    case AssetKind::Bytes: return "bytes";
    case AssetKind::Template: return "template";
    case AssetKind::Material: return "material";
    case AssetKind::Texture: return "texture";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Atlas: return "atlas";
    case AssetKind::AudioClip: return "audioclip";
    case AssetKind::Scene: return "scene";
    case AssetKind::Manifest: return "manifest";
    case AssetKind::Data: return "data";
    case AssetKind::UIAtlas: return "uiatlas";
    case AssetKind::Shader: return "shader";
    case AssetKind::Mesh: return "mesh";
    case AssetKind::Timeline: return "timeline";
    case AssetKind::VideoClip: return "videoclip";
  }
  return "unknown";
}

// Guards the cast from a raw byte to AssetKind, so this range has to grow together with the enum.
// A new kind also needs a case in KindName and in EncodingAllowed, which otherwise fall through to
// "unknown" and false.
bool IsKnownKind(uint8_t kind) { return kind >= 1 && kind <= 16; }

// Text may use any of the three text encodings, the JSON-like kinds must be UTF-8, and binary
// bodies must carry None. Writer and reader share this rule, so a pairing refused here can be
// neither written nor opened.
bool EncodingAllowed(AssetKind kind, TextEncoding enc) {
  switch (kind) {
    case AssetKind::Text:
      return enc == TextEncoding::Utf8 || enc == TextEncoding::Utf16LE || enc == TextEncoding::Utf16BE;
    case AssetKind::Template:
    case AssetKind::Material:
    case AssetKind::Sprite:
    case AssetKind::Atlas:
    case AssetKind::Scene:
    case AssetKind::Manifest:
    case AssetKind::Data:
    case AssetKind::UIAtlas:
    case AssetKind::Shader:
    case AssetKind::Mesh:
    case AssetKind::Timeline:
    case AssetKind::VideoClip:
      return enc == TextEncoding::Utf8;
    case AssetKind::Bytes:
    case AssetKind::Texture:
    case AssetKind::AudioClip:
      return enc == TextEncoding::None;
  }
  return false;
}

// Folds A to Z alone and leaves other bytes, including those of multi-byte UTF-8 characters, as
// they are, so the result does not depend on the locale. The writer's duplicate check, the
// reader's index and Find must all fold names this way to agree on what counts as the same name.
std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

uint64_t Checksum(const uint8_t* data, size_t size) {
#if defined(__x86_64__) || defined(__i386__)
  // Picks the widest vector unit the processor has (AVX2 runs at about 2.5x the baseline
  // SSE2 code); every variant gives the same value.
  return XXH3_64bits_dispatch(data, size);
#else
  return XXH3_64bits(data, size);
#endif
}

std::vector<uint8_t> WriteBundle(std::vector<EntryInput> entries) {
  // The entries are checked before anything is written. The name length limit also matters to the
  // format, which stores lengths in 16 bits.
  if (entries.size() > kMaxEntries) errors::Argument("too many bundle entries");
  std::set<std::string> seen;
  for (const auto& e : entries) {
    if (e.name.empty() || e.name.size() > kMaxNameLength || e.name.find('\0') != std::string::npos)
      errors::Argument("invalid asset name '" + e.name + "'");
    if (e.typeName.size() > kMaxNameLength || e.typeName.find('\0') != std::string::npos)
      errors::Argument("invalid type name for '" + e.name + "'");
    if (!IsKnownKind(static_cast<uint8_t>(e.kind))) errors::Argument("unknown asset kind for '" + e.name + "'");
    if (!EncodingAllowed(e.kind, e.encoding)) errors::Argument("encoding not allowed for '" + e.name + "'");
    // Names are compared without regard to ASCII case, because Find looks them up that way: "Icon"
    // and "icon" in one bundle would be ambiguous.
    if (!seen.insert(AsciiLower(e.name)).second) errors::Argument("duplicate asset name '" + e.name + "'");
  }
  // The reader requires strictly ascending names, compared by exact spelling and not in lower
  // case. Sorting also makes the output independent of the order in which the caller listed the
  // entries.
  std::sort(entries.begin(), entries.end(), [](const EntryInput& a, const EntryInput& b) { return a.name < b.name; });

  std::vector<uint8_t> toc;
  // Offsets count from the start of the data section, so they can be written before the size of
  // the table is known.
  uint64_t offset = 0;
  for (const auto& e : entries) {
    PutU16(toc, static_cast<uint16_t>(e.name.size()));
    toc.insert(toc.end(), e.name.begin(), e.name.end());
    toc.push_back(static_cast<uint8_t>(e.kind));
    toc.push_back(static_cast<uint8_t>(e.encoding));
    PutU16(toc, static_cast<uint16_t>(e.typeName.size()));
    toc.insert(toc.end(), e.typeName.begin(), e.typeName.end());
    PutU64(toc, offset);
    PutU64(toc, e.data.size());
    const uint64_t size = e.data.size();
    // One checksum per block lets a reader verify a piece as soon as it arrives. With 32 KiB
    // blocks, 70,000 bytes give three blocks of 32,768, 32,768 and 4,464 bytes; the last covers
    // the real bytes and not the padding.
    for (uint64_t b = 0, n = BlockCount(size); b < n; ++b) {
      uint64_t begin = b * kBlockSize;
      PutU64(toc, Checksum(e.data.data() + begin, static_cast<size_t>(std::min(kBlockSize, size - begin))));
    }
    // Must advance exactly as the Pad call after each entry's data does further down, or the table
    // would point at the wrong bytes.
    offset = AlignUp(offset + size);
  }

  // The header is reserved as zeros first and its sizes are filled in once known. For one entry
  // named "a" with no type name and 5 data bytes, the table takes 31 bytes, so data starts at 64 +
  // 31 = 95, rounded up to 96, and the file ends at 104.
  std::vector<uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), kMagic, 4);
  out[4] = static_cast<uint8_t>(kFormatVersion);
  out[5] = static_cast<uint8_t>(kFormatVersion >> 8);
  out[6] = static_cast<uint8_t>(kHeaderSize);
  out[7] = 0;
  SetU32(out, 8, 0);  // flags
  SetU32(out, 12, static_cast<uint32_t>(entries.size()));
  SetU64(out, 16, toc.size());
  // Taken before the table is padded, so the padding is not covered; the reader checks separately
  // that it is zero.
  uint64_t tocChecksum = Checksum(toc.data(), toc.size());
  out.insert(out.end(), toc.begin(), toc.end());
  Pad(out);
  uint64_t dataOffset = out.size();
  for (const auto& e : entries) {
    out.insert(out.end(), e.data.begin(), e.data.end());
    Pad(out);
  }
  SetU64(out, 24, dataOffset);
  SetU64(out, 32, out.size() - dataOffset);
  SetU64(out, 40, out.size());
  SetU64(out, 48, tocChecksum);
  // Has to be the last write, since it covers the 56 header bytes before it, including the sizes
  // and the table checksum.
  SetU64(out, 56, Checksum(out.data(), 56));
  return out;
}

// Returns null on failure, with the reason in *error when error is given. The reader takes over
// the stream only after the checks have passed.
std::unique_ptr<BundleReader> BundleReader::Open(std::shared_ptr<Stream> stream, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<BundleReader> {
    if (error) *error = why;
    return nullptr;
  };
  if (!stream || !stream->CanRead() || !stream->CanSeek()) return fail("stream is not readable and seekable");
  try {
    int64_t length = stream->Length();
    uint8_t h[kHeaderSize];
    stream->Seek(0, SeekOrigin::Begin);
    if (length < static_cast<int64_t>(kHeaderSize) || !stream->ReadExactly(h, kHeaderSize))
      return fail("truncated header");
    // Magic and version are tested before the header checksum, so a foreign file or another format
    // version gets a message that says so instead of a checksum mismatch.
    if (std::memcmp(h, kMagic, 4) != 0) return fail("not an asset bundle (bad magic)");
    uint16_t version = GetU16(h + 4);
    if (version != kFormatVersion)
      return fail("unsupported format version " + std::to_string(version) + " (this client reads version " +
                  std::to_string(kFormatVersion) +
                  (version < kFormatVersion ? "; rebuild the bundle with contentpack)" : ")"));
    if (GetU64(h + 56) != Checksum(h, 56)) return fail("header checksum mismatch");
    if (GetU16(h + 6) != kHeaderSize || GetU32(h + 8) != 0) return fail("unsupported header layout or flags");
    uint32_t count = GetU32(h + 12);
    uint64_t tocSize = GetU64(h + 16), dataOffset = GetU64(h + 24), dataSize = GetU64(h + 32),
             fileSize = GetU64(h + 40);
    // The stored size must equal the stream's real length. This bounds the other sizes before they
    // are used to allocate memory.
    if (fileSize != static_cast<uint64_t>(length))
      return fail(static_cast<uint64_t>(length) < fileSize ? "truncated file (" + std::to_string(length) + " of " +
                                                                 std::to_string(fileSize) + " bytes)"
                                                           : "trailing bytes after the bundle");
    // The order of the tests matters: tocSize is known to be at most fileSize before it is added
    // to the header size, and dataOffset is known to lie within the file before it is subtracted.
    if (count > kMaxEntries || tocSize > fileSize || dataOffset != AlignUp(kHeaderSize + tocSize) ||
        dataOffset > fileSize || dataSize != fileSize - dataOffset)
      return fail("inconsistent header sizes");
    // The table and its zero padding up to the data section, in one read from offset 64.
    std::vector<uint8_t> toc(static_cast<size_t>(dataOffset - kHeaderSize));
    if (!stream->ReadExactly(toc.data(), toc.size())) return fail("truncated table of contents");
    // The table checksum does not cover this padding, so it is checked here and then cut off
    // before the checksum is computed.
    if (!IsZero(toc.data() + tocSize, toc.size() - static_cast<size_t>(tocSize)))
      return fail("nonzero padding after the table of contents");
    toc.resize(static_cast<size_t>(tocSize));
    if (Checksum(toc.data(), toc.size()) != GetU64(h + 48)) return fail("table of contents checksum mismatch");

    std::unique_ptr<BundleReader> r(new BundleReader());
    Cursor c{toc.data(), toc.size()};
    // Where the next entry has to start within the data section. Demanding exactly this offset
    // rules out gaps and overlaps between entries.
    uint64_t expected = 0;
    const uint8_t* p = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      Entry e;
      if (!c.Take(2, &p)) return fail("truncated table of contents entry");
      uint16_t nameLen = GetU16(p);
      if (nameLen == 0 || nameLen > kMaxNameLength || !c.Take(nameLen, &p)) return fail("bad entry name");
      e.name.assign(reinterpret_cast<const char*>(p), nameLen);
      if (e.name.find('\0') != std::string::npos) return fail("bad entry name");
      // These four bytes hold the kind, the encoding and the 16-bit length of the type name. They
      // are read through p before the next Take moves it.
      if (!c.Take(4, &p)) return fail("truncated table of contents entry");
      if (!IsKnownKind(p[0])) return fail("unknown asset kind " + std::to_string(p[0]) + " for '" + e.name + "'");
      e.kind = static_cast<AssetKind>(p[0]);
      // The range test comes first, so the raw byte is cast to TextEncoding only when it is
      // between 0 and 3.
      if (p[1] > 3 || !EncodingAllowed(e.kind, static_cast<TextEncoding>(p[1])))
        return fail("bad text encoding for '" + e.name + "'");
      e.encoding = static_cast<TextEncoding>(p[1]);
      uint16_t typeLen = GetU16(p + 2);
      if (typeLen > kMaxNameLength || !c.Take(typeLen, &p)) return fail("bad type name for '" + e.name + "'");
      e.typeName.assign(reinterpret_cast<const char*>(p), typeLen);
      if (!c.Take(16, &p)) return fail("truncated table of contents entry");
      e.offset = GetU64(p);
      e.size = GetU64(p + 8);
      // Entries are contiguous in table order, each starting on an 8-byte boundary.
      if (e.offset != expected || e.size > dataSize - e.offset) return fail("bad data range for '" + e.name + "'");
      expected = AlignUp(e.offset + e.size);
      // The size is within the file, so the checksum count cannot overflow.
      const uint64_t blocks = BlockCount(e.size);
      if (blocks > c.left / 8 || !c.Take(static_cast<size_t>(blocks * 8), &p))
        return fail("truncated table of contents entry");
      // Block checksums of all entries sit in one flat list. An entry keeps the index of its first
      // one, and their number follows from its size.
      e.firstBlock = r->blockChecksums_.size();
      for (uint64_t b = 0; b < blocks; ++b) r->blockChecksums_.push_back(GetU64(p + 8 * b));
      if (!r->entries_.empty() && !(r->entries_.back().name < e.name)) return fail("entries out of order");
      r->entries_.push_back(std::move(e));
    }
    // Together with the next test this proves that the table and the data section are used up
    // exactly, with no unexplained bytes in either.
    if (c.left != 0) return fail("trailing bytes in table of contents");
    if (expected != dataSize) return fail("data section size mismatch");
    for (const auto& e : r->entries_) r->lowerNames_.push_back(AsciiLower(e.name));
    // An index of positions sorted by lower-case name, which leaves entries_ in file order. Equal
    // names end up side by side, so comparing neighbours finds duplicates: "Icon" and "icon" pass
    // the ascending-order test above but are rejected here.
    r->byLower_.resize(r->entries_.size());
    for (size_t i = 0; i < r->byLower_.size(); ++i) r->byLower_[i] = i;
    std::sort(r->byLower_.begin(), r->byLower_.end(),
              [&](size_t a, size_t b) { return r->lowerNames_[a] < r->lowerNames_[b]; });
    for (size_t i = 1; i < r->byLower_.size(); ++i)
      if (r->lowerNames_[r->byLower_[i - 1]] == r->lowerNames_[r->byLower_[i]]) return fail("duplicate entry names");
    r->stream_ = std::move(stream);
    r->dataOffset_ = dataOffset;
    r->fileSize_ = fileSize;
    return r;
  } catch (const ScriptError& e) {
    return fail(std::string("read error: ") + e.what());
  }
}

// Binary search through the lower-case index, ignoring ASCII case. The result points into
// entries_, so it must not outlive the reader; it is null when the name is absent.
const Entry* BundleReader::Find(std::string_view name) const {
  std::string key = AsciiLower(name);
  auto it = std::lower_bound(byLower_.begin(), byLower_.end(), key,
                             [&](size_t i, const std::string& k) { return lowerNames_[i] < k; });
  if (it == byLower_.end() || lowerNames_[*it] != key) return nullptr;
  return &entries_[*it];
}

namespace {

// Used inside spin loops to ease the load on the core while another thread makes progress.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

enum ReadFailure : int { kReadOk = 0, kReadTruncated = 1, kReadMismatch = 2, kReadError = 3 };

// One entry read from a stream with positioned reads, split into chunks of blocks that the
// caller and the helper thread take in turn. Each lane reads a chunk and checks its blocks
// right away, while they are still in that core's cache (a lane checking blocks another core
// just wrote would pull them across and run slower than the read itself).
struct SplitRead {
  Stream* stream = nullptr;
  uint8_t* out = nullptr;
  int64_t position = 0;  // of the entry's first byte in the stream
  uint64_t size = 0;
  uint64_t padded = 0;  // size with the padding after the entry, read with the last chunk
  const uint64_t* sums = nullptr;
  uint64_t blocks = 0;
  uint64_t step = 1;  // blocks per chunk
  std::atomic<uint64_t> next{0};
  std::atomic<int> failure{kReadOk};
  std::string message;  // the read error's text, written only by the lane whose failure counts

  // The first failure wins: the exchange succeeds only while failure is still kReadOk, so one lane
  // at most writes message. The other lane sees the code before its next chunk and stops.
  void Fail(int why, const char* text) {
    int none = kReadOk;
    if (failure.compare_exchange_strong(none, why, std::memory_order_relaxed) && text) message = text;
  }

  // Exceptions become failure codes here, because one that escaped the helper thread would end the
  // process.
  void RunLane() noexcept {
    try {
      while (failure.load(std::memory_order_relaxed) == kReadOk) {
        // Claims the next chunk. Relaxed order is enough because the lanes get disjoint ranges and
        // the finished bytes are handed over through the helper's state. With 20 blocks and a step
        // of 5, the claims are 0, 5, 10 and 15; a claim of 20 or more ends the lane.
        uint64_t first = next.fetch_add(step, std::memory_order_relaxed);
        if (first >= blocks) return;
        uint64_t last = std::min(first + step, blocks);
        // Only the last chunk is cut short, and it ends after the padding. For 70,001 bytes,
        // padded to 70,008, a last chunk starting at 65,536 reads 4,472 bytes, while its checksum
        // covers 4,465.
        uint64_t begin = first * kBlockSize, end = std::min(last * kBlockSize, padded);
        size_t want = static_cast<size_t>(end - begin);
        if (stream->ReadAt(position + static_cast<int64_t>(begin), out + begin, want) != want) {
          Fail(kReadTruncated, nullptr);
          return;
        }
        for (uint64_t b = first; b < last; ++b) {
          uint64_t at = b * kBlockSize;
          if (Checksum(out + at, static_cast<size_t>(std::min(kBlockSize, size - at))) != sums[b]) {
            Fail(kReadMismatch, nullptr);
            return;
          }
        }
      }
    } catch (const std::exception& e) {
      Fail(kReadError, e.what());
    } catch (...) {
      Fail(kReadError, "unknown error");
    }
  }
};

// The asset layer's reading helper: one thread that joins the split entry reads. It serves one
// read at a time; a reader that finds it busy reads on its own. After a read it stays awake
// for a short while, as reads of a bundle usually follow each other, then sleeps until the
// next read is offered. Lives as long as the process (it is never destroyed, so bundles may
// be read during static destruction).
class ReadHelper {
 public:
  static ReadHelper& Instance() {
    static ReadHelper* helper = new ReadHelper();
    return *helper;
  }

  // Hands job to the helper; false when it is serving another read.
  bool Offer(SplitRead* job) {
    uint32_t idle = kIdle;
    // Only one caller can move the state from idle to claimed, which gives it the sole right to
    // set job_. The acquire pairs with the release in Finish, so the previous caller's reset of
    // job_ is over by then.
    if (!state_.compare_exchange_strong(idle, kClaimed, std::memory_order_acquire)) return false;
    job_ = job;
    // The release store publishes job_ and the filled-in job; the helper's acquire when it starts
    // makes them visible to it.
    state_.store(kPosted, std::memory_order_release);
    state_.notify_one();
    return true;
  }

  // After the caller's own lane: takes the job back if the helper has not started it, else
  // waits until the helper is done with it.
  void Finish() {
    // Call this only after Offer returned true, otherwise it could withdraw another caller's job.
    // If the exchange succeeds, the helper has not touched the job and cannot start it any more.
    uint32_t posted = kPosted;
    if (!state_.compare_exchange_strong(posted, kClaimed, std::memory_order_acquire)) {
      for (int spins = 0; state_.load(std::memory_order_acquire) != kDone;) {
        // Spins up to 16,384 times first, as the helper usually has at most one chunk left, then
        // blocks until the state changes. Seeing kDone with acquire makes the helper's bytes and
        // any error text visible here.
        if (++spins < kCallerSpins) {
          CpuRelax();
        } else {
          uint32_t s = state_.load(std::memory_order_acquire);
          if (s != kDone) state_.wait(s, std::memory_order_acquire);
        }
      }
    }
    job_ = nullptr;
    state_.store(kIdle, std::memory_order_release);
  }

 private:
  // A job goes through kIdle, kClaimed, kPosted, kRunning and kDone back to kIdle. One withdrawn
  // before it starts goes from kPosted to kClaimed and then to kIdle.
  enum : uint32_t { kIdle, kClaimed, kPosted, kRunning, kDone };
  static constexpr int kCallerSpins = 1 << 14;
  static constexpr auto kAwake = std::chrono::microseconds(50);

  ReadHelper() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    auto awakeUntil = std::chrono::steady_clock::now();
    for (;;) {
      uint32_t s = state_.load(std::memory_order_acquire);
      if (s != kPosted) {
        for (int spins = 0; s != kPosted; s = state_.load(std::memory_order_acquire)) {
          CpuRelax();
          // The clock is read on every 64th spin, since reading it costs more than a pause. The
          // helper gives up spinning once 50 microseconds have passed since its last job.
          if ((++spins & 63) == 0 && std::chrono::steady_clock::now() >= awakeUntil) break;
        }
        if (s != kPosted) {
          // Sleeps until the state differs from the value just seen. Any change may wake it, not
          // just a posted job, so the loop starts over and looks again.
          state_.wait(s, std::memory_order_acquire);
          continue;
        }
      }
      // Fails when the caller took the job back in the meantime; job_ must not be read in that
      // case.
      if (!state_.compare_exchange_strong(s, kRunning, std::memory_order_acquire)) continue;
      job_->RunLane();
      // From here on the caller may return and its job, which lives on its stack, may be gone, so
      // the helper must not touch job_ after this store.
      state_.store(kDone, std::memory_order_release);
      state_.notify_all();
      awakeUntil = std::chrono::steady_clock::now() + kAwake;
    }
  }

  std::atomic<uint32_t> state_{kIdle};
  SplitRead* job_ = nullptr;  // set by the caller that claimed the helper, read by the helper
};

}  // namespace

// On success *out holds exactly entry.size checked bytes. On failure it is emptied, so a partly
// read or mismatched entry does not reach the caller.
bool BundleReader::ReadEntry(const Entry& entry, std::vector<uint8_t>* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    out->clear();
    return false;
  };
  if (entry.size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      entry.size > static_cast<uint64_t>(std::numeric_limits<size_t>::max()))
    return fail("entry too large");
  const uint64_t blocks = BlockCount(entry.size);
  // Refuses an entry whose ranges do not fit this bundle, such as one taken from another reader.
  // The limits are written as subtractions so that large values cannot wrap around and pass.
  if (entry.firstBlock > blockChecksums_.size() || blocks > blockChecksums_.size() - entry.firstBlock ||
      entry.offset > fileSize_ - dataOffset_ || entry.size > fileSize_ - dataOffset_ - entry.offset)
    return fail("'" + entry.name + "' is not an entry of this bundle");
  const uint64_t* sums = blockChecksums_.data() + entry.firstBlock;
  const int64_t position = static_cast<int64_t>(dataOffset_ + entry.offset);
  // The zero padding after the entry (up to its 8-byte boundary) is read with its last block
  // and must be zero, so that no byte of the file goes unchecked.
  const uint64_t padded = std::min(AlignUp(entry.size), fileSize_ - dataOffset_ - entry.offset);
  // Room for the padding is included, as it is read together with the last block; checkPadding
  // trims it off again once the blocks have been verified.
  out->resize(static_cast<size_t>(padded));
  uint8_t* data = out->data();
  auto checkPadding = [&] {
    if (!IsZero(data + entry.size, static_cast<size_t>(padded - entry.size)))
      return fail("nonzero padding after '" + entry.name + "'");
    out->resize(static_cast<size_t>(entry.size));
    return true;
  };

  // Two lanes need positioned reads, because with a shared stream position each would move the
  // other's. A single block offers nothing to split.
  if (blocks > 1 && stream_->CanReadAt()) {
    SplitRead job;
    job.stream = stream_.get();
    job.out = data;
    job.position = position;
    job.size = entry.size;
    job.padded = padded;
    job.sums = sums;
    job.blocks = blocks;
    // Chunks of up to 8 blocks (256 KiB, within a core's cache), at least four per entry.
    job.step = std::clamp<uint64_t>(blocks / 4, 1, 8);
    ReadHelper& helper = ReadHelper::Instance();
    // When the helper is busy, the lane below simply works through every chunk itself, with the
    // same result.
    bool offered = helper.Offer(&job);
    job.RunLane();
    // Must come before the outcome is read and before job goes out of scope, as the helper may
    // still be writing into both. RunLane does not throw, so this line is reached.
    if (offered) helper.Finish();
    switch (job.failure.load(std::memory_order_relaxed)) {
      case kReadOk: return checkPadding();
      case kReadTruncated: return fail("truncated data of '" + entry.name + "'");
      case kReadMismatch: return fail("checksum mismatch in '" + entry.name + "'");
      default: return fail("read error: " + job.message);
    }
  }

  // Other streams: read a chunk of blocks, check them, read the next.
  try {
    // This path moves the stream's own position and then reads on from it chunk by chunk, so one
    // seek is enough.
    stream_->Seek(position, SeekOrigin::Begin);
    for (uint64_t first = 0; first < blocks; first += 8) {
      uint64_t last = std::min<uint64_t>(first + 8, blocks);
      // As in RunLane, the end is capped at the padded size, so the last read also brings in the
      // padding that checkPadding examines.
      uint64_t begin = first * kBlockSize, end = std::min(last * kBlockSize, padded);
      if (!stream_->ReadExactly(data + begin, static_cast<size_t>(end - begin)))
        return fail("truncated data of '" + entry.name + "'");
      for (uint64_t b = first; b < last; ++b) {
        uint64_t at = b * kBlockSize;
        if (Checksum(data + at, static_cast<size_t>(std::min(kBlockSize, entry.size - at))) != sums[b])
          return fail("checksum mismatch in '" + entry.name + "'");
      }
    }
  } catch (const ScriptError& e) {
    return fail(std::string("read error: ") + e.what());
  }
  return checkPadding();
}

}  // namespace engine::bundle
