#pragma once
// The rendered frame of every camera, headless: once per frame, at the end of the frame,
// each enabled camera on an active object (in depth order, then creation order) "renders".
// For each camera:
//   1. OnPreRender of the enabled CameraEffect components on its object (component order)
//   2. when one of them has an image effect: the camera's image (a temporary render texture
//      of the camera's pixel size cleared to its background colour) passes through their
//      OnRenderImage in order, the last writing the camera's target texture (or the screen)
//   3. OnPostRender of the same components
//   4. the callbacks added with CameraRender::AfterNextRender for that camera, each once
// Nothing of this runs until the first CameraEffect is attached or callback is added.
#include <functional>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

namespace engine {

class CameraEffect : public MonoBehaviour {
 public:
  std::string typeName() const override { return "CameraEffect"; }
  virtual void OnPreRender() {}
  // Whether OnRenderImage takes part in this frame (the default does not).
  virtual bool HasImageEffect() const { return false; }
  // Reads `source`, writes `destination` (null: the screen). The default copies it.
  virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                             const std::shared_ptr<RenderTexture>& destination);
  virtual void OnPostRender() {}

 protected:
  void OnAttached() override;
};

class CameraRender {
 public:
  // Runs `fn` once, after the next rendered frame of `camera` (a camera that is disabled or
  // destroyed keeps or drops it with itself). Null arguments raise ArgumentNullException.
  static void AfterNextRender(const std::shared_ptr<Camera>& camera, std::function<void(Camera&)> fn);
  // Engine use: renders every camera (the end-of-frame step); also callable by tests.
  static void RenderCameras();
  static int renderedFrames();
  static void ResetForTests();
};

}  // namespace engine
