// The hot paths of the bundle hot update, each beside its reference in the same run:
//   reading a scrambled bundle through the unscrambling stream  vs a plain read of the same file
//                                                               (the kernel's copy) and a memcpy
//   CFileSytem.DecompressBytes (raw inflate)                    vs zlib inflating into a pre-sized buffer
//   the MD5 of a saved bundle (HashUtils.MD5, as the hot update checks it)
//                                                              vs OpenSSL's digest loop over the file
//   rewriting a 5,000-entry local update list                   vs pugixml's raw load and save of it
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/BenchRatio.h"
#include "core/HashUtils.h"
#include "core/Inflate.h"
#include "resources/update/BundleFileList.h"
#include "resources/CFileSytem.h"
#include "resources/EncryptionStream.h"

namespace {

namespace fs = std::filesystem;

// Times the steps of a bundle update against a library or kernel equivalent on the same input. The
// bundle file, the text table and the file list are each built once, on first use, from fixed
// seeds, so both sides of a pair work on identical data and runs can be compared. Files live in
// one temporary directory, which the main function deletes after the ratios are computed.
constexpr size_t kBundleBytes = 32u << 20;  // a large scrambled code bundle / tens of MB to hash
// The bundle reader reads an entry in chunks of up to 8 blocks of 32 KiB.
constexpr int32_t kChunk = 256 << 10;
constexpr int kEntries = 5000;

// The process id in the name keeps two runs at the same time out of each other's files. The static
// local creates the directory on the first call only.
fs::path Dir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("hotupdate_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// The same seed gives the same bytes, which lets the memcpy benchmark rebuild the bundle file's
// content in memory. Each byte is the low 8 bits of one generator value.
std::vector<uint8_t> Pseudo(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

const std::string& BigFile() {
  static const std::string path = [] {
    std::string p = (Dir() / "bundle.ab").string();
    auto bytes = Pseudo(kBundleBytes, 7);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is handed out.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }();
  return path;
}

void BM_UnscrambleRead(benchmark::State& state) {
  std::vector<uint8_t> buf(kChunk);
  for (auto _ : state) {
    // A new stream per pass starts again at the beginning of the file. One pass is 32 MiB in
    // pieces of 256 KiB, 128 full chunks, and ends when Read returns 0.
    EncryptionStream s(BigFile(), 0x6A3C95E1u);
    while (s.Read(buf.data(), buf.size(), 0, kChunk) > 0) benchmark::DoNotOptimize(buf[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBundleBytes));
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<uint8_t> buf(kChunk);
  for (auto _ : state) {
    engine::FileStream s(BigFile());
    while (s.Read(buf.data(), buf.size(), 0, kChunk) > 0) benchmark::DoNotOptimize(buf[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBundleBytes));
}

void BM_MemcpySameBytes(benchmark::State& state) {
  // Same size and seed as the bundle file, so these are the same bytes without the file access.
  static const std::vector<uint8_t> src = Pseudo(kBundleBytes, 7);
  std::vector<uint8_t> buf(kChunk);
  for (auto _ : state) {
    for (size_t off = 0; off < src.size(); off += kChunk) {
      // Copies a whole chunk without checking what is left, so the bundle size must stay a
      // multiple of the chunk size; now it is exactly 128 chunks.
      std::memcpy(buf.data(), src.data() + off, kChunk);
      benchmark::DoNotOptimize(buf[0]);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBundleBytes));
}

// A configuration table as the hot update and the config loader read it: compressible text.
const std::vector<uint8_t>& PlainTable() {
  static const std::vector<uint8_t> plain = [] {
    std::string t;
    std::mt19937 rng(3);
    // Stops after the first row that reaches 8 MiB, so the table can be slightly larger. Users
    // must take its real size, not 8 MiB.
    while (t.size() < (8u << 20)) {
      t += std::to_string(rng() % 100000) + "\tname_" + std::to_string(rng() % 977) + "\t" +
           std::to_string(rng() % 50) + "\tdescription of the row " + std::to_string(rng() % 31) + "\n";
    }
    return std::vector<uint8_t>(t.begin(), t.end());
  }();
  return plain;
}
const std::vector<uint8_t>& DeflatedTable() {
  static const std::vector<uint8_t> d = Inflate::DeflateRaw(PlainTable());
  return d;
}

void BM_DecompressBytes(benchmark::State& state) {
  const auto& in = DeflatedTable();
  for (auto _ : state) benchmark::DoNotOptimize(CFileSytem::DecompressBytes(in).size());
  // Counts the bytes that come out, not the compressed input, so the throughput is comparable with
  // the zlib benchmark's.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PlainTable().size()));
}

void BM_ZlibInflatePresized(benchmark::State& state) {
  const auto& in = DeflatedTable();
  // Sized for the whole result, which lets a single inflate call finish. With less room it could
  // not return Z_STREAM_END.
  std::vector<uint8_t> out(PlainTable().size());
  for (auto _ : state) {
    z_stream zs{};
    // Negative window bits select raw deflate data without a zlib header or checksum, with a 32
    // KiB window, to match the output of DeflateRaw.
    inflateInit2(&zs, -15);
    // The field is not const by default in zlib, but inflate only reads its input.
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    // Frees the state allocated by inflateInit2; without it each pass would leak.
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PlainTable().size()));
}

void BM_BundleMd5(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HashUtils::MD5(BigFile()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBundleBytes));
}

void BM_OpenSslDigestLoop(benchmark::State& state) {
  std::vector<unsigned char> buf(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(BigFile().c_str(), O_RDONLY);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    ::close(fd);
    benchmark::DoNotOptimize(md[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBundleBytes));
}

// Both maps use the same file names as keys: one gives the hash, the other the size.
struct ListFixture {
  OrderedNameMap<std::string> md5s;
  std::unordered_map<std::string, int64_t> sizes;
  std::string path;
};
const ListFixture& List() {
  static const ListFixture f = [] {
    ListFixture l;
    std::mt19937 rng(11);
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < kEntries; ++i) {
      // The index makes each name unique, so no entry replaces another and the list really has
      // 5,000.
      std::string name = "assets/resource/ui/prefabs/view_" + std::to_string(i) + "_" + std::to_string(rng() % 1000) + ".ab";
      std::string md5;
      for (int k = 0; k < 32; ++k) md5 += hex[rng() % 16];
      l.md5s.Set(name, md5);
      // Sizes run from 1,000 to 5,000,999.
      l.sizes[name] = 1000 + static_cast<int64_t>(rng() % 5000000);
    }
    l.path = (Dir() / "android/filelist_update_inner.xml").string();
    // Written here already, so the pugixml benchmark finds a file to load even when it runs alone
    // or first.
    BundleFileList::WriteFileReplacing(l.path, BundleFileList::WriteUpdateInnerFileList(l.md5s, l.sizes));
    return l;
  }();
  return f;
}

void BM_RewriteLocalList5000(benchmark::State& state) {
  const auto& l = List();
  for (auto _ : state) {
    // Producing the XML text from the two maps is timed together with the write.
    if (!BundleFileList::WriteFileReplacing(l.path, BundleFileList::WriteUpdateInnerFileList(l.md5s, l.sizes)))
      state.SkipWithError("write failed");
  }
}

void BM_PugixmlLoadSave5000(benchmark::State& state) {
  const auto& l = List();
  // Saving to a second file leaves the list untouched, so each pass loads what our own writer
  // produced and not pugixml's output.
  const std::string copy = l.path + ".pugi.xml";
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(l.path.c_str())) state.SkipWithError("load failed");
    if (!doc.save_file(copy.c_str(), "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8))
      state.SkipWithError("save failed");
  }
}

BENCHMARK(BM_UnscrambleRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflatePresized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDigestLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteLocalList5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlLoadSave5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  // A goal of 0 sets no limit: the memcpy ratio is there for information. The result is kept so
  // that the cleanup can run before the return.
  int rc = benchratio::Main(
      argc, argv,
      {Ratio{"unscrambling read / plain read of the same file (the kernel's copy)", "BM_UnscrambleRead", "BM_PlainRead", 1.5, true},
       Ratio{"unscrambling read / memcpy of the same bytes in memory", "BM_UnscrambleRead", "BM_MemcpySameBytes", 0, true},
       Ratio{"raw inflate (DecompressBytes) / zlib into a pre-sized buffer", "BM_DecompressBytes", "BM_ZlibInflatePresized", 1.3, true},
       Ratio{"bundle MD5 / OpenSSL digest loop over the file", "BM_BundleMd5", "BM_OpenSslDigestLoop", 1.1, true},
       Ratio{"5,000-entry local list rewrite / pugixml raw load+save", "BM_RewriteLocalList5000", "BM_PugixmlLoadSave5000", 2.0, true}});
  std::error_code ec;
  // The overload with an error code does not throw, so a failed cleanup cannot change the exit
  // code.
  fs::remove_all(Dir(), ec);
  return rc;
}
