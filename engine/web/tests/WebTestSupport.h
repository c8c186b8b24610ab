#pragma once
// Fixture of the web tests: a reset driver on a manual clock, a plain loopback server, a
// temporary folder, and pumping helpers that wait for I/O (never for time).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/Clock.h"
#include "engine/web/WebConfig.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"

namespace engine::webtest {

inline std::string Pattern(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WebFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WebDriver::ResetForTests();
    WebConfig::ResetForTests();
    clock = std::make_shared<ManualClock>();
    WebDriver::Instance().SetClock(clock);
    WebConfig::SetLogSink([this](WebLogLevel, const std::string& m) { logs.push_back(m); });
    dir = std::filesystem::temp_directory_path() /
          ("webtest_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Close client connections before the servers go, so that they stop at once.
    WebDriver::ResetForTests();
    WebConfig::ResetForTests();
    std::filesystem::remove_all(dir);
  }

  WebDriver& driver() { return WebDriver::Instance(); }

  // Ticks until pred holds. Each round waits for socket activity (at most 20 ms); the round
  // limit only guards against a hang.
  template <class Pred>
  bool PumpUntil(Pred pred, int rounds = 1500) {
    for (int i = 0; i < rounds && !pred(); ++i) {
      driver().Wait(20);
      driver().Tick();
    }
    return pred();
  }

  HttpResponse Run(HttpRequest rq, HttpCallbacks cb = {}) {
    HttpResponse got;
    bool done = false;
    auto user = cb.onDone;
    cb.onDone = [&](HttpResponse& r) {
      got = r;
      done = true;
      if (user) user(r);
    };
    driver().Start(std::move(rq), std::move(cb));
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    return got;
  }

  static HttpRequest Req(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
  }

  std::shared_ptr<ManualClock> clock;
  std::vector<std::string> logs;
  std::filesystem::path dir;
  testing::TestHttpServer http;
};

}  // namespace engine::webtest
