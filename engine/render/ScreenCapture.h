#pragma once
// Screenshots of the whole screen as the cameras show it now (CameraRender::DrawScreen).
#include <memory>
#include <string>

namespace engine {

class Texture2D;

class ScreenCapture {
 public:
  // Writes a PNG of the screen to `filename` (its folder is created); superSize 1..16
  // multiplies the size. Failures are logged as errors.
  static void CaptureScreenshot(const std::string& filename, int superSize = 1);
  // The same at an explicit size (the screen scaled onto width x height); false with
  // *error for a bad size or a file that cannot be written.
  static bool CaptureScreenshot(const std::string& filename, int width, int height, std::string* error);
  // The screen in a new RGB24 texture (superSize as above).
  static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture(int superSize = 1);
};

}  // namespace engine
