// Reading a large bundle (open, table of contents, every entry read and checked) against
// the raw read of the same cached file; prints the bundle's read speed relative to the raw
// read with its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench/BenchRatio.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"

namespace {

// Writes one bundle file to the temp directory on first use and times two ways of reading it:
// plain fread, and BundleReader decoding entry after entry. Both benchmarks reopen the file in
// each iteration and report bytes from the same file size, so their speeds compare directly. main
// removes the file once the runs are over.
const std::string& BigBundle() {
  static std::string path = [] {
    std::vector<engine::bundle::EntryInput> entries;
    std::vector<uint8_t> blob(64 * 1024);
    // The multiplier is odd, so every run of 256 bytes holds each byte value once: 7, 138, 13 and
    // so on.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 131 + 7);
    for (int i = 0; i < 512; ++i)  // 32 MiB
      entries.push_back({"assets/blob/" + std::to_string(i) + ".bytes", engine::bundle::AssetKind::Bytes,
                         engine::bundle::TextEncoding::None, "", blob});
    auto bytes = engine::bundle::WriteBundle(std::move(entries));
    auto p = (std::filesystem::temp_directory_path() / "gc_assets_bench.ab").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it or asks its size.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }();
  return path;
}

void BM_RawFileRead(benchmark::State& state) {
  const auto& path = BigBundle();
  std::vector<uint8_t> buf(64 * 1024);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_BundleReadAll(benchmark::State& state) {
  const auto& path = BigBundle();
  for (auto _ : state) {
    std::string error;
    auto reader = engine::bundle::BundleReader::Open(std::make_shared<engine::FileStream>(path), &error);
    if (!reader) {
      state.SkipWithError(error.c_str());
      break;
    }
    // One buffer serves all entries of a pass.
    std::vector<uint8_t> data;
    size_t total = 0;
    for (const auto& e : reader->entries()) {
      if (!reader->ReadEntry(e, &data, &error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      total += data.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleReadAll)->Unit(benchmark::kMillisecond);

}  // namespace

// A ratio of 0.8 means the bundle took 1.25 times as long, for example 10 ms raw against 12.5 ms.
int main(int argc, char** argv) {
  // Speed relative to the raw read: raw time / bundle time.
  int rc = benchratio::Main(argc, argv,
                            {{"bundle read speed / raw read speed of the same cached file", "BM_RawFileRead",
                              "BM_BundleReadAll", 0.8, false}});
  // Must come after Main, because the benchmarks open the file by path again and again.
  std::filesystem::remove(BigBundle());
  return rc;
}
