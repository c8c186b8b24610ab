#pragma once
// CaptureManager: screenshots. The whole screen into a PNG file, or, at the end of the frame,
// a rectangle of the screen (or of one camera's own picture) into a new RGB24 texture handed
// to a callback; the caller owns the texture.
#include <functional>
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Coroutine.h"

class CaptureManager : public engine::MonoBehaviour {
 public:
  using CaptureCallBack = std::function<void(const std::shared_ptr<engine::Texture2D>&)>;

  // The component last created (null after it is destroyed).
  static CaptureManager* Instance();

  void Awake() override;
  void OnDestroy() override;

  // The screen as the cameras show it now, saved as the PNG file `path`.
  void Capture(const std::string& path);
  // Starts OnCapture. With a camera the picture is rendered into a render texture of the
  // rectangle's size, so the rectangle should start at (0, 0).
  void Capture(const std::shared_ptr<engine::Camera>& camera, const engine::Rect& rect, CaptureCallBack callBack,
               int32_t depth);

 private:
  static engine::Routine OnCapture(std::shared_ptr<engine::Camera> camera, engine::Rect rect, CaptureCallBack callBack,
                                   int32_t depth);
};
