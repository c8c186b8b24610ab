/*
 * Gives raster tests a freshly reset engine with one camera, and two ways to judge a picture:
 * reading single pixels or comparing the whole with a stored PNG. A test builds objects through
 * the fixture's helpers, takes a shot, and hands it to the comparison. Render, widget, canvas and
 * glyph state is global, so the fixture resets it both before and after a test.
 */
#pragma once
// A 64 x 64 screen shown by an orthographic UI camera whose world units are screen pixels
// (origin at the centre), the frame drawers installed, and picture helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/canvas/CanvasTypes.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/raster/Frame.h"
#include "engine/raster/Glyphs.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"

namespace engine::raster {

class RasterTest : public EngineTest {
 public:
  std::shared_ptr<Camera> camera;
  static constexpr int kUI = 5;
  static constexpr int kSize = 64;
  // The resets run before the camera is created, so state left by an earlier test cannot mix with
  // it.
  void SetUp() override {
    EngineTest::SetUp();
    ResetRenderForTests();
    ResetWidgetsForTests();
    ResetCanvasForTests();
    CameraRender::ResetForTests();
    Glyphs::ResetForTests();
    Screen::SetResolution(kSize, kSize, true);
    Install();
    auto camGo = GameObject::Create("UICamera");
    camGo->setLayer(kUI);
    camGo->transform()->setLocalPosition({0, 0, -10});
    camera = camGo->AddComponent<Camera>();
    camera->setOrthographic(true);
    // The orthographic size is half the view height: 64 / 2 = 32 shows y from -32 to 32, so one
    // world unit is one pixel and x = -8 falls on column 24.
    camera->setOrthographicSize(kSize / 2.0f);
    camera->setNearClipPlane(0.1f);
    camera->setFarClipPlane(100);
    // Matches the layer that Node assigns; an object made without Node needs that layer set by
    // hand to be drawn.
    camera->setCullingMask(1 << kUI);
    camera->setClearFlags(CameraClearFlags::SolidColor);
    camera->setBackgroundColor({0.1f, 0.1f, 0.2f, 1});
  }
  void TearDown() override {
    EngineTest::TearDown();
    CameraRender::ResetForTests();
    Glyphs::ResetForTests();
    ResetCanvasForTests();
    ResetWidgetsForTests();
    ResetRenderForTests();
    Screen::ResetForTests();
    TypeRegistry::ResetForTests();
  }

  // The position is set after parenting, so pos is relative to the parent when there is one.
  std::shared_ptr<GameObject> Node(const std::string& name, const std::shared_ptr<GameObject>& parent = nullptr,
                                   Vector3 pos = {}) {
    auto go = GameObject::Create(name);
    go->setLayer(kUI);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    go->transform()->setLocalPosition(pos);
    return go;
  }
  std::shared_ptr<UIPanel> Panel(const std::string& name, int depth) {
    auto p = Node(name)->AddComponent<UIPanel>();
    p->setDepth(depth);
    return p;
  }
  // A texture of w x h whose pixels come from f(x, y) (y = 0 is the bottom row).
  template <class F>
  static std::shared_ptr<Texture2D> MakeTexture(int w, int h, F f) {
    // The size is widened before multiplying so large pictures do not overflow int. Rows are
    // stored from the bottom: in a 12-wide texture, (8, 1) is element 20.
    std::vector<Color32> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = f(x, y);
    auto t = std::make_shared<Texture2D>("tex", w, h, px);
    t->filterMode = FilterMode::Point;
    return t;
  }
  // The screen as drawn now.
  std::shared_ptr<Texture2D> Shot(int w = kSize, int h = kSize) {
    // Panels are updated by hand so that widgets set up just before the shot appear without a
    // frame having to run.
    UIPanel::UpdateAll();
    return std::make_shared<Texture2D>("shot", w, h, CameraRender::DrawScreen(w, h));
  }
  static Color32 At(const Texture2D& t, int x, int y) { return t.GetPixel32(x, y); }
};

// Compares a picture with the reference PNG `name` in the tests' data within `tolerance`
// per channel; the picture is also written to the build's output folder for review. With
// GAMECORE_RASTER_WRITE_REFERENCES=1 the reference is (re)written instead.
inline ::testing::AssertionResult MatchesReference(const Texture2D& pic, const std::string& name, int tolerance = 8) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> png = pic.EncodeToPNG();
  auto write = [&](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  };
  // Written before the checks below, so the picture is there to look at even when the reference is
  // missing or differs.
  write(fs::path(GAMECORE_RASTER_TEST_OUT) / name);
  const fs::path ref = fs::path(GAMECORE_RASTER_TEST_DATA) / name;
  // The value must be exactly "1"; with it the test passes without comparing anything.
  if (const char* w = std::getenv("GAMECORE_RASTER_WRITE_REFERENCES"); w && std::string(w) == "1") {
    write(ref);
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(ref, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no reference " << ref;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 1 x 1 size is a placeholder that loading replaces, which is why sizes are compared
  // afterwards.
  Texture2D expected(1, 1);
  if (!expected.LoadImage(bytes)) return ::testing::AssertionFailure() << ref << " is not a PNG";
  if (expected.width() != pic.width() || expected.height() != pic.height())
    return ::testing::AssertionFailure() << "size " << pic.width() << "x" << pic.height() << ", reference "
                                         << expected.width() << "x" << expected.height();
  int worst = 0, wx = 0, wy = 0;
  for (int y = 0; y < pic.height(); ++y) {
    for (int x = 0; x < pic.width(); ++x) {
      const Color32 a = pic.GetPixel32(x, y), b = expected.GetPixel32(x, y);
      // A pixel counts by its worst channel, not the sum: differences of 8, 5, 0 and 0 give 8,
      // which still passes at the default tolerance.
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      if (d > worst) {
        worst = d;
        wx = x;
        wy = y;
      }
    }
  }
  if (worst > tolerance)
    return ::testing::AssertionFailure() << name << ": pixel (" << wx << ", " << wy << ") differs by " << worst
                                         << " (tolerance " << tolerance << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace engine::raster
