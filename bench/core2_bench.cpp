// Core text readers, masked-word filter, random numbers and digests, each against its
// reference in the same run; the ratios (ours / reference) are printed at the end.
//   table parse        vs memchr line split of the same bytes (building rows, a light
//                      row, and the line and field split alone)
//   language parse     vs memchr line split of the same bytes
//   masked-word check  vs a naive find of every word
//   XRandom.nextInt    vs a raw 48-bit LCG step
//   MD5 of a file      vs OpenSSL's digest of the same bytes in memory
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/ConfigManager.h"
#include "core/ConfigRows.h"
#include "core/HashUtils.h"
#include "core/LanguageManager.h"
#include "core/WordFilterManager.h"
#include "core/XRandom.h"

namespace {
std::map<std::string, double> g_times;

const std::string& TableText() {
  static const std::string text = [] {
    std::string t = "id|type|city_zone|level|food|wood|benefit_id_1|benefit_value_1|loc_id\r\nstring|string\r\n";
    std::mt19937 rng(1);
    while (t.size() < 5u << 20) {
      t += "b" + std::to_string(rng() % 100000) + "|farm|rural|" + std::to_string(rng() % 30) + "|" +
           std::to_string(rng() % 100000) + "|" + std::to_string(rng() % 100000) + "|food_rate|" +
           std::to_string(rng() % 500) + "|building_name_" + std::to_string(rng() % 1000) + "\r\n";
    }
    return t;
  }();
  return text;
}

const std::string& LanguageText() {
  static const std::string text = [] {
    std::string t;
    std::mt19937 rng(2);
    int i = 0;
    while (t.size() < 5u << 20) {
      t += "key_" + std::to_string(i++) + "\aSome localised text number " + std::to_string(rng()) +
           " with a</br>break and more words to read\r\n";
    }
    return t;
  }();
  return text;
}

size_t MemchrLines(const std::string& s) {
  size_t n = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const void* q = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!q) break;
    p = static_cast<const char*>(q) + 1;
    ++n;
  }
  return n;
}

void BM_LineSplitReference(benchmark::State& state) {
  const std::string& t = TableText();
  for (auto _ : state) benchmark::DoNotOptimize(MemchrLines(t));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

// The provider hands over the table text the resource holds (shared, not copied); the parse
// splits it into lines and fields and builds every row.
std::shared_ptr<const std::string> SharedTableText() {
  static const auto text = std::make_shared<const std::string>(TableText());
  return text;
}

void BM_TableParse(benchmark::State& state) {
  RegisterConfigRowTypes();
  const auto t = SharedTableText();
  for (auto _ : state) {
    ConfigManager m([&t](const std::string&) { return std::optional(ConfigText::Split(t)); });
    auto rows = m.GetConfig<QVBuildingConfig>("b");
    benchmark::DoNotOptimize(rows->size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->size()));
}

// The same table read by a row with three columns: the parse itself, with little row work.
class BenchSmallRow : public ConfigBase {
 public:
  std::string id;
  int32_t level = 0;
  std::string nameKey;
  void ReadData() override {
    id = ReadString("id");
    level = ReadInt("level");
    nameKey = ReadString("loc_id");
  }
};

void BM_TableParseSmallRow(benchmark::State& state) {
  auto& reg = engine::TypeRegistry::Instance();
  if (!reg.Find<BenchSmallRow>()) reg.Register<BenchSmallRow, ConfigBase>("BenchSmallRow", "ConfigBase");
  const auto t = SharedTableText();
  for (auto _ : state) {
    ConfigManager m([&t](const std::string&) { return std::optional(ConfigText::Split(t)); });
    auto rows = m.GetConfig<BenchSmallRow>("b");
    benchmark::DoNotOptimize(rows->size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->size()));
}

// Only the single scan that splits the text into lines and fields.
void BM_TableSplit(benchmark::State& state) {
  const auto t = SharedTableText();
  for (auto _ : state) benchmark::DoNotOptimize(ConfigText::Split(t).size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->size()));
}

void BM_LanguageLineSplitReference(benchmark::State& state) {
  const std::string& t = LanguageText();
  for (auto _ : state) benchmark::DoNotOptimize(MemchrLines(t));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

void BM_LanguageParse(benchmark::State& state) {
  const std::string& t = LanguageText();
  RegisterConfigRowTypes();
  for (auto _ : state) {
    LanguageManager m;
    m.LoadLanguageText(t);
    benchmark::DoNotOptimize(m.languageDic.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

struct MaskData {
  std::vector<std::string> words;
  std::string list = "word\r\ntype\r\n";
  std::vector<std::string> texts;
  MaskData() {
    std::mt19937 rng(3);
    auto word = [&] {
      std::string w;
      size_t len = 3 + rng() % 6;
      for (size_t i = 0; i < len; ++i) w += static_cast<char>('a' + rng() % 26);
      return w;
    };
    for (int i = 0; i < 10000; ++i) {
      words.push_back(word());
      list += words.back() + "\r\n";
    }
    for (int i = 0; i < 100; ++i) {
      std::string t;
      while (t.size() < 200) t += static_cast<char>('a' + rng() % 26);
      texts.push_back(t);
    }
  }
};
const MaskData& Mask() {
  static const MaskData d;
  return d;
}

void BM_MaskNaive(benchmark::State& state) {
  const MaskData& d = Mask();
  for (auto _ : state) {
    int illegal = 0;
    for (const auto& t : d.texts) {
      for (const auto& w : d.words) {
        if (t.find(w) != std::string::npos) {
          ++illegal;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(illegal);
  }
}

void BM_MaskFilter(benchmark::State& state) {
  const MaskData& d = Mask();
  WordFilterManager f(d.list);
  for (auto _ : state) {
    int illegal = 0;
    for (const auto& t : d.texts) illegal += f.IsLegal(t) ? 0 : 1;
    benchmark::DoNotOptimize(illegal);
  }
}

void BM_RawLcgStep(benchmark::State& state) {
  uint64_t s = 12345;
  for (auto _ : state) {
    s = (s * 0x5DEECE66DULL + 0xBULL) & ((1ULL << 48) - 1);
    benchmark::DoNotOptimize(static_cast<int32_t>(s >> 17) % 1000);
  }
}

void BM_XRandomNextInt(benchmark::State& state) {
  XRandom r(12345);
  for (auto _ : state) benchmark::DoNotOptimize(r.nextInt(1000));
}

bool g_bigFileMade = false;

const std::string& BigFile() {
  static const std::string path = [] {
    g_bigFileMade = true;
    std::string p = (std::filesystem::temp_directory_path() / "core2_bench_md5.bin").string();
    std::ofstream out(p, std::ios::binary);
    std::mt19937 rng(4);
    std::vector<char> block(1 << 20);
    for (int i = 0; i < 64; ++i) {
      for (char& c : block) c = static_cast<char>(rng());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return p;
  }();
  return path;
}

void BM_OpenSslDigestReference(benchmark::State& state) {
  std::ifstream in(BigFile(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_HashUtilsMD5File(benchmark::State& state) {
  const auto size = static_cast<int64_t>(std::filesystem::file_size(BigFile()));
  for (auto _ : state) benchmark::DoNotOptimize(HashUtils::MD5(BigFile()));
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_LineSplitReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParseSmallRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageLineSplitReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskNaive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLcgStep);
BENCHMARK(BM_XRandomNextInt);
BENCHMARK(BM_OpenSslDigestReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashUtilsMD5File)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void Ratio(const char* label, const char* ours, const char* ref) {
  auto a = g_times.find(ours), b = g_times.find(ref);
  if (a != g_times.end() && b != g_times.end() && b->second > 0)
    std::printf("%-44s %.2fx the reference's time\n", label, a->second / b->second);
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Ratio("table parse / memchr line split:", "BM_TableParse", "BM_LineSplitReference");
  Ratio("table parse, 3-column row / memchr split:", "BM_TableParseSmallRow", "BM_LineSplitReference");
  Ratio("table line+field split / memchr split:", "BM_TableSplit", "BM_LineSplitReference");
  Ratio("language parse / memchr line split:", "BM_LanguageParse", "BM_LanguageLineSplitReference");
  Ratio("masked-word filter / naive search:", "BM_MaskFilter", "BM_MaskNaive");
  Ratio("XRandom.nextInt(bound) / raw LCG step:", "BM_XRandomNextInt", "BM_RawLcgStep");
  Ratio("HashUtils.MD5(file) / OpenSSL digest:", "BM_HashUtilsMD5File", "BM_OpenSslDigestReference");
  if (g_bigFileMade) std::filesystem::remove(BigFile());
  benchmark::Shutdown();
  return 0;
}
