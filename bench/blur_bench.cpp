// The blurred background capture against its reference: one 1080 x 2340 blurred capture (the
// image step of the capture component: pass 0 into (w + 2) x (h + 2), two rounds of passes 1
// and 2, the RGB24 read-back and the frame passed through) against memcpy of the bytes its
// passes move (goal <= 2x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "fx/BlurBackground.h"
#include "fx/FxReset.h"
#include "resources/SystemMemory.h"

namespace {

constexpr int kW = 1080, kH = 2340;

struct Setup {
  Setup() {
    engine::Screen::SetResolution(kW, kH, true);
    SystemMemory::SetMBForTests(6000);
    auto go = engine::GameObject::Create("Camera");
    go->AddComponent<engine::Camera>();
    grab = go->AddComponent<CreateBlurBackground>();
    source = std::make_shared<engine::RenderTexture>(kW, kH);
    source->Fill(engine::Color32{90, 120, 150, 255});
    destination = std::make_shared<engine::RenderTexture>(kW, kH);
  }
  std::shared_ptr<CreateBlurBackground> grab;
  std::shared_ptr<engine::RenderTexture> source, destination;
};

void BM_BlurCapture(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.grab->StartScreenshot(nullptr, true);
    s.grab->OnRenderImage(s.source, s.destination);
    benchmark::DoNotOptimize(s.grab->cacheTexture.get());
    engine::Graphics::ResetForTests();  // the blit records would otherwise grow
  }
  if (!s.grab->cacheTexture || s.grab->cacheTexture->width() != kW) state.SkipWithError("no capture");
}
BENCHMARK(BM_BlurCapture)->Unit(benchmark::kMillisecond);

// The same bytes through memcpy: pass 0 writes (w + 2) x (h + 2) pixels, the four passes of the
// two rounds, the read-back and the pass-through w x h each, 4 bytes a pixel.
void BM_MemcpyPassBytes(benchmark::State& state) {
  const size_t frame = static_cast<size_t>(kW) * kH * 4;
  const size_t padded = static_cast<size_t>(kW + 2) * (kH + 2) * 4;
  std::vector<uint8_t> a(padded, 1), b(padded, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), padded);
    for (int i = 0; i < 6; ++i) {
      std::memcpy(i % 2 ? a.data() : b.data(), i % 2 ? b.data() : a.data(), frame);
    }
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPassBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"a 1080x2340 blurred capture / memcpy of the bytes its passes move",
                                             "BM_BlurCapture", "BM_MemcpyPassBytes", 2.0, true}});
}
