// The rasteriser's primitives, where the drawn frame is used (camera images, render texture
// targets, screen reads, screenshots), and bad input.
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/raster/Raster.h"
#include "engine/raster/tests/RasterTestSupport.h"
#include "engine/render/ScreenCapture.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"

namespace engine::raster {
namespace {

std::vector<Color32> Pixels(int w, int h, Color32 c = {0, 0, 0, 255}) {
  return std::vector<Color32>(static_cast<size_t>(w) * h, c);
}

TEST(RasterPrimitives, QuadsBlendSampleAndClip) {
  auto px = Pixels(8, 8);
  Surface s{px.data(), 8, 8};
  // A half-transparent white quad over black gives mid grey, only where centres are covered.
  Quad q;
  q.x0 = 1.6f;
  q.y0 = 1;
  q.x1 = 4.6f;
  q.y1 = 3;
  q.top = q.bottom = {1, 1, 1, 0.5f};
  DrawQuad(s, q, Clip{});
  EXPECT_EQ(px[1 * 8 + 1].r, 0);  // its centre 1.5 lies left of 1.6
  EXPECT_NEAR(px[1 * 8 + 2].r, 128, 1);
  EXPECT_NEAR(px[2 * 8 + 4].r, 128, 1);
  EXPECT_EQ(px[2 * 8 + 5].r, 0);
  EXPECT_EQ(px[3 * 8 + 2].r, 0);
  // A hard clip cuts it.
  Clip c;
  c.x0 = 0;
  c.x1 = 8;
  c.y0 = 5;
  c.y1 = 8;
  q.y0 = 4;
  q.y1 = 8;
  q.top = q.bottom = Color::white();
  DrawQuad(s, q, c);
  EXPECT_EQ(px[4 * 8 + 2].r, 0);
  EXPECT_EQ(px[5 * 8 + 2].r, 255);
}

TEST(RasterPrimitives, NearestAndBilinearSampling) {
  Texture2D tex("t", 2, 1, {Color32{0, 0, 0, 255}, Color32{255, 255, 255, 255}});
  auto px = Pixels(4, 1);
  Surface s{px.data(), 4, 1};
  Quad q;
  q.x1 = 4;
  q.y1 = 1;
  q.texture = &tex;
  q.u1 = 2;
  q.v1 = 1;
  q.sx1 = 2;
  q.sy1 = 1;
  DrawQuad(s, q, Clip{});
  EXPECT_EQ(px[0].r, 0);
  EXPECT_EQ(px[1].r, 0);
  EXPECT_EQ(px[2].r, 255);
  EXPECT_EQ(px[3].r, 255);
  q.bilinear = true;
  DrawQuad(s, q, Clip{});
  EXPECT_EQ(px[0].r, 0);      // clamped at the edge
  EXPECT_NEAR(px[1].r, 64, 2);  // a quarter of the way from the black to the white texel
  EXPECT_NEAR(px[2].r, 191, 2);
  EXPECT_EQ(px[3].r, 255);
}

TEST(RasterPrimitives, SoftClipFadesTowardTheEdge) {
  auto px = Pixels(10, 1);
  Surface s{px.data(), 10, 1};
  Quad q;
  q.x1 = 10;
  q.y1 = 1;
  Clip c;
  c.x0 = 0;
  c.x1 = 10;
  c.softX = 4;
  DrawQuad(s, q, c);
  EXPECT_LT(px[0].r, px[1].r);
  EXPECT_LT(px[1].r, px[3].r);
  EXPECT_EQ(px[5].r, 255);
  EXPECT_LT(px[9].r, px[8].r);
}

// Coordinates and source regions that lie anywhere never reach outside a pixel array.
TEST(RasterBadInput, OutOfRangeQuadsAndMasksAreClippedOrSkipped) {
  Texture2D tex("t", 2, 2, std::vector<Color32>(4, Color32{255, 0, 0, 255}));
  auto px = Pixels(4, 4);
  Surface s{px.data(), 4, 4};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x0, y0, x1, y1;
    int sx0, sy0, sx1, sy1;
    float u0, u1;
  };
  const Case cases[] = {
      {-1e30f, -1e30f, 1e30f, 1e30f, 0, 0, 2, 2, 0, 2},     // huge: clipped to the surface
      {nan, 0, 4, 4, 0, 0, 2, 2, 0, 2},                     // not a number
      {0, 0, inf, 4, 0, 0, 2, 2, -inf, inf},                // infinite
      {3, 3, 1, 1, 0, 0, 2, 2, 0, 2},                       // negative size
      {0, 0, 4, 4, 100, 100, 150, 150, 100, 150},           // frame wholly outside the texture
      {0, 0, 4, 4, -5, -5, 1000000, 1000000, -5, 1000000},  // frame partly outside: clamped
      {0, 0, 4, 4, 0, 0, 2, 2, -1e9f, 1e9f},                // uv far outside the frame
  };
  for (const auto& c : cases) {
    for (bool bilinear : {false, true}) {
      for (bool repeat : {false, true}) {
        Quad q;
        q.x0 = c.x0;
        q.y0 = c.y0;
        q.x1 = c.x1;
        q.y1 = c.y1;
        q.texture = &tex;
        q.sx0 = c.sx0;
        q.sy0 = c.sy0;
        q.sx1 = c.sx1;
        q.sy1 = c.sy1;
        q.u0 = q.v0 = c.u0;
        q.u1 = q.v1 = c.u1;
        q.bilinear = bilinear;
        q.repeat = repeat;
        DrawQuad(s, q, Clip{});
      }
    }
  }
  EXPECT_EQ(px[0].r, 255);  // the huge and the partly outside quads drew
  // Masks partly or wholly off the surface.
  const uint8_t alpha[6] = {255, 255, 255, 255, 255, 255};
  const Mask m{alpha, 3, 2, 3};
  for (auto [x, top] : std::vector<std::pair<int, int>>{{-2, 1}, {3, 5}, {std::numeric_limits<int>::max(), 0},
                                                        {std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}})
    DrawMask(s, m, x, top, Color::white(), Color::white(), 0, 0, Clip{});
  // An empty surface draws nothing.
  Surface none;
  Quad q;
  q.x1 = q.y1 = 4;
  DrawQuad(none, q, Clip{});
  Clear(none, {});
}

class RasterFrameTest : public RasterTest {};

TEST_F(RasterFrameTest, SpriteFramesOutsideTheAtlasDrawOnlyTheirInsidePart) {
  auto atlas = std::make_shared<UIAtlas>("a");
  atlas->texture = MakeTexture(4, 4, [](int, int) { return Color32{0, 255, 0, 255}; });
  atlas->AddSprite({"outside", 1000, 1000, 16, 16});
  atlas->AddSprite({"partly", 2, 2, 1000, 1000});
  auto panel = Panel("P", 0);
  auto a = Node("A", panel->gameObject(), {-16, 0, 0})->AddComponent<UISprite>();
  a->setAtlas(atlas);
  a->setSpriteName("outside");
  a->SetDimensions(16, 16);
  auto b = Node("B", panel->gameObject(), {16, 0, 0})->AddComponent<UISprite>();
  b->setAtlas(atlas);
  b->setSpriteName("partly");
  b->SetDimensions(16, 16);
  b->type = UISprite::Type::Sliced;
  auto shot = Shot();
  EXPECT_EQ(At(*shot, 16, 32), (Color32{26, 26, 51, 255}));  // nothing of "outside"
  EXPECT_EQ(At(*shot, 48, 32), (Color32{0, 255, 0, 255}));
  b->type = UISprite::Type::Tiled;
  EXPECT_EQ(At(*Shot(), 48, 32), (Color32{0, 255, 0, 255}));
}

TEST_F(RasterFrameTest, ZeroAndNegativeSizesDrawNothingOrAreRefused) {
  auto atlas = std::make_shared<UIAtlas>("a");
  atlas->texture = MakeTexture(2, 2, [](int, int) { return Color32{255, 255, 255, 255}; });
  atlas->AddSprite({"s", 0, 0, 2, 2});
  EXPECT_THROW(atlas->AddSprite({"neg", 0, 0, -2, 2}), ScriptError);
  auto panel = Panel("P", 0);
  auto w = Node("W", panel->gameObject())->AddComponent<UISprite>();
  w->setAtlas(atlas);
  w->setSpriteName("s");
  w->SetDimensions(-10, 20);
  EXPECT_EQ(At(*Shot(), 32, 32), (Color32{26, 26, 51, 255}));
  // A clip region of no size hides everything under it.
  w->SetDimensions(20, 20);
  panel->setClipping(UIPanel::Clipping::SoftClip);
  panel->setBaseClipRegion({0, 0, 0, 0});
  EXPECT_EQ(At(*Shot(), 32, 32), (Color32{26, 26, 51, 255}));
  // Screens and captures of no size are refused.
  EXPECT_THROW(CameraRender::DrawScreen(0, 10), ScriptError);
  EXPECT_THROW(CameraRender::DrawScreen(10, -1), ScriptError);
  std::string error;
  const auto file = (std::filesystem::path(GAMECORE_RASTER_TEST_OUT) / "never.png").string();
  EXPECT_FALSE(ScreenCapture::CaptureScreenshot(file, 0, 5, &error));
  EXPECT_NE(error.find("outside"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RasterFrameTest, AMissingFontLogsOnceAndDrawsNoTextButTheRest) {
  std::string error;
  EXPECT_FALSE(Glyphs::Load({"/nonexistent/font.ttf", "", ""}, &error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
  auto panel = Panel("P", 0);
  auto tex = Node("T", panel->gameObject(), {0, -20, 0})->AddComponent<UITexture>();
  tex->setMainTexture(MakeTexture(1, 1, [](int, int) { return Color32{255, 0, 0, 255}; }));
  tex->SetDimensions(10, 10);
  auto label = Node("L", panel->gameObject())->AddComponent<UILabel>();
  label->setOverflowMethod(UILabel::Overflow::ResizeFreely);
  label->setFontSize(40);
  label->setText("WWW");
  LogCapture log;
  auto shot = Shot();
  Shot();
  EXPECT_EQ(log.CountContaining("font.ttf"), 1u);
  for (int y = 24; y < 44; ++y)
    for (int x = 20; x < 44; ++x) ASSERT_EQ(At(*shot, x, y), (Color32{26, 26, 51, 255})) << x << "," << y;
  EXPECT_EQ(At(*shot, 32, 12), (Color32{255, 0, 0, 255}));
  // With the fonts back the text shows.
  EXPECT_TRUE(Glyphs::Load(FontFiles::Defaults(), &error)) << error;
  shot = Shot();
  int lit = 0;
  for (int y = 24; y < 44; ++y)
    for (int x = 20; x < 44; ++x) lit += At(*shot, x, y).r > 128;
  EXPECT_GT(lit, 20);
}

TEST_F(RasterFrameTest, TheCjkFaceDrawsCharactersTheMainFaceLacks) {
  ASSERT_TRUE(Glyphs::ready()) << Glyphs::error();
  ASSERT_FALSE(FontFiles::Defaults().cjk.empty());
  const Glyph* g = Glyphs::Get(U'中', 32, false, 16);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->width, 4);
  EXPECT_LE(g->width, 17);  // narrowed into its half-width cell
  EXPECT_GT(g->height, 16);
  int ink = 0;
  for (uint8_t a : g->alpha) ink += a > 128;
  EXPECT_GT(ink, 30);
  EXPECT_EQ(Glyphs::Get(U'a', 0, false, 8), nullptr);
  EXPECT_EQ(Glyphs::Get(U'a', 16, false, 0), nullptr);
}

TEST_F(RasterFrameTest, OneByOneCaptureWritesAOnePixelPng) {
  camera->setBackgroundColor({1, 0, 0, 1});
  const auto file = (std::filesystem::path(GAMECORE_RASTER_TEST_OUT) / "one.png").string();
  std::filesystem::remove(file);
  std::string error;
  ASSERT_TRUE(ScreenCapture::CaptureScreenshot(file, 1, 1, &error)) << error;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Texture2D back(4, 4);
  ASSERT_TRUE(back.LoadImage(bytes));
  EXPECT_EQ(back.width(), 1);
  EXPECT_EQ(back.GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
  // A 1 x 1 read of the screen.
  Texture2D one(1, 1, TextureFormat::RGB24, false);
  one.ReadPixels(Rect(10, 10, 1, 1), 0, 0);
  EXPECT_EQ(one.GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
}

// A camera effect that keeps a copy of the image it is handed.
class Grab : public CameraEffect {
 public:
  bool HasImageEffect() const override { return true; }
  void OnRenderImage(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& dest) override {
    seen = source->pixels32();
    CameraEffect::OnRenderImage(source, dest);
  }
  std::vector<Color32> seen;
};

TEST_F(RasterFrameTest, ImageEffectsTargetsScreenReadsAndScreenshotsGetTheDrawnFrame) {
  auto panel = Panel("P", 0);
  auto tex = Node("T", panel->gameObject(), {16, 16, 0})->AddComponent<UITexture>();
  tex->setMainTexture(MakeTexture(1, 1, [](int, int) { return Color32{0, 0, 255, 255}; }));
  tex->SetDimensions(32, 32);
  auto grab = camera->gameObject()->AddComponent<Grab>();
  Frame();
  ASSERT_EQ(grab->seen.size(), 64u * 64u);
  EXPECT_EQ(grab->seen[48 * 64 + 48], (Color32{0, 0, 255, 255}));
  EXPECT_EQ(grab->seen[8 * 64 + 8], (Color32{26, 26, 51, 255}));

  // The screen read: ReadPixels with no active render texture, and the screenshot file.
  Texture2D read(64, 64, TextureFormat::RGB24, false);
  read.ReadPixels(Rect(0, 0, 64, 64), 0, 0);
  EXPECT_EQ(read.GetPixel32(48, 48), (Color32{0, 0, 255, 255}));
  const auto file = (std::filesystem::path(GAMECORE_RASTER_TEST_OUT) / "shot" / "screen.png").string();
  ScreenCapture::CaptureScreenshot(file);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(bytes));
  EXPECT_EQ(back.GetPixel32(48, 48), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(ScreenCapture::CaptureScreenshotAsTexture(2)->width(), 128);

  // A second camera drawing into a render texture every frame, and on Render().
  grab->setEnabled(false);
  auto camGo = GameObject::Create("RT camera");
  camGo->transform()->setLocalPosition({0, 0, -10});
  auto rtCam = camGo->AddComponent<Camera>();
  rtCam->setOrthographic(true);
  rtCam->setOrthographicSize(32);
  rtCam->setCullingMask(1 << kUI);
  rtCam->setClearFlags(CameraClearFlags::SolidColor);
  rtCam->setBackgroundColor({0, 1, 0, 1});
  auto target = std::make_shared<RenderTexture>(16, 16);
  rtCam->setTargetTexture(target);
  Frame();
  EXPECT_EQ(target->pixels32()[12 * 16 + 12], (Color32{0, 0, 255, 255}));
  EXPECT_EQ(target->pixels32()[2 * 16 + 2], (Color32{0, 255, 0, 255}));
  target->Fill({});
  tex->setMainTexture(MakeTexture(1, 1, [](int, int) { return Color32{255, 255, 255, 255}; }));
  tex->setColor({1, 0, 0, 1});
  rtCam->Render();
  EXPECT_EQ(target->pixels32()[12 * 16 + 12], (Color32{255, 0, 0, 255}));
  // A render texture camera is not part of the screen.
  EXPECT_EQ(CameraRender::DrawScreen(64, 64)[8 * 64 + 8], (Color32{26, 26, 51, 255}));
}

TEST_F(RasterFrameTest, ADepthOnlyCameraDrawsOverTheCamerasBeforeIt) {
  camera->setClearFlags(CameraClearFlags::Depth);
  camera->setDepth(1);
  auto mainGo = GameObject::Create("Main");
  mainGo->transform()->setLocalPosition({0, 0, -10});
  auto main = mainGo->AddComponent<Camera>();
  main->setClearFlags(CameraClearFlags::SolidColor);
  main->setBackgroundColor({1, 1, 0, 1});
  main->setCullingMask(0);
  auto panel = Panel("P", 0);
  auto tex = Node("T", panel->gameObject(), {16, 16, 0})->AddComponent<UITexture>();
  tex->setMainTexture(MakeTexture(1, 1, [](int, int) { return Color32{0, 0, 255, 255}; }));
  tex->SetDimensions(32, 32);
  auto grab = camera->gameObject()->AddComponent<Grab>();
  Frame();
  ASSERT_EQ(grab->seen.size(), 64u * 64u);
  EXPECT_EQ(grab->seen[8 * 64 + 8], (Color32{255, 255, 0, 255}));
  EXPECT_EQ(grab->seen[48 * 64 + 48], (Color32{0, 0, 255, 255}));
}

TEST_F(RasterFrameTest, WithoutDrawersTheImageIsTheClearColourAndTheScreenBlack) {
  CameraRender::SetDrawers(nullptr, nullptr);
  auto grab = camera->gameObject()->AddComponent<Grab>();
  Frame();
  ASSERT_FALSE(grab->seen.empty());
  EXPECT_EQ(grab->seen[0], (Color32{26, 26, 51, 255}));
  EXPECT_EQ(CameraRender::DrawScreen(2, 2)[0], (Color32{0, 0, 0, 255}));
}

}  // namespace
}  // namespace engine::raster

namespace engine::raster {
namespace {

// The client's layout: a 1080 x 1920 screen, a UI root scaled to the camera's two units of
// height, drawn into a 270 x 480 picture: widgets land at a quarter of their screen place.
TEST_F(RasterFrameTest, AScaledUiRootDrawsIntoASmallerPicture) {
  Screen::SetResolution(1080, 1920, true);
  camera->setOrthographicSize(1);
  camera->transform()->setLocalPosition({0, 0, -1});
  auto root = Node("UI Root");
  root->transform()->setLocalScale({2.0f / 1920, 2.0f / 1920, 2.0f / 1920});
  auto panel = Node("Panel", root)->AddComponent<UIPanel>();
  // A 200 x 100 box whose centre sits 400 pixels right of and 600 above the screen centre.
  auto tex = Node("Box", panel->gameObject(), {400, 600, 0})->AddComponent<UITexture>();
  tex->setMainTexture(MakeTexture(1, 1, [](int, int) { return Color32{255, 255, 255, 255}; }));
  tex->SetDimensions(200, 100);
  auto label = Node("Label", panel->gameObject(), {0, -600, 0})->AddComponent<UILabel>();
  label->setOverflowMethod(UILabel::Overflow::ResizeFreely);
  label->setFontSize(80);
  label->setText("HOME");
  auto shot = Shot(270, 480);
  // Box: x 440..640 of 1080, y 1310..1410 of 1920, a quarter of it in the picture.
  EXPECT_EQ(At(*shot, 135 + 100, 240 + 150), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(At(*shot, 135 + 100 + 26, 240 + 150), (Color32{26, 26, 51, 255}));
  EXPECT_EQ(At(*shot, 135 + 100, 240 + 150 + 13), (Color32{26, 26, 51, 255}));
  // Text: 4 characters of 40 pixels around (540, 360), so 40 x 20 around (135, 90) drawn.
  int lit = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 270; ++x) {
      if (At(*shot, x, y).r < 128 || y > 300) continue;
      const bool inside = x >= 114 && x < 156 && y >= 79 && y < 101;
      (inside ? lit : outside) += 1;
    }
  EXPECT_GT(lit, 60);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace engine::raster
