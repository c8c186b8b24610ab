#pragma once
// LoadingTextEffect: the blur view (layer OutMainUICamera, not full-screen). While shown it
// keeps the text-effect camera rendering into a design-size render texture and every
// 0.015 s runs a two-iteration fast blur of it at half screen resolution with the shader
// "Hidden/FastBlur" (pass 0 down-samples, passes 1 and 2 blur vertically and horizontally,
// driven by the vector "_Parameter"), handing the result to the loading view's blur texture.
#include <cstdint>
#include <memory>

#include "ui/View.h"

namespace engine {
class Material;
class RenderTexture;
}  // namespace engine

class LoadingTextEffect : public View {
 public:
  static constexpr const char* kName = "LoadingTextEffect";
  static constexpr UILayer kLayer = UILayer::OutMainUICamera;
  static constexpr const char* kShader = "Hidden/FastBlur";
  static constexpr float kBlurSeconds = 0.015f;

  LoadingTextEffect();
  ~LoadingTextEffect() override;

  std::shared_ptr<engine::RenderTexture> source;
  std::shared_ptr<engine::RenderTexture> destination;
  // Created once from kShader, shared by every instance.
  static std::shared_ptr<engine::Material>& blurMaterial();
  int32_t fontEffectTimmer = -1;

  void Show(const Args& data) override;
  void Hide() override;
  // One blur step (each timer call).
  void FontEffectCallBack();

  // Registers kShader by name when it is not registered yet.
  static void RegisterShader();
  static void ResetForTests();

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
