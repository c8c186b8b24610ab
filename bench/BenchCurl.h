#pragma once
// What the download benchmarks share: a loopback server with one large body, and the reference
// transfer, curl's command line fetching a URL into a file once per benchmark iteration
// (CURL_BIN is set by bench/CMakeLists.txt).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/web/testing/TestHttpServer.h"

namespace benchcurl {

// A loopback server (made once, never stopped) serving `size` patterned bytes at "/big.ab".
inline engine::testing::TestHttpServer& BigBodyServer(size_t size) {
  static engine::testing::TestHttpServer* s = [size] {
    auto* srv = new engine::testing::TestHttpServer();
    std::string body(size, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + (i >> 12));
    srv->ServeBody("/big.ab", std::move(body));
    return srv;
  }();
  return *s;
}

inline void RunCurlIterations(benchmark::State& state, const std::string& url, const std::string& outPath,
                              int64_t bytesPerIteration) {
  for (auto _ : state) {
    const char* argv[] = {CURL_BIN, "-s", "-f", "-o", outPath.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, CURL_BIN, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start curl");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerIteration);
}

}  // namespace benchcurl
