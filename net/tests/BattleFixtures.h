#pragma once
// Byte-fixture tables for the battle protocol's message classes: each case builds a message,
// and its bytes are written by hand from the message's field table. A case checks that the
// message writes exactly those bytes, and that a fresh instance reading them writes them again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/BattleProtocol.h"

namespace battletest {

using Bytes = std::vector<uint8_t>;
using google::protobuf::Message;

struct Fixture {
  const char* what;
  std::function<std::unique_ptr<Message>()> make;
  Bytes bytes;
};

template <class T>
std::function<std::unique_ptr<Message>()> Make(std::function<void(T&)> fill) {
  return [fill] {
    auto m = std::make_unique<T>();
    fill(*m);
    return m;
  };
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void CheckFixtures(const std::vector<Fixture>& table) {
  for (const auto& f : table) {
    SCOPED_TRACE(f.what);
    const auto built = f.make();
    EXPECT_EQ(ProtoConventions::Write(*built), f.bytes);
    std::unique_ptr<Message> read(built->New());
    ProtoConventions::Read(*read, f.bytes.data(), f.bytes.size());
    EXPECT_EQ(ProtoConventions::Write(*read), f.bytes);
  }
}

// Fixed32 values used by the fixtures (little-endian IEEE).
inline const Bytes kF0{0x00, 0x00, 0x00, 0x00};
inline const Bytes kF05{0x00, 0x00, 0x00, 0x3F};
inline const Bytes kF1{0x00, 0x00, 0x80, 0x3F};
inline const Bytes kF2{0x00, 0x00, 0x00, 0x40};
inline const Bytes kFMinus1{0x00, 0x00, 0x80, 0xBF};
// int32 -1 as a ten-byte varint.
inline const Bytes kMinus1{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};

}  // namespace battletest
