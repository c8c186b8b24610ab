#include "engine/assets/BundleFormat.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "engine/value/ScriptError.h"

namespace engine::bundle {

namespace {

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
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t GetU64(const uint8_t* p) { return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32); }
uint64_t AlignUp(uint64_t v) { return (v + (kAlign - 1)) & ~static_cast<uint64_t>(kAlign - 1); }
void Pad(std::vector<uint8_t>& b) { b.resize(AlignUp(b.size()), 0); }

// Bounded little-endian cursor over the table of contents.
struct Cursor {
  const uint8_t* p;
  size_t left;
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
  }
  return "unknown";
}

bool IsKnownKind(uint8_t kind) { return kind >= 1 && kind <= 12; }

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
      return enc == TextEncoding::Utf8;
    case AssetKind::Bytes:
    case AssetKind::Texture:
    case AssetKind::AudioClip:
      return enc == TextEncoding::None;
  }
  return false;
}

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
  if (entries.size() > kMaxEntries) errors::Argument("too many bundle entries");
  std::set<std::string> seen;
  for (const auto& e : entries) {
    if (e.name.empty() || e.name.size() > kMaxNameLength || e.name.find('\0') != std::string::npos)
      errors::Argument("invalid asset name '" + e.name + "'");
    if (e.typeName.size() > kMaxNameLength || e.typeName.find('\0') != std::string::npos)
      errors::Argument("invalid type name for '" + e.name + "'");
    if (!IsKnownKind(static_cast<uint8_t>(e.kind))) errors::Argument("unknown asset kind for '" + e.name + "'");
    if (!EncodingAllowed(e.kind, e.encoding)) errors::Argument("encoding not allowed for '" + e.name + "'");
    if (!seen.insert(AsciiLower(e.name)).second) errors::Argument("duplicate asset name '" + e.name + "'");
  }
  std::sort(entries.begin(), entries.end(), [](const EntryInput& a, const EntryInput& b) { return a.name < b.name; });

  std::vector<uint8_t> toc;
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
    PutU64(toc, Checksum(e.data.data(), e.data.size()));
    offset = AlignUp(offset + e.data.size());
  }

  std::vector<uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), kMagic, 4);
  out[4] = static_cast<uint8_t>(kFormatVersion);
  out[5] = static_cast<uint8_t>(kFormatVersion >> 8);
  out[6] = static_cast<uint8_t>(kHeaderSize);
  out[7] = 0;
  SetU32(out, 8, 0);  // flags
  SetU32(out, 12, static_cast<uint32_t>(entries.size()));
  SetU64(out, 16, toc.size());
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
  SetU64(out, 56, Checksum(out.data(), 56));
  return out;
}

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
    if (fileSize != static_cast<uint64_t>(length))
      return fail(static_cast<uint64_t>(length) < fileSize ? "truncated file (" + std::to_string(length) + " of " +
                                                                 std::to_string(fileSize) + " bytes)"
                                                           : "trailing bytes after the bundle");
    if (count > kMaxEntries || tocSize > fileSize || dataOffset != AlignUp(kHeaderSize + tocSize) ||
        dataOffset > fileSize || dataSize != fileSize - dataOffset)
      return fail("inconsistent header sizes");
    std::vector<uint8_t> toc(tocSize);
    if (!stream->ReadExactly(toc.data(), toc.size())) return fail("truncated table of contents");
    if (Checksum(toc.data(), toc.size()) != GetU64(h + 48)) return fail("table of contents checksum mismatch");

    std::unique_ptr<BundleReader> r(new BundleReader());
    Cursor c{toc.data(), toc.size()};
    uint64_t expected = 0;
    const uint8_t* p = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      Entry e;
      if (!c.Take(2, &p)) return fail("truncated table of contents entry");
      uint16_t nameLen = GetU16(p);
      if (nameLen == 0 || nameLen > kMaxNameLength || !c.Take(nameLen, &p)) return fail("bad entry name");
      e.name.assign(reinterpret_cast<const char*>(p), nameLen);
      if (e.name.find('\0') != std::string::npos) return fail("bad entry name");
      if (!c.Take(4, &p)) return fail("truncated table of contents entry");
      if (!IsKnownKind(p[0])) return fail("unknown asset kind " + std::to_string(p[0]) + " for '" + e.name + "'");
      e.kind = static_cast<AssetKind>(p[0]);
      if (p[1] > 3 || !EncodingAllowed(e.kind, static_cast<TextEncoding>(p[1])))
        return fail("bad text encoding for '" + e.name + "'");
      e.encoding = static_cast<TextEncoding>(p[1]);
      uint16_t typeLen = GetU16(p + 2);
      if (typeLen > kMaxNameLength || !c.Take(typeLen, &p)) return fail("bad type name for '" + e.name + "'");
      e.typeName.assign(reinterpret_cast<const char*>(p), typeLen);
      if (!c.Take(24, &p)) return fail("truncated table of contents entry");
      e.offset = GetU64(p);
      e.size = GetU64(p + 8);
      e.checksum = GetU64(p + 16);
      // Entries are contiguous in table order, each starting on an 8-byte boundary.
      if (e.offset != expected || e.size > dataSize - e.offset) return fail("bad data range for '" + e.name + "'");
      expected = AlignUp(e.offset + e.size);
      if (!r->entries_.empty() && !(r->entries_.back().name < e.name)) return fail("entries out of order");
      r->entries_.push_back(std::move(e));
    }
    if (c.left != 0) return fail("trailing bytes in table of contents");
    if (expected != dataSize) return fail("data section size mismatch");
    for (const auto& e : r->entries_) r->lowerNames_.push_back(AsciiLower(e.name));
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

const Entry* BundleReader::Find(std::string_view name) const {
  std::string key = AsciiLower(name);
  auto it = std::lower_bound(byLower_.begin(), byLower_.end(), key,
                             [&](size_t i, const std::string& k) { return lowerNames_[i] < k; });
  if (it == byLower_.end() || lowerNames_[*it] != key) return nullptr;
  return &entries_[*it];
}

bool BundleReader::ReadEntry(const Entry& entry, std::vector<uint8_t>* out, std::string* error) {
  try {
    if (entry.size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      if (error) *error = "entry too large";
      return false;
    }
    out->resize(static_cast<size_t>(entry.size));
    stream_->Seek(static_cast<int64_t>(dataOffset_ + entry.offset), SeekOrigin::Begin);
    if (!stream_->ReadExactly(out->data(), out->size())) {
      if (error) *error = "truncated data of '" + entry.name + "'";
      return false;
    }
  } catch (const ScriptError& e) {
    if (error) *error = std::string("read error: ") + e.what();
    return false;
  }
  if (Checksum(out->data(), out->size()) != entry.checksum) {
    if (error) *error = "checksum mismatch in '" + entry.name + "'";
    out->clear();
    return false;
  }
  return true;
}

}  // namespace engine::bundle
