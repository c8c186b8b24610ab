// The exception log's hook on the engine log: 100,000 ordinary (non-exception) log lines with
// LogReportManager listening, against the same lines with no listener. The goal is for lines
// that reach a sink (a capture stands in for the client's output); with a quiet sink (level
// none) the pair shows the bare cost of having any log listener, with no goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "platform/LogReportManager.h"

namespace {

constexpr int kLines = 100000;

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  lines.reserve(kLines);
  for (int i = 0; i < kLines; ++i) lines.push_back("frame " + std::to_string(i) + ": a plain log line of the game");
  return lines;
}

// state.range(0): 1 lines reach the sink (captured), 0 the sink is quiet.
void Emit(benchmark::State& state, const std::vector<std::string>& lines) {
  const bool written = state.range(0) != 0;
  engine::Debug::SetLogLevel(written ? engine::LogLevel::Info : engine::LogLevel::None);
  engine::LogCapture sink;
  for (auto _ : state) {
    for (const auto& l : lines) engine::Debug::Log(l);
    state.PauseTiming();
    sink.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_LogLinesWithoutHook(benchmark::State& state) {
  engine::Engine::ResetForTests();
  engine::Debug::ResetForTests();
  const auto lines = Lines();
  Emit(state, lines);
  engine::Debug::ResetForTests();
}

void BM_LogLinesWithExceptionLogHook(benchmark::State& state) {
  engine::Engine::ResetForTests();
  engine::Debug::ResetForTests();
  auto go = engine::GameObject::Create("LogReport");
  go->AddComponent<LogReportManager>();
  const auto lines = Lines();
  Emit(state, lines);
  engine::Object::DestroyImmediate(go);
  engine::Debug::ResetForTests();
  engine::Engine::ResetForTests();
}

BENCHMARK(BM_LogLinesWithoutHook)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLinesWithExceptionLogHook)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {{"100000 written log lines with the exception log's hook / without", "BM_LogLinesWithExceptionLogHook/1",
        "BM_LogLinesWithoutHook/1", 1.05},
       {"100000 log lines to a quiet sink with the hook / without (any listener's cost)",
        "BM_LogLinesWithExceptionLogHook/0", "BM_LogLinesWithoutHook/0", 0}});
}
