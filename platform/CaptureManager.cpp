/*
 * Takes screenshots, either straight to a file or as a texture passed to a callback. The second
 * way runs as a coroutine that waits for the frame to end, optionally renders one camera into a
 * temporary target, and copies the pixels. Awake and OnDestroy keep the slot behind Instance up to
 * date.
 */
#include "platform/CaptureManager.h"

#include "engine/render/ScreenCapture.h"

namespace {
CaptureManager*& Slot() {
  static CaptureManager* instance = nullptr;
  return instance;
}
}  // namespace

CaptureManager* CaptureManager::Instance() { return Slot(); }

void CaptureManager::Awake() { Slot() = this; }

void CaptureManager::OnDestroy() {
  // If a second component woke up later, the slot is already its own, and destroying the first
  // must not clear it.
  if (Slot() == this) Slot() = nullptr;
}

void CaptureManager::Capture(const std::string& path) { engine::ScreenCapture::CaptureScreenshot(path); }

void CaptureManager::Capture(const std::shared_ptr<engine::Camera>& camera, const engine::Rect& rect,
                             CaptureCallBack callBack, int32_t depth) {
  StartCoroutine(OnCapture(camera, rect, std::move(callBack), depth));
}

// The parameters are taken by value because the coroutine resumes after its caller has returned,
// when references could dangle.
engine::Routine CaptureManager::OnCapture(std::shared_ptr<engine::Camera> camera, engine::Rect rect,
                                          CaptureCallBack callBack, int32_t depth) {
  co_await engine::WaitForEndOfFrame{};
  const int width = static_cast<int>(rect.width);
  const int height = static_cast<int>(rect.height);
  std::shared_ptr<engine::RenderTexture> rt;
  if (camera) {
    rt = std::make_shared<engine::RenderTexture>(width, height, depth);
    camera->setTargetTexture(rt);
    camera->Render();
    // ReadPixels copies from the active render target, so this must come before it; without a
    // camera the screen is read.
    engine::RenderTexture::setActive(rt);
  }
  auto tex = std::make_shared<engine::Texture2D>(width, height, engine::TextureFormat::RGB24, false);
  tex->ReadPixels(rect, 0, 0);
  tex->Apply();
  if (camera) {
    // Camera and active target let go of the render texture before it is destroyed.
    camera->setTargetTexture(nullptr);
    engine::RenderTexture::setActive(nullptr);
    engine::Object::DestroyImmediate(rt);
  }
  if (callBack) callBack(tex);
}
