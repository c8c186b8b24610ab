#pragma once
// A 128-bit content hash (the MD5 of a bundle file as shipped), written as 32 lower-case
// hexadecimal digits, most significant byte first, the form the file lists carry.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Hash128 {
  std::array<uint8_t, 16> bytes{};
  bool isValid() const;  // false for the all-zero hash
  std::string ToString() const;
  static std::optional<Hash128> Parse(std::string_view hex);  // 32 hex digits, either case
  static Hash128 Md5(const uint8_t* data, size_t size);
  static Hash128 Md5(const std::vector<uint8_t>& data) { return Md5(data.data(), data.size()); }
  bool operator==(const Hash128&) const = default;
};

}  // namespace engine
