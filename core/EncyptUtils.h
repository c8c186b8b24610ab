#pragma once
// One-byte XOR scrambling of a byte array, in place; applying it twice restores the data.
// This hides bytes from a casual look, it protects nothing. The byte is a setting.
#include <cstdint>
#include <vector>

class EncyptUtils {
 public:
  static constexpr uint8_t kDefaultKey = 0x5A;

  static void Encypt(std::vector<uint8_t>& targetData);

  static uint8_t key();
  static void SetKey(uint8_t key);
  static void ResetForTests();  // back to kDefaultKey
};
