#pragma once
// The asset bundle container: a versioned header, a table of contents and the entries' data,
// every part covered by 64-bit XXH3 checksums (one per 32 KiB block of an entry) so that a
// corrupt byte is detected (or, in alignment padding, never read). An entry of several blocks
// is read and checked on two threads at once (the caller and one helper thread of the asset
// layer, each checking the blocks it just read while the other reads), so checking adds
// little to the read. The layout is described in engine/assets/FORMATS.md; the client reads
// it and contentpack writes it through this one implementation.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Stream.h"

namespace engine::bundle {

inline constexpr uint8_t kMagic[4] = {'G', 'C', 'A', 'B'};
inline constexpr uint16_t kFormatVersion = 2;
inline constexpr uint32_t kHeaderSize = 64;
inline constexpr uint32_t kAlign = 8;
inline constexpr size_t kMaxNameLength = 1024;
inline constexpr uint32_t kMaxEntries = 1u << 20;
// Each entry's data carries one checksum per block of this size (the last block may be
// shorter; an empty entry has one checksum, of no bytes). 32 KiB lets a 64 KiB entry be split
// between both reading threads.
inline constexpr uint64_t kBlockSize = 32 * 1024;

// Number of block checksums of an entry of `size` bytes.
inline uint64_t BlockCount(uint64_t size) { return size == 0 ? 1 : (size + kBlockSize - 1) / kBlockSize; }

enum class AssetKind : uint8_t {
  Text = 1,        // text asset (UTF-8 or UTF-16 source text)
  Bytes = 2,       // text asset holding binary bytes
  Template = 3,    // object tree JSON (prefab)
  Material = 4,    // material JSON
  Texture = 5,     // raw RGBA32 pixels with a 16-byte header
  Sprite = 6,      // sprite JSON (texture rectangle of a texture in the same bundle)
  Atlas = 7,       // atlas JSON (texture plus named sprite rectangles)
  AudioClip = 8,   // clip header (+ optional PCM samples)
  Scene = 9,       // scene object tree JSON
  Manifest = 10,   // the dependency manifest JSON
  Data = 11,       // data asset JSON with a type name
  UIAtlas = 12,    // widget atlas JSON (texture plus named frames), decoded by the widget toolkit
  Shader = 13,     // shader JSON (name and render queue)
  Mesh = 14,       // mesh JSON (vertices, triangles, optional normals, uv and colours)
  Timeline = 15,   // timeline JSON (tracks of clips with their registered fields)
  VideoClip = 16,  // video clip JSON (frame count and rate), decoded by the video player
};

enum class TextEncoding : uint8_t { None = 0, Utf8 = 1, Utf16LE = 2, Utf16BE = 3 };

const char* KindName(AssetKind kind);
bool IsKnownKind(uint8_t kind);
// JSON-bodied kinds must carry Utf8; Text may carry any text encoding; the rest None.
bool EncodingAllowed(AssetKind kind, TextEncoding enc);

struct Entry {
  std::string name;      // as written (contentpack writes lower-case asset names)
  AssetKind kind = AssetKind::Bytes;
  TextEncoding encoding = TextEncoding::None;
  std::string typeName;  // data assets: the record type ("AssetLuaFiles"); empty otherwise
  uint64_t offset = 0;   // from the start of the data section
  uint64_t size = 0;
  size_t firstBlock = 0;  // index of its first block checksum in BundleReader::blockChecksums()
};

struct EntryInput {
  std::string name;
  AssetKind kind = AssetKind::Bytes;
  TextEncoding encoding = TextEncoding::None;
  std::string typeName;
  std::vector<uint8_t> data;
};

// Builds a bundle. Entries are written sorted by name (byte order), so the same inputs give
// the same bytes in any order. Raises ArgumentException for an empty, too long or duplicate
// (ASCII case-insensitive) name, an unknown kind or an encoding the kind does not allow.
std::vector<uint8_t> WriteBundle(std::vector<EntryInput> entries);

// ASCII lower case, the form names are compared in.
std::string AsciiLower(std::string_view s);

// The container's checksum: XXH3 (64-bit, seed 0) of the bytes.
uint64_t Checksum(const uint8_t* data, size_t size);

class BundleReader {
 public:
  // Reads and checks the header and the table of contents. On failure returns null and sets
  // *error to what is wrong ("truncated header", "unsupported format version 2 ...").
  static std::unique_ptr<BundleReader> Open(std::shared_ptr<Stream> stream, std::string* error);

  const std::vector<Entry>& entries() const { return entries_; }
  // ASCII case-insensitive lookup; null when absent.
  const Entry* Find(std::string_view name) const;
  // Reads one entry's data and checks every block's checksum; false with *error on failure
  // (out is then empty). Safe to call on different readers from several threads at once.
  bool ReadEntry(const Entry& entry, std::vector<uint8_t>* out, std::string* error);
  uint64_t fileSize() const { return fileSize_; }
  // Every entry's block checksums, in table order (Checksum() of each block).
  const std::vector<uint64_t>& blockChecksums() const { return blockChecksums_; }

 private:
  BundleReader() = default;
  std::shared_ptr<Stream> stream_;
  std::vector<Entry> entries_;
  std::vector<uint64_t> blockChecksums_;
  std::vector<std::string> lowerNames_;  // parallel to entries_, sorted
  std::vector<size_t> byLower_;          // indexes of entries_ sorted by lower name
  uint64_t dataOffset_ = 0;
  uint64_t fileSize_ = 0;
};

}  // namespace engine::bundle
