/*
 * Turns one camera frame into a texture in three stages: Arm checks the camera and queues a
 * one-shot hook, Capture copies the frame when the hook runs, and the hook stores the result and
 * passes it on. StartBackground and StartScreenshot wrap a widget as the receiver, while
 * StartCreateBackground takes the caller's own function. Handles held by the hooks let the
 * component or the widget be destroyed before the frame arrives.
 */
#include "ui/BlurBackground.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UITexture.h"

namespace {
// Clamps before scaling, so 1.2 gives 255 rather than wrapping; 0.5 gives 127.5, rounded to 128.
uint8_t Byte(float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

std::shared_ptr<engine::Texture> CreateBlurBackground::Capture(engine::Camera& camera, bool withBlur) {
  const int w = camera.pixelWidth(), h = camera.pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  auto frame = engine::RenderTexture::GetTemporary(w, h);
  if (auto target = std::dynamic_pointer_cast<engine::Texture>(camera.targetTexture())) {
    engine::Graphics::Blit(target, frame);
  } else {
    const engine::Color bg = camera.backgroundColor();
    frame->Fill(engine::Color32{Byte(bg.r), Byte(bg.g), Byte(bg.b), Byte(bg.a)});
  }
  auto result = std::make_shared<engine::RenderTexture>(w, h);
  if (withBlur) {
    // A quarter of each side, 1920x1080 to 480x270; the floor of 1 keeps a side under 4 pixels
    // from becoming 0.
    auto small = engine::RenderTexture::GetTemporary(std::max(1, w / 4), std::max(1, h / 4));
    engine::Graphics::Blit(frame, small);
    engine::Graphics::Blit(small, result);
    engine::RenderTexture::ReleaseTemporary(small);
  } else {
    engine::Graphics::Blit(frame, result);
  }
  engine::RenderTexture::ReleaseTemporary(frame);
  return result;
}

void CreateBlurBackground::Arm(bool withBlur, Deliver deliver) {
  auto camera = gameObject()->GetComponent<engine::Camera>();
  if (!camera) {
    GameUtils::LogError("CreateBlurBackground: no camera on " + gameObject()->name());
    return;
  }
  setEnabled(true);
  engine::Handle<CreateBlurBackground> self(std::static_pointer_cast<CreateBlurBackground>(shared_from_this()));
  engine::CameraRender::AfterNextRender(camera, [self, withBlur, deliver = std::move(deliver)](engine::Camera& cam) {
    auto me = self.lock();
    if (!me) return;
    auto tex = Capture(cam, withBlur);
    me->last_ = tex;
    ++me->captures_;
    // Disabled before delivery, so a deliver that arms the next capture leaves the component
    // enabled. A null texture is delivered too and counts as a capture.
    me->setEnabled(false);
    if (deliver) deliver(tex);
  });
}

void CreateBlurBackground::StartCreateBackground(Deliver deliver, bool withBlur) { Arm(withBlur, std::move(deliver)); }

void CreateBlurBackground::StartBackground(const std::shared_ptr<engine::UITexture>& w) {
  engine::Handle<engine::UITexture> target(w);
  Arm(true, [target](const std::shared_ptr<engine::Texture>& tex) {
    if (auto t = target.lock()) t->setMainTexture(tex);
  });
}

void CreateBlurBackground::StartScreenshot(const std::shared_ptr<engine::UITexture>& targetTexture, bool withBlur) {
  engine::Handle<engine::UITexture> target(targetTexture);
  Arm(withBlur, [target](const std::shared_ptr<engine::Texture>& tex) {
    if (auto t = target.lock()) t->setMainTexture(tex);
  });
}
