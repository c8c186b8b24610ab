// A bound static call through the IL layer (Value arguments checked against the signature,
// boxed, result converted back) against a raw runtime invoke of the same managed method.
#include <benchmark/benchmark.h>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/il/IlRuntime.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Fixture {
  std::unique_ptr<engine::il::Domain> domain;
  std::optional<engine::il::Method> method;
  Fixture() {
    domain = std::make_unique<engine::il::Domain>("bench");
    domain->Load(ReadFile(std::string(IL_TEST_ASSEMBLY_DIR) + "/v1/Battle_Project.dll"), nullptr, "Battle_Project");
    method = domain->FindType("Battle_Project.Kinds")->GetStaticMethod("Int", 1);
  }
};
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_BoundStaticCall(benchmark::State& state) {
  auto& m = *F().method;
  int32_t i = 0;
  for (auto _ : state) {
    Value r = m.Invoke(Args{Value(i)});
    i = r.asInt32() & 0xffff;
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(BM_BoundStaticCall);

void BM_RawInvoke(benchmark::State& state) {
  MonoMethod* raw = F().method->raw();
  MonoDomain* previous = mono_domain_get();
  mono_domain_set(F().domain->raw(), false);
  int32_t i = 0;
  for (auto _ : state) {
    void* args[1] = {&i};
    MonoObject* exc = nullptr;
    MonoObject* r = mono_runtime_invoke(raw, nullptr, args, &exc);
    i = *static_cast<int32_t*>(mono_object_unbox(r)) & 0xffff;
    benchmark::DoNotOptimize(i);
  }
  mono_domain_set(previous, false);
}
BENCHMARK(BM_RawInvoke);

}  // namespace

int main(int argc, char** argv) {
  // No goal is set for this pair yet: the ratio is printed for information.
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"bound static call / raw runtime invoke", "BM_BoundStaticCall", "BM_RawInvoke", 0}});
}
