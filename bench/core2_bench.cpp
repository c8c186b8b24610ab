// Core text readers, masked-word filter, random numbers and digests, each against its
// reference in the same run; the ratios (ours / reference) are printed at the end with their
// goals.
//   table parse        vs its object-free floor: the same line and field split with the
//                      number conversions the row type needs, into no objects (building
//                      rows and a light row); also vs a memchr line split
//   language parse     vs its object-free floor: the same scan for keys, values and line
//                      ends with the escapes written out, into no table; also vs memchr
//   masked-word check  vs a naive find of every word
//   XRandom.nextInt    vs a raw 48-bit LCG step
//   MD5 of a file      vs OpenSSL's digest of the same bytes in memory
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <bit>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/ConfigManager.h"
#include "core/ConfigRows.h"
#include "core/HashUtils.h"
#include "core/LanguageManager.h"
#include "core/WordFilterManager.h"
#include "core/XRandom.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

// Calls on(i, c) for every byte c of t at position i that is CR, LF or '|', sixteen bytes at
// a time.
template <class On>
void ScanTableDelimiters(const std::string& t, On&& on) {
  const char* p = t.data();
  const size_t n = t.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), bar = _mm_set1_epi8('|');
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto m = static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, bar))));
    while (m != 0) {
      const auto k = static_cast<size_t>(std::countr_zero(m));
      m &= m - 1;
      on(i + k, p[i + k]);
    }
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '|' || p[i] == '\r' || p[i] == '\n') on(i, p[i]);
}

// The object-free floor of a table parse: the same split into lines (at CR and LF, empty
// lines dropped) and '|'-fields in one scan, the header's columns matched once against
// `intColumns`, and those fields of every row converted as Int32 (from_chars). No rows, no
// field list, nothing kept.
int64_t TableFloor(const std::string& t, const std::vector<std::string_view>& intColumns) {
  const char* p = t.data();
  std::vector<std::string_view> header;
  std::vector<char> want;  // per column: converted
  int64_t sum = 0;
  size_t line = 0, field = 0, fieldStart = 0;
  auto endField = [&](size_t end) {
    const std::string_view f(p + fieldStart, end - fieldStart);
    if (line == 0) {
      header.push_back(f);
    } else if (line >= 2 && field < want.size() && want[field]) {
      int32_t v = 0;
      std::from_chars(f.data(), f.data() + f.size(), v);
      sum += v;
    }
    ++field;
    fieldStart = end + 1;
  };
  auto endLine = [&] {
    if (line == 0) {
      want.assign(header.size(), 0);
      for (size_t k = 0; k < header.size(); ++k)
        for (std::string_view c : intColumns) want[k] |= header[k] == c ? 1 : 0;
    }
    sum += static_cast<int64_t>(field);
    ++line;
    field = 0;
  };
  ScanTableDelimiters(t, [&](size_t i, char c) {
    if (c == '|') {
      endField(i);
    } else if (i == fieldStart && field == 0) {
      fieldStart = i + 1;  // empty line
    } else {
      endField(i);
      endLine();
    }
  });
  if (fieldStart < t.size() || field > 0) {
    endField(t.size());
    endLine();
  }
  return sum;
}

// The number columns QVBuildingConfig reads that the bench table has.
void BM_TableFloor(benchmark::State& state) {
  const std::string& t = TableText();
  const std::vector<std::string_view> cols{"level", "food", "wood", "benefit_value_1"};
  for (auto _ : state) benchmark::DoNotOptimize(TableFloor(t, cols));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

// The number column the three-column row reads.
void BM_TableFloorSmallRow(benchmark::State& state) {
  const std::string& t = TableText();
  const std::vector<std::string_view> cols{"level"};
  for (auto _ : state) benchmark::DoNotOptimize(TableFloor(t, cols));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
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

// The object-free floor of a language parse: the same scan for each entry's BEL and line end
// (CR, else LF), each value written with "</br>" and backslash-n turned into LF into one
// buffer; no keys hashed, no table built.
size_t LanguageFloor(const std::string& t, std::vector<char>& out) {
  const char* p = t.data();
  const char* end = p + t.size();
  char* o = out.data();
  size_t entries = 0;
  while (p < end) {
    const char* bel = static_cast<const char*>(std::memchr(p, '\a', static_cast<size_t>(end - p)));
    if (!bel) break;
    const char* v = bel + 1;
    const char* le = static_cast<const char*>(std::memchr(v, '\r', static_cast<size_t>(end - v)));
    if (!le) le = static_cast<const char*>(std::memchr(v, '\n', static_cast<size_t>(end - v)));
    if (!le) break;
    const char* s = v;
    const auto n = static_cast<size_t>(le - v);
    const char* lt = static_cast<const char*>(std::memchr(v, '<', n));
    const char* bs = static_cast<const char*>(std::memchr(v, '\\', n));
    while (lt || bs) {
      const char* c = !bs || (lt && lt < bs) ? lt : bs;
      size_t skip = 0;
      if (c == lt) {
        if (le - c >= 5 && std::memcmp(c, "</br>", 5) == 0) skip = 5;
        const char* from = c + (skip ? skip : 1);
        lt = static_cast<const char*>(std::memchr(from, '<', static_cast<size_t>(le - from)));
      } else {
        if (c + 1 < le && c[1] == 'n') skip = 2;
        const char* from = c + (skip ? skip : 1);
        bs = static_cast<const char*>(std::memchr(from, '\\', static_cast<size_t>(le - from)));
      }
      if (!skip) continue;
      std::memcpy(o, s, static_cast<size_t>(c - s));
      o += c - s;
      *o++ = '\n';
      s = c + skip;
    }
    std::memcpy(o, s, static_cast<size_t>(le - s));
    o += le - s;
    ++entries;
    p = le + 1;
    if (*le == '\r' && p < end && *p == '\n') ++p;
  }
  return entries + static_cast<size_t>(o - out.data());
}

void BM_LanguageFloor(benchmark::State& state) {
  const std::string& t = LanguageText();
  std::vector<char> out(t.size());
  for (auto _ : state) benchmark::DoNotOptimize(LanguageFloor(t, out));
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
BENCHMARK(BM_TableFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFloorSmallRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParseSmallRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageLineSplitReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskNaive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLcgStep);
BENCHMARK(BM_XRandomNextInt);
BENCHMARK(BM_OpenSslDigestReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashUtilsMD5File)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The parses allocate and free tens of MB of rows per iteration. glibc would hand that
  // memory back to the kernel after each iteration and fault it in again in the next, which
  // measures the allocator's trimming rather than the parse (and makes the result depend on
  // which benchmarks ran before). The heap is kept instead, as in a running client.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  using benchratio::Ratio;
  const int rc = benchratio::Main(
      argc, argv,
      {
          Ratio{"table parse / its object-free floor", "BM_TableParse", "BM_TableFloor", 3},
          Ratio{"table parse, 3-column row / its object-free floor", "BM_TableParseSmallRow", "BM_TableFloorSmallRow", 3},
          Ratio{"table parse / memchr line split", "BM_TableParse", "BM_LineSplitReference"},
          Ratio{"table parse, 3-column row / memchr line split", "BM_TableParseSmallRow", "BM_LineSplitReference"},
          Ratio{"table line+field split / memchr line split", "BM_TableSplit", "BM_LineSplitReference"},
          Ratio{"language parse / its object-free floor", "BM_LanguageParse", "BM_LanguageFloor", 3},
          Ratio{"language parse / memchr line split", "BM_LanguageParse", "BM_LanguageLineSplitReference"},
          Ratio{"naive search / masked-word filter (speed-up)", "BM_MaskNaive", "BM_MaskFilter"},
          Ratio{"XRandom.nextInt(bound) / raw LCG step", "BM_XRandomNextInt", "BM_RawLcgStep"},
          Ratio{"HashUtils.MD5(file) / OpenSSL digest", "BM_HashUtilsMD5File", "BM_OpenSslDigestReference"},
      });
  if (g_bigFileMade) std::filesystem::remove(BigFile());
  return rc;
}
