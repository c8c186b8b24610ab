// Bounded random-input runs of the fuzz entry points (the libFuzzer programs need clang).
#include <gtest/gtest.h>

#include <random>

#include "core/Services.h"
#include "core/fuzz/FuzzTargets.h"
#include "engine/runtime/Log.h"

namespace {
// Inputs: random bytes drawn from an alphabet rich in the readers' special characters, and
// random cuts and splices of well-formed seeds.
std::vector<std::string> Inputs(const std::vector<std::string>& seeds, const std::string& alphabet, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out = seeds;
  for (int i = 0; i < 600; ++i) {
    std::string s;
    size_t len = rng() % 64;
    for (size_t k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
    out.push_back(s);
    const std::string& base = seeds[rng() % seeds.size()];
    std::string cut = base.substr(0, rng() % (base.size() + 1));
    size_t at = rng() % (cut.size() + 1);
    cut.insert(at, 1, alphabet[rng() % alphabet.size()]);
    out.push_back(cut);
  }
  return out;
}

template <class F>
void RunAll(const std::vector<std::string>& inputs, F&& f) {
  for (const auto& in : inputs) {
    SCOPED_TRACE(in);
    EXPECT_NO_THROW(f(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
  }
}
}  // namespace

TEST(CoreFuzz, ReadersSurviveRandomInput) {
  engine::LogCapture quiet;  // format errors of random texts are logged; keep them off stderr
  engine::TypeRegistry::ResetForTests();
  RegisterConfigRowTypes();
  RunAll(Inputs({"a|b|c\r\nx\r\n1|2.5|t\r\n", "a\r\n\r\n|||\n"}, "ab|\r\n12.-e", 1), corefuzz::ConfigTable);
  RunAll(Inputs({"k\av</br>\\n{0}\r\nq\a{1,3:F2}\n", "\a\a\r\r\n"}, "k\a\r\n{}0:,\\</br>", 2), corefuzz::LanguageText);
  RunAll(Inputs({"{\"a\":'b',c:[1,{\"d\":\"e\"}],f:g}", "[[['x','y',null]],null,'en']"}, "{}[]\"':,\\ ab", 3),
      corefuzz::Json);
  RunAll(Inputs({"h\r\nh\r\nab\r\nabc\r\n"}, "abc\r\n", 4), corefuzz::WordFilter);
  engine::TypeRegistry::ResetForTests();
  Services::ResetForTests();
}
