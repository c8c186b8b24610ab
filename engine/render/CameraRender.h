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
// A camera whose target is a render texture and that has no image effect draws into it.
// Nothing of this runs until the first CameraEffect is attached, a callback is added or a
// render texture becomes a camera's target.
//
// The pixels come from the frame drawer (the software rasteriser of engine/raster installs
// one, see SetDrawers); without one a camera's image is its clear colour and the screen is
// opaque black. Nothing is drawn unless something asks for pixels.
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

  // Draws what `camera` shows onto width x height pixels (its view fills them), cleared by
  // its clear flags.
  using CameraDrawer = std::function<void(Camera& camera, std::vector<Color32>& pixels, int width, int height)>;
  // Draws the screen as the cameras show it, onto width x height pixels (the screen fills
  // them), starting from opaque black.
  using ScreenDrawer = std::function<void(std::vector<Color32>& pixels, int width, int height)>;
  static void SetDrawers(CameraDrawer camera, ScreenDrawer screen);
  static bool hasDrawers();
  // The camera's image drawn into `target` (the clear colour without a drawer).
  static void DrawCameraImage(Camera& camera, RenderTexture& target);
  // The screen drawn now at width x height (each 1..Texture::kMaxSize, else
  // ArgumentException): width * height pixels, bottom row first.
  static std::vector<Color32> DrawScreen(int width, int height);
  // Renders one camera now: with a render texture target it draws into it; effects and
  // callbacks wait for the frame's own render.
  static void RenderOne(Camera& camera);
  // Makes the end-of-frame render run (a camera got a render texture target).
  static void Hook();
  static void ResetForTests();
};

}  // namespace engine
