#pragma once
// Inputs of the bounded random-input tests: the seeds themselves, then `count` inputs drawn
// from a fixed random sequence, half of them seeds with a few bytes changed, inserted, removed
// or cut off, half random bytes. The same rng seed gives the same inputs on every run.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace enginetest {

inline std::vector<std::string> RandomInputs(const std::vector<std::string>& seeds, int count, uint32_t rngSeed) {
  std::mt19937 rng(rngSeed);
  auto byte = [&] { return static_cast<char>(rng() & 0xFF); };
  std::vector<std::string> out = seeds;
  for (int i = 0; i < count; ++i) {
    std::string input;
    if (i % 2 == 0 && !seeds.empty()) {
      input = seeds[rng() % seeds.size()];
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < edits; ++k) {
        switch (rng() % 4) {
          case 0: if (!input.empty()) input[rng() % input.size()] = byte(); break;
          case 1: input.insert(input.begin() + static_cast<long>(rng() % (input.size() + 1)), byte()); break;
          case 2: if (!input.empty()) input.erase(rng() % input.size(), 1); break;
          default: input.resize(rng() % (input.size() + 1)); break;
        }
      }
    } else {
      input.resize(rng() % 96);
      for (auto& c : input) c = byte();
    }
    out.push_back(std::move(input));
  }
  return out;
}

}  // namespace enginetest
