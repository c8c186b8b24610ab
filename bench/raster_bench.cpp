// The software rasteriser against plain loops, with the ratios printed after the runs:
//  - a 1080 x 1920 frame of 1,000 sprites of 64 x 64 (UISprite widgets on a panel under an
//    orthographic UI camera, drawn by DrawScreen) against a loop blending the same number of
//    pixels from the same texture (goal <= 2x);
//  - 200 labels of 20 characters (UILabel widgets, the same frame) against blitting the
//    same glyph pictures at the same places (goal <= 2x).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/raster/Frame.h"
#include "engine/raster/Glyphs.h"
#include "engine/raster/Raster.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"

namespace {

// The scene, the camera, Spot and the reference loops share this size; frame buffers hold kW * kH
// pixels, with a row stride of kW.
constexpr int kW = 1080, kH = 1920;

// Fills the texture with gradients whose products stay within a byte (63 * 4 = 252). Alpha runs
// from 128 to 254 (x + y is at most 126), so no pixel is fully opaque or fully clear and neither
// side of the comparison can skip its blend on that ground.
std::shared_ptr<engine::Texture2D> SpriteTexture() {
  std::vector<engine::Color32> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      px[static_cast<size_t>(y) * 64 + x] = {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128,
                                             static_cast<uint8_t>(128 + (x + y) % 128)};
  auto t = std::make_shared<engine::Texture2D>("sprites", 64, 64, px);
  // The sprites are drawn at the texture's own size, so point sampling pairs one texel with one
  // pixel, as the plain loop does.
  t->filterMode = engine::FilterMode::Point;
  return t;
}

// Spot i of n in screen pixels (bottom-left corner of a 64 x 64 box inside the screen).
std::pair<int, int> Spot(int i) { return {(i * 97) % (kW - 64), (i * 131) % (kH - 64)}; }

// A 1080 x 1920 screen, an orthographic UI camera whose units are screen pixels, one panel.
std::shared_ptr<engine::UIPanel> Scene() {
  // The benchmarks share one process, so engine, render and widget state is reset before the new
  // scene is built; otherwise earlier widgets could be drawn too.
  engine::Engine::ResetForTests();
  engine::ResetRenderForTests();
  engine::ResetWidgetsForTests();
  engine::Screen::SetResolution(kW, kH, true);
  engine::raster::Install();
  auto camGo = engine::GameObject::Create("UICamera");
  // The camera sits at (540, 960) and the orthographic size is half the height, 960, so the view
  // spans y 0 to 1920 and, by the aspect ratio, x 0 to 1080. One unit is then one pixel, with the
  // origin at the bottom-left.
  camGo->transform()->setLocalPosition({kW / 2.0f, kH / 2.0f, -10});
  auto cam = camGo->AddComponent<engine::Camera>();
  cam->setOrthographic(true);
  cam->setOrthographicSize(kH / 2.0f);
  cam->setNearClipPlane(0.1f);
  cam->setClearFlags(engine::CameraClearFlags::SolidColor);
  return engine::GameObject::Create("Panel")->AddComponent<engine::UIPanel>();
}

// The position is set after parenting, so it is relative to the panel. The panel stays at the
// origin, which makes x and y screen pixels.
std::shared_ptr<engine::GameObject> Child(const std::shared_ptr<engine::UIPanel>& panel, float x, float y) {
  auto go = engine::GameObject::Create("w");
  go->transform()->SetParent(panel->transform(), false);
  go->transform()->setLocalPosition({x, y, 0});
  return go;
}

// Building the scene and the frame buffer stays outside the timed loop; one DrawScreen call is one
// iteration, camera clear included.
void BM_FrameOfSprites(benchmark::State& state) {
  auto panel = Scene();
  auto atlas = std::make_shared<engine::UIAtlas>("atlas");
  atlas->texture = SpriteTexture();
  atlas->AddSprite({"s", 0, 0, 64, 64});
  for (int i = 0; i < 1000; ++i) {
    auto [x, y] = Spot(i);
    // Spot gives the bottom-left corner while the widget is placed by its centre, hence half of 64
    // is added: spot 1 is (97, 131), so the centre is (129, 163).
    auto s = Child(panel, x + 32.0f, y + 32.0f)->AddComponent<engine::UISprite>();
    s->setAtlas(atlas);
    s->setSpriteName("s");
    s->SetDimensions(64, 64);
    // A depth of its own for each sprite fixes the order of overlapping ones to creation order,
    // the order of the plain loop.
    s->setDepth(i);
  }
  std::vector<engine::Color32> frame(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    engine::raster::DrawScreen(frame, kW, kH);
    benchmark::DoNotOptimize(frame.data());
  }
  engine::Engine::ResetForTests();
}

// The source pixels are held by reference, so tex must outlive the loop.
void BM_BlendLoopOfSprites(benchmark::State& state) {
  auto tex = SpriteTexture();
  const auto& src = tex->pixels32();
  std::vector<engine::Color32> frame(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // No bounds test is needed: x0 is at most 1015 and y0 at most 1855, so the last pixel
      // touched is (1078, 1918).
      auto [x0, y0] = Spot(i);
      for (int y = 0; y < 64; ++y) {
        engine::Color32* row = frame.data() + static_cast<size_t>(y0 + y) * kW + x0;
        const engine::Color32* s = src.data() + static_cast<size_t>(y) * 64;
        for (int x = 0; x < 64; ++x) engine::raster::Blend(row[x], s[x].r, s[x].g, s[x].b, s[x].a);
      }
    }
    benchmark::DoNotOptimize(frame.data());
  }
}

// Three of the characters are spaces, which leaves 17 glyphs to blit per label, or 3,400 for 200
// labels.
const char* kLabelText = "Gold 12345 Home view";  // 20 characters

void BM_FrameOfLabels(benchmark::State& state) {
  auto panel = Scene();
  for (int i = 0; i < 200; ++i) {
    auto [x, y] = Spot(i);
    auto l = Child(panel, static_cast<float>(x), static_cast<float>(y))->AddComponent<engine::UILabel>();
    // With this pivot the label's corner lies on the spot itself, so no half-size offset is added
    // as for the sprites.
    l->setPivot(engine::UIWidget::Pivot::BottomLeft);
    l->setOverflowMethod(engine::UILabel::Overflow::ResizeFreely);
    l->setFontSize(24);
    l->setText(kLabelText);
  }
  // The panel camera clears nothing, so that only the labels are measured.
  engine::Camera::allCameras()[0]->setClearFlags(engine::CameraClearFlags::Nothing);
  std::vector<engine::Color32> frame(static_cast<size_t>(kW) * kH);
  engine::raster::DrawScreen(frame, kW, kH);  // fills the glyph cache
  for (auto _ : state) {
    engine::raster::DrawScreen(frame, kW, kH);
    benchmark::DoNotOptimize(frame.data());
  }
  engine::Engine::ResetForTests();
}

// Glyphs are looked up and placed before timing starts, so the loop measures only DrawMask calls.
void BM_GlyphBlitsOfLabels(benchmark::State& state) {
  struct Blit {
    // Borrowed from Glyphs, not owned: the glyph must stay valid until the timed loop ends.
    const engine::raster::Glyph* g;
    int x, top;
  };
  std::vector<Blit> blits;
  const std::u32string text = engine::DecodeUtf8(kLabelText);
  for (int i = 0; i < 200; ++i) {
    auto [x, y] = Spot(i);
    for (size_t c = 0; c < text.size(); ++c) {
      // A space draws nothing, but c still counts it, so the next character keeps its place: the
      // '1' at index 5 starts 60 pixels to the right of the spot.
      if (text[c] == U' ') continue;
      const auto* g = engine::raster::Glyphs::Get(text[c], 24, false, 12);
      if (g && !g->alpha.empty()) blits.push_back({g, x + static_cast<int>(c) * 12 + g->left, y + 24 - g->top});
    }
  }
  std::vector<engine::Color32> frame(static_cast<size_t>(kW) * kH);
  engine::raster::Surface s{frame.data(), kW, kH};
  const engine::raster::Clip none;
  for (auto _ : state) {
    for (const auto& b : blits) {
      const engine::raster::Mask m{b.g->alpha.data(), b.g->width, b.g->height, b.g->width};
      engine::raster::DrawMask(s, m, b.x, b.top, engine::Color::white(), engine::Color::white(), 0, 0, none);
    }
    benchmark::DoNotOptimize(frame.data());
  }
}

// The names registered here are the strings main pairs into ratios, so a renamed function needs
// the same change there.
BENCHMARK(BM_FrameOfSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendLoopOfSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOfLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphBlitsOfLabels)->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair divides the first benchmark's time by the second's; at 4 ms for the blend loop, a goal
// of 2.0 allows 8 ms for the sprite frame.
int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {{"1,000 sprites of 64x64 in a 1080x1920 frame / plain blend loop", "BM_FrameOfSprites", "BM_BlendLoopOfSprites", 2.0},
       {"200 labels of 20 characters / glyph blits", "BM_FrameOfLabels", "BM_GlyphBlitsOfLabels", 2.0}});
}
