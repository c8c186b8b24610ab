#pragma once
// Fuzz entry point of the login reply reader: the bytes as the login service's answer to the
// first request, handed to a login road set up as its tests set it up (recording root object,
// views and login host, a selected server entry). Every reply is taken over, refused with the
// failure dialog, or answered with a notice view; nothing may escape the reader.
// Used by the libFuzzer program beside this file and by the bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/tests/GameLoginFixture.h"

namespace shellfuzz {

// One login road per input, set up and torn down like a test case.
class LoginRoad : public logintest::GameLoginTest {
 public:
  void TestBody() override {}
  void Start() {
    SetUp();
    SelectServer("http://127.0.0.1:1/login/auth", "http://127.0.0.1:1/login/renew");
  }
  void Stop() { TearDown(); }
  GameLogin& road() { return *login; }
};

inline int LoginReply(const uint8_t* data, size_t size) {
  engine::LogCapture quiet;
  LoginRoad road;
  road.Start();
  road.road().LoginServerListServerBack(std::string(reinterpret_cast<const char*>(data), size));
  road.Stop();
  return 0;
}

}  // namespace shellfuzz
