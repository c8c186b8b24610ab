/*
 * Checks where and when captured pixels come from, by giving two cameras different clear colours
 * and looking for the colour in the result: red means the screen, green the second camera. A
 * capture to a file is complete when the call returns, while one with a rectangle is only queued
 * and hands its texture to the callback during the next Frame. The render and camera state is
 * global, so the fixture resets it before and after each test.
 */
#include "platform/CaptureManager.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/raster/Frame.h"
#include "engine/render/CameraRender.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Screen.h"
#include "platform/tests/PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using platformtest::PlatformTest;

// A 32 x 24 screen whose only camera clears to red, and a second camera (not on the screen
// until it is used for a capture) that clears to green.
class CaptureManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    engine::ResetRenderForTests();
    engine::CameraRender::ResetForTests();
    engine::Screen::SetResolution(32, 24, true);
    engine::raster::Install();
    screenCam = MakeCamera("Main", {1, 0, 0, 1});
    greenCam = MakeCamera("Green", {0, 1, 0, 1});
    greenCam->setEnabled(false);
    capture = engine::GameObject::Create("GameLooper")->AddComponent<CaptureManager>();
    dir = fs::temp_directory_path() / ("capture_" + std::to_string(std::random_device{}()));
  }
  void TearDown() override {
    capture.reset();
    // Only the file test needs this folder; for a missing path remove_all just returns 0.
    fs::remove_all(dir);
    engine::CameraRender::ResetForTests();
    engine::ResetRenderForTests();
    PlatformTest::TearDown();
  }
  std::shared_ptr<engine::Camera> MakeCamera(const std::string& name, engine::Color clear) {
    auto cam = engine::GameObject::Create(name)->AddComponent<engine::Camera>();
    cam->setClearFlags(engine::CameraClearFlags::SolidColor);
    cam->setBackgroundColor(clear);
    // With no layer drawn, the picture is the clear colour alone.
    cam->setCullingMask(0);
    return cam;
  }
  std::shared_ptr<engine::Camera> screenCam, greenCam;
  std::shared_ptr<CaptureManager> capture;
  fs::path dir;
};

TEST_F(CaptureManagerTest, TheWholeScreenGoesToAPngFile) {
  EXPECT_EQ(CaptureManager::Instance(), capture.get());
  // Neither the folder nor shots exists yet, so Capture has to create both for the file to be read
  // back.
  const std::string file = (dir / "shots" / "screen.png").string();
  capture->Capture(file);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts at 1 x 1, so the size found below must come from the PNG.
  engine::Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(bytes));
  EXPECT_EQ(back.width(), 32);
  EXPECT_EQ(back.height(), 24);
  EXPECT_EQ(back.GetPixel32(5, 5), (Color32{255, 0, 0, 255}));
}

TEST_F(CaptureManagerTest, ACameraCaptureRendersThatCameraAtTheEndOfTheFrame) {
  greenCam->setEnabled(true);
  std::shared_ptr<engine::Texture2D> got;
  // The width 8.9 must be cut to 8, not rounded to 9.
  capture->Capture(greenCam, engine::Rect(0, 0, 8.9f, 6), [&](const auto& t) { got = t; }, 24);
  EXPECT_EQ(got, nullptr);  // not before the end of the frame
  Frame();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->width(), 8);
  EXPECT_EQ(got->height(), 6);
  EXPECT_EQ(got->format(), engine::TextureFormat::RGB24);
  EXPECT_EQ(got->GetPixel32(3, 3), (Color32{0, 255, 0, 255}));
  // The camera and the read target are put back.
  EXPECT_EQ(greenCam->targetTexture(), nullptr);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
}

TEST_F(CaptureManagerTest, WithoutACameraTheScreenRectangleIsRead) {
  std::shared_ptr<engine::Texture2D> got;
  capture->Capture(nullptr, engine::Rect(4, 4, 5, 5), [&](const auto& t) { got = t; }, 0);
  Frame();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->width(), 5);
  EXPECT_EQ(got->GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
}

TEST_F(CaptureManagerTest, ACaptureWithoutACallbackPutsTheCameraBack) {
  greenCam->setEnabled(true);
  // The capture ends with no target at all, not with this texture, so a caller that wants its own
  // target must set it again.
  auto before = std::make_shared<engine::RenderTexture>(2, 2);
  greenCam->setTargetTexture(before);
  capture->Capture(greenCam, engine::Rect(0, 0, 4, 4), nullptr, 0);
  Frame();
  EXPECT_EQ(greenCam->targetTexture(), nullptr);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
}

}  // namespace
