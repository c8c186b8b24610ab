/*
 * Turns the screen, as CameraRender::DrawScreen draws it, into an opaque texture or a PNG file.
 * The public calls check the size and then share Capture, which draws, forces alpha and fills the
 * texture. Of the two calls that write a file, the one with an explicit size reports through its
 * result and error string, and the superSize one wraps it and logs; the texture call raises
 * instead.
 */
#include "engine/render/ScreenCapture.h"

#include <filesystem>
#include <fstream>

#include "engine/render/CameraRender.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/value/ScriptError.h"

namespace engine {

namespace {
std::shared_ptr<Texture2D> Capture(int width, int height) {
  auto pixels = CameraRender::DrawScreen(width, height);
  for (auto& p : pixels) p.a = 255;
  auto tex = std::make_shared<Texture2D>(width, height, TextureFormat::RGB24, false);
  tex->SetPixels32(pixels);
  tex->Apply();
  return tex;
}
// The 64-bit product cannot overflow before the callers compare it with kMaxSize: 1920 at
// superSize 16 gives 30720, over 16384.
int64_t Scaled(int size, int superSize) { return static_cast<int64_t>(size) * std::max(1, superSize); }
}  // namespace

bool ScreenCapture::CaptureScreenshot(const std::string& filename, int width, int height, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (filename.empty()) return fail("no file name");
  if (width < 1 || height < 1 || width > Texture::kMaxSize || height > Texture::kMaxSize)
    return fail("capture size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                std::to_string(Texture::kMaxSize));
  std::vector<uint8_t> png;
  try {
    png = Capture(width, height)->EncodeToPNG();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  namespace fs = std::filesystem;
  // With ec, create_directories reports a failure without throwing; if the folder is still
  // missing, opening the file fails and is reported below.
  std::error_code ec;
  const fs::path parent = fs::path(filename).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  // Tested after close, which flushes, so a late write error counts too.
  if (!out) return fail("could not write '" + filename + "'");
  return true;
}

void ScreenCapture::CaptureScreenshot(const std::string& filename, int superSize) {
  if (superSize < 1 || superSize > 16) {
    Debug::LogError("ScreenCapture: superSize must be 1..16");
    return;
  }
  const int64_t w = Scaled(Screen::width(), superSize), h = Scaled(Screen::height(), superSize);
  std::string error;
  // The size test short-circuits, so the casts to int see only sizes within the limit, and error
  // stays empty when the product is too large.
  if (w > Texture::kMaxSize || h > Texture::kMaxSize ||
      !CaptureScreenshot(filename, static_cast<int>(w), static_cast<int>(h), &error)) {
    Debug::LogError("ScreenCapture: " + (error.empty() ? std::string("the capture is too large") : error));
  }
}

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture(int superSize) {
  if (superSize < 1 || superSize > 16) errors::ArgumentOutOfRange("superSize");
  const int64_t w = Scaled(Screen::width(), superSize), h = Scaled(Screen::height(), superSize);
  if (w > Texture::kMaxSize || h > Texture::kMaxSize) errors::Argument("ScreenCapture: the capture is too large");
  return Capture(static_cast<int>(w), static_cast<int>(h));
}

}  // namespace engine
