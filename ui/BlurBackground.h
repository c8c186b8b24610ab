#pragma once
// CreateBlurBackground: the grab component on the UI camera's object. Each Start* call arms a
// one-shot capture of the next rendered frame of that camera (the camera's target texture
// when it has one, else its cleared image), blurred when asked (a quarter-size pass and back),
// into a new render texture that is handed on; the component disables itself after each
// capture. The frame and the blur pass go through RenderTexture temporaries that are returned
// at once; only the delivered texture stays. Headless: nothing is drawn, the copies are the
// pixels a plain blit would give. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Object.h"

namespace engine {
class Camera;
class Texture;
class UITexture;
}  // namespace engine

class CreateBlurBackground : public engine::MonoBehaviour {
 public:
  using Deliver = std::function<void(const std::shared_ptr<engine::Texture>&)>;
  std::string typeName() const override { return "CreateBlurBackground"; }

  // A blurred capture delivered to `deliver` (the Lua view host's CreateBlurbackgroundEnd).
  void StartCreateBackground(Deliver deliver, bool withBlur);
  // A blurred capture that becomes the widget's main texture (skipped when the widget is
  // destroyed by then).
  void StartBackground(const std::shared_ptr<engine::UITexture>& w);
  // A capture into targetTexture (null: only taken), blurred when withBlur.
  void StartScreenshot(const std::shared_ptr<engine::UITexture>& targetTexture, bool withBlur);

  // The last captured texture (for the screenshot without a target).
  std::shared_ptr<engine::Texture> lastCapture() const { return last_; }
  int captureCount() const { return captures_; }

  // The capture itself: null when the camera has no pixels.
  static std::shared_ptr<engine::Texture> Capture(engine::Camera& camera, bool withBlur);

 private:
  void Arm(bool withBlur, Deliver deliver);
  std::shared_ptr<engine::Texture> last_;
  int captures_ = 0;
};
