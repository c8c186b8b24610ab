// Story timelines: the pause clip's two engine-log lines per frame against writing the same
// bytes to the same sink with fwrite, without a flush: standard error as the engine leaves it
// (unbuffered), its descriptor pointed at /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/BenchRatio.h"
#include "engine/runtime/Log.h"
#include "fx/TimelineClips.h"

namespace {

void BM_PauseBehaviourFrame(benchmark::State& state) {
  PauseBehaviour b;
  engine::FrameData fd;
  fd.deltaTime = 0.016f;
  for (auto _ : state) b.ProcessFrame(engine::Playable(), fd, nullptr);
}
BENCHMARK(BM_PauseBehaviourFrame);

void BM_FwriteTwoLines(benchmark::State& state) {
  const std::string a = engine::Debug::FormatLine(engine::LogType::Log, "PauseBehaviour ProcessFrame") + "\n";
  const std::string b = engine::Debug::FormatLine(engine::LogType::Log, "deltaTime: 0.016") + "\n";
  for (auto _ : state) {
    std::fwrite(a.data(), 1, a.size(), stderr);
    std::fwrite(b.data(), 1, b.size(), stderr);
  }
}
BENCHMARK(BM_FwriteTwoLines);

}  // namespace

int main(int argc, char** argv) {
  // The sink both sides write to; the report goes to standard output.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) return 1;
  ::close(null);
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"PauseBehaviour's two log lines per frame / fwrite of the same bytes",
                                             "BM_PauseBehaviourFrame", "BM_FwriteTwoLines", 2.0, true}});
}
