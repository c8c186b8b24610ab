#pragma once
// CreateBlurBackground: the capture component on the UI camera's object. A request arms it
// (enables it); in the camera's next image step it copies the rendered image, blurs it when
// asked (shader "Hidden/FastBlur": pass 0 into a (w + 2) x (h + 2) texture, then two rounds
// of passes 1 and 2 at w x h), reads the result into a new RGB24 texture, hands that on and
// disarms itself. The rendered frame passes through unchanged; every render-texture temporary
// goes back to the pool within the step.
//
// w x h is the screen size, halved on devices with 2048 MB of memory or less. The texture goes
// to the requesting view, else the target widget (sized to the design size plus 2), else it
// becomes `cacheTexture` (the screenshot). A request that replaces an armed view request keeps
// that view waiting: at the capture it gets its own blurred texture too, so it shows again.
// Without the blur shader the blurred paths fall back to the plain capture. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"
#include "engine/render/CameraRender.h"

namespace engine {
class Material;
class Texture2D;
class UITexture;
}  // namespace engine

class CreateBlurBackground : public engine::CameraEffect {
 public:
  // A view's receiver of its capture (LuaView.CreateBlurbackgroundEnd).
  using Receiver = std::function<void(const std::shared_ptr<engine::Texture2D>&)>;

  std::string typeName() const override { return "CreateBlurBackground"; }

  // The view that receives the capture (empty: none).
  Receiver backgroundOwner;
  engine::Handle<engine::UITexture> targetTexture;
  bool withBlur = false;
  bool thridBlur = false;
  // The last capture that had no receiver.
  std::shared_ptr<engine::Texture2D> cacheTexture;
  engine::Handle<engine::UITexture> thridTexture;

  // A capture for the view's receiver, blurred as asked.
  void StartCreateBackground(Receiver luaView, bool withBlur);
  // A blurred capture that becomes blurUITexture's main texture.
  void StartBackground(const std::shared_ptr<engine::UITexture>& blurUITexture);
  // A capture for targetTtexture (null: into cacheTexture), blurred as asked.
  void StartScreenshot(const std::shared_ptr<engine::UITexture>& targetTtexture, bool withBlur);

  // The three capture paths of the image step.
  void CreatBlurBackground(const std::shared_ptr<engine::RenderTexture>& source,
                           const std::shared_ptr<engine::RenderTexture>& destination);
  void CreatThridBackground(const std::shared_ptr<engine::RenderTexture>& source,
                            const std::shared_ptr<engine::RenderTexture>& destination);
  void CreatBackground(const std::shared_ptr<engine::RenderTexture>& source,
                       const std::shared_ptr<engine::RenderTexture>& destination);

  bool HasImageEffect() const override { return true; }
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;

  // The capture size: the screen, halved (at least 1) at 2048 MB of memory or less.
  static int CaptureWidth();
  static int CaptureHeight();
  // The blur material, made once from "Hidden/FastBlur"; null while the shader is missing.
  static std::shared_ptr<engine::Material> blurMaterial();
  static void ResetForTests();

 private:
  struct Pending {
    Receiver receiver;
    bool withBlur;
  };
  void Arm(Receiver owner, const std::shared_ptr<engine::UITexture>& target, bool blur, bool thrid);
  // The capture read back into a new RGB24 texture; blurred when asked and the shader exists.
  static std::shared_ptr<engine::Texture2D> Capture(const std::shared_ptr<engine::RenderTexture>& source, bool blur);
  void Finish(const std::shared_ptr<engine::RenderTexture>& source, const std::shared_ptr<engine::RenderTexture>& destination,
              const std::shared_ptr<engine::Texture2D>& texture, bool thrid);
  std::vector<Pending> pending_;
};
