/*
 * Lets a camera that clears to solid red render through the grabber, then checks who receives the
 * capture and which blits produced it. A request arms the disabled component, the next frame makes
 * and delivers the capture, and the component is disarmed again. Blits recorded with a material
 * count as blur passes, which tells a blurred capture from a plain one. Several tests also compare
 * the number of temporary textures in use before and after, so a leaked temporary shows up. Screen
 * size, memory size and render state are global, so the fixture sets them anew for each test.
 */
#include "fx/BlurBackground.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UITexture.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/SystemMemory.h"

namespace {

using engine::GameObject;
using engine::Graphics;
using engine::RenderTexture;
using engine::Texture2D;
using TexturePtr = std::shared_ptr<Texture2D>;

const engine::Color32 kRed{255, 0, 0, 255};

class BlurBackgroundTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // Blit records and render textures are global state, so they are reset both before and after
    // each test.
    engine::ResetRenderForTests();
    Global::isLog = true;
    // 6000 MB is above the halving limit, so captures are full size unless a test calls Use again.
    Use(1080, 2340, 6000);
    auto go = GameObject::Create("Camera");
    camera = go->AddComponent<engine::Camera>();
    // One known colour for the whole frame lets AllPixels tell a captured frame from an empty or
    // cleared texture.
    camera->setBackgroundColor(engine::Color(1, 0, 0, 1));
    camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    grab = go->AddComponent<CreateBlurBackground>();
    // Starts disarmed; a request enables it.
    grab->setEnabled(false);
  }
  void TearDown() override {
    engine::ResetRenderForTests();
    FxTest::TearDown();
  }
  static void Use(int w, int h, int64_t mb) {
    engine::Screen::SetResolution(w, h, true);
    SystemMemory::SetMBForTests(mb);
  }
  static std::shared_ptr<engine::UITexture> Widget(const std::string& name) {
    return GameObject::Create(name)->AddComponent<engine::UITexture>();
  }
  // A receiver that keeps what it is given.
  static CreateBlurBackground::Receiver Keep(std::vector<TexturePtr>& into) {
    // The vector is captured by reference, so it must outlive the request that holds this
    // receiver.
    return [&into](const TexturePtr& t) { into.push_back(t); };
  }
  // The blits of the capture: those through the blur material and the plain copies.
  static std::vector<Graphics::BlitRecord> MaterialBlits() {
    std::vector<Graphics::BlitRecord> out;
    // Records hold the material weakly: a blit whose material has since been destroyed would be
    // counted as a plain copy.
    for (const auto& b : Graphics::blits())
      if (b.material.lock()) out.push_back(b);
    return out;
  }
  // Exact comparison, alpha included. A texture without pixels passes, so the callers also check
  // that something was delivered.
  static bool AllPixels(const engine::Texture& t, engine::Color32 c) {
    for (const auto& p : t.pixels32())
      if (p.r != c.r || p.g != c.g || p.b != c.b || p.a != c.a) return false;
    return true;
  }
  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<CreateBlurBackground> grab;
  engine::LogCapture log;
};

TEST_F(BlurBackgroundTest, CaptureSizeIsTheScreenHalvedAtTwoGigabytesOrLess) {
  struct Case {
    int64_t mb;
    int w, h;
  };
  // The limit is inclusive: 2048 MB halves 1080 x 2340 to 540 x 1170, while 2049 MB keeps the full
  // size.
  for (const auto& c : {Case{2048, 540, 1170}, Case{1024, 540, 1170}, Case{2049, 1080, 2340}, Case{3000, 1080, 2340}}) {
    Use(1080, 2340, c.mb);
    // Drops the blits of the previous case, so that blits[0] is the first pass of this one.
    Graphics::ResetForTests();
    grab->StartScreenshot(nullptr, true);
    Frame();
    ASSERT_TRUE(grab->cacheTexture) << c.mb;
    EXPECT_EQ(grab->cacheTexture->width(), c.w) << c.mb;
    EXPECT_EQ(grab->cacheTexture->height(), c.h) << c.mb;
    EXPECT_EQ(grab->cacheTexture->format(), engine::TextureFormat::RGB24);
    EXPECT_FALSE(grab->cacheTexture->mipChain());
    const auto blits = MaterialBlits();
    ASSERT_FALSE(blits.empty());
    // The first pass draws into a texture two pixels larger each way, for example 542 x 1172 for a
    // 540 x 1170 capture.
    EXPECT_EQ(blits[0].dest.lock()->width(), c.w + 2) << "first temporary, " << c.mb;
    EXPECT_EQ(blits[0].dest.lock()->height(), c.h + 2) << "first temporary, " << c.mb;
  }
  // Halving 1 in whole pixels would give 0, so the width has to be held at 1.
  Use(1, 1, 1024);
  EXPECT_EQ(CreateBlurBackground::CaptureWidth(), 1) << "never below one pixel";
}

TEST_F(BlurBackgroundTest, BlurRunsPassZeroThenTwoRoundsOfOneAndTwoAndThePassesReleaseTheirTemporaries) {
  auto target = std::make_shared<RenderTexture>(1080, 2340);
  camera->setTargetTexture(target);
  Frame();  // the target's own first frame
  // Wiped after its first frame, so red found in it later can only come from the frame that is
  // captured.
  target->Fill(engine::Color32{0, 0, 0, 0});
  Graphics::ResetForTests();
  // Taken before the request; the count must be back at this value once the capture is done.
  const int inUse = RenderTexture::temporaryInUseCount();
  std::vector<TexturePtr> got;
  grab->StartCreateBackground(Keep(got), true);
  EXPECT_TRUE(grab->enabled());
  Frame();

  const auto blits = MaterialBlits();
  struct Step {
    int pass;
    int w, h;
    float x;
  };
  // Pass 0 goes to the enlarged texture, then passes 1 and 2 run twice at capture size. The offset
  // is 3.36 for pass 0 and the first round and grows by 1 to 4.36 for the second; y carries the
  // same value negated.
  const Step steps[] = {{0, 1082, 2342, 3.36f}, {1, 1080, 2340, 3.36f}, {2, 1080, 2340, 3.36f},
                        {1, 1080, 2340, 4.36f}, {2, 1080, 2340, 4.36f}};
  ASSERT_EQ(blits.size(), std::size(steps));
  for (size_t i = 0; i < blits.size(); ++i) {
    EXPECT_EQ(blits[i].pass, steps[i].pass) << i;
    // The destination can still be read after the frame although the pass has released it; the
    // release itself is checked by the in-use count below.
    auto dest = blits[i].dest.lock();
    ASSERT_TRUE(dest) << i;
    EXPECT_TRUE(dest->isTemporary()) << i;
    EXPECT_EQ(dest->width(), steps[i].w) << i;
    EXPECT_EQ(dest->height(), steps[i].h) << i;
    EXPECT_EQ(dest->filterMode, engine::FilterMode::Bilinear) << i;
    EXPECT_EQ(dest->format(), engine::RenderTextureFormat::ARGB32) << i;
    const engine::Vector4 p = blits[i].vectors.at("_Parameter");
    EXPECT_FLOAT_EQ(p.x, steps[i].x) << i;
    EXPECT_FLOAT_EQ(p.y, -steps[i].x) << i;
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 0.0f);
    // Pass 0 has no pass before it, so the chain is checked from the second blit on.
    if (i > 0) {
      EXPECT_EQ(blits[i].source.lock(), blits[i - 1].dest.lock()) << "each pass reads the one before";
    }
  }
  EXPECT_EQ(blits[0].material.lock()->shader()->name(), "Hidden/FastBlur");
  // The frame passes through unchanged into the camera's target.
  EXPECT_TRUE(AllPixels(*target, kRed));
  ASSERT_EQ(got.size(), 1u);
  // Blurring a single colour gives the same colour, so this proves that the texture has content;
  // the pass list above proves the blur.
  EXPECT_TRUE(AllPixels(*got[0], kRed));
  EXPECT_FALSE(grab->enabled()) << "disarmed";
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), inUse);
  // A temporary left as the active target would receive later drawing.
  EXPECT_FALSE(RenderTexture::active());
  // One shot: the next frame captures nothing.
  Graphics::ResetForTests();
  Frame();
  EXPECT_TRUE(MaterialBlits().empty());
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(BlurBackgroundTest, DeliveryGoesToTheViewElseTheWidgetElseTheCache) {
  // The design height differs from the screen height of 2340, so the widget size below shows which
  // of the two is used.
  Global::designWidth = 1080;
  Global::designHeight = 1920;
  const int inUse = RenderTexture::temporaryInUseCount();
  // The view.
  std::vector<TexturePtr> view;
  grab->StartCreateBackground(Keep(view), false);
  Frame();
  ASSERT_EQ(view.size(), 1u);
  EXPECT_FALSE(grab->cacheTexture);
  EXPECT_TRUE(MaterialBlits().empty()) << "plain capture";
  // The widget, sized to the design size plus 2.
  auto widget = Widget("shot");
  grab->StartScreenshot(widget, false);
  Frame();
  ASSERT_TRUE(widget->mainTexture());
  EXPECT_EQ(widget->width(), 1082);
  EXPECT_EQ(widget->height(), 1922);
  EXPECT_FALSE(grab->cacheTexture);
  // No receiver: the cache, replaced by the next one; a widget destroyed meanwhile counts as none.
  grab->StartScreenshot(nullptr, false);
  Frame();
  auto first = grab->cacheTexture;
  ASSERT_TRUE(first);
  auto gone = Widget("gone");
  grab->StartScreenshot(gone, false);
  // Destroyed between request and capture, so the grabber has to look at the widget again when it
  // delivers.
  engine::Object::DestroyImmediate(gone->gameObject());
  Frame();
  ASSERT_TRUE(grab->cacheTexture);
  // The old texture is still held in first, so the new one cannot have the same address by chance.
  EXPECT_NE(grab->cacheTexture, first);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), inUse);
}

TEST_F(BlurBackgroundTest, ThirdTextureModeIsBlurredAndAScreenshotAfterItLandsInTheCache) {
  auto third = Widget("bg0");
  grab->StartBackground(third);
  Frame();
  ASSERT_TRUE(third->mainTexture());
  // One first pass plus two rounds of two passes.
  EXPECT_EQ(MaterialBlits().size(), 5u) << "blurred";
  EXPECT_FALSE(grab->cacheTexture);
  // A screenshot after the third-texture capture: the mode does not carry over.
  auto shown = third->mainTexture();
  grab->StartScreenshot(nullptr, false);
  Frame();
  EXPECT_TRUE(grab->cacheTexture);
  EXPECT_EQ(third->mainTexture(), shown);
  // Also when it replaces a third-texture request in the same frame.
  auto other = Widget("bg1");
  grab->StartBackground(other);
  grab->StartScreenshot(nullptr, false);
  // Read before the frame runs, so it still holds the texture of the earlier screenshot.
  auto before = grab->cacheTexture;
  Frame();
  EXPECT_NE(grab->cacheTexture, before);
  // A replaced widget request is dropped, unlike a replaced view request, which is still served.
  EXPECT_FALSE(other->mainTexture());
}

TEST_F(BlurBackgroundTest, ReplacedViewRequestsStillGetTheirOwnTexture) {
  const int inUse = RenderTexture::temporaryInUseCount();
  // Two view requests in one frame: both served, each with its own texture.
  std::vector<TexturePtr> a, b;
  grab->StartCreateBackground(Keep(a), true);
  grab->StartCreateBackground(Keep(b), true);
  Frame();
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Each receiver owns a separate texture and may destroy it without harming the other.
  EXPECT_NE(a[0], b[0]);
  EXPECT_TRUE(AllPixels(*a[0], kRed));
  EXPECT_EQ(a[0]->width(), b[0]->width());
  // A view request replaced by a widget request: the widget gets the capture, the view its own.
  std::vector<TexturePtr> c;
  auto third = Widget("bg0");
  grab->StartCreateBackground(Keep(c), true);
  grab->StartBackground(third);
  Frame();
  ASSERT_EQ(c.size(), 1u);
  ASSERT_TRUE(third->mainTexture());
  // The cast brings both sides to the common base type, as the widget hands out a plain
  // engine::Texture.
  EXPECT_NE(std::static_pointer_cast<engine::Texture>(c[0]), third->mainTexture());
  // Replaced by a plain screenshot: the view still gets a blurred capture of its own.
  std::vector<TexturePtr> d;
  Graphics::ResetForTests();
  grab->StartCreateBackground(Keep(d), true);
  grab->StartScreenshot(nullptr, false);
  Frame();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(grab->cacheTexture);
  // A plain screenshot adds no material blits, so all five belong to the view that was replaced.
  EXPECT_EQ(MaterialBlits().size(), 5u) << "the view's blur";
  // The last view drops its texture at once: the waiting one still gets a sound texture.
  std::vector<TexturePtr> e;
  grab->StartCreateBackground(Keep(e), true);
  // This receiver destroys its texture inside the callback. The waiting view's texture must
  // therefore neither be the same one nor be copied from it afterwards.
  grab->StartCreateBackground([](const TexturePtr& t) { engine::Object::DestroyImmediate(t); }, true);
  Frame();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_FALSE(e[0]->destroyed());
  EXPECT_TRUE(AllPixels(*e[0], kRed));
  // Nothing is kept for a later capture.
  Frame();
  grab->StartScreenshot(nullptr, false);
  Frame();
  // Five kept receivers with one delivery each: a request left in the queue would raise the sum
  // after the extra frames.
  EXPECT_EQ(a.size() + b.size() + c.size() + d.size() + e.size(), 5u);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), inUse);
}

TEST_F(BlurBackgroundTest, WithoutTheBlurShaderEveryPathFallsBackToThePlainCapture) {
  // With the shader gone no blur material can be made, so blurred requests for a view and for a
  // widget both have to take the plain path and still disarm.
  engine::Shader::ForgetForTests("Hidden/FastBlur");
  auto target = std::make_shared<RenderTexture>(1080, 2340);
  camera->setTargetTexture(target);
  Frame();
  target->Fill(engine::Color32{0, 0, 0, 0});
  const int inUse = RenderTexture::temporaryInUseCount();
  std::vector<TexturePtr> got;
  grab->StartCreateBackground(Keep(got), true);
  Frame();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(AllPixels(*got[0], kRed));
  EXPECT_TRUE(AllPixels(*target, kRed)) << "the frame passes through";
  EXPECT_FALSE(grab->enabled());
  EXPECT_TRUE(MaterialBlits().empty());
  // Only a minimum is required, as the number of reports is not part of the rule.
  EXPECT_GE(log.Count(engine::LogType::Error), 1u) << "the missing shader is reported";
  auto third = Widget("bg0");
  grab->StartBackground(third);
  Frame();
  EXPECT_TRUE(third->mainTexture());
  EXPECT_FALSE(grab->enabled());
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), inUse);
  EXPECT_FALSE(CreateBlurBackground::blurMaterial());
}

}  // namespace
