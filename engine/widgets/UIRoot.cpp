/*
 * Decides how many UI pixels the screen height stands for and scales the root to match.
 * activeScaling resolves the style for the platform, activeHeight combines it with the screen
 * size, and both UpdateScale and pixelSizeAdjustment build on that result. Nothing is cached, so a
 * resized screen or an edited field counts at the next call.
 */
#include "engine/widgets/UIRoot.h"

#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Screen.h"

namespace engine {

UIRoot::Scaling UIRoot::activeScaling() const {
  if (scalingStyle != Scaling::ConstrainedOnMobiles) return scalingStyle;
  const auto p = Application::platform();
  return (p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer) ? Scaling::Constrained : Scaling::Flexible;
}

int UIRoot::activeHeight() const {
  const auto screen = DeviceProfile::CurrentScreen();
  const int sw = screen.width, sh = screen.height;
  if (sw <= 0 || sh <= 0) return manualHeight;
  if (activeScaling() == Scaling::Flexible) {
    if (sh < minimumHeight) return minimumHeight;
    if (sh > maximumHeight) return maximumHeight;
    return sh;
  }
  // Width 1280 on a 1024 x 768 screen gives 1280 * 768 / 1024 = 960. Double arithmetic keeps the
  // product from overflowing int.
  const double widthBased = static_cast<double>(manualWidth) * sh / sw;
  if (fitWidth && fitHeight) {
    // Fit whichever side keeps the design rectangle on screen.
    const double screenAspect = static_cast<double>(sw) / sh;
    const double designAspect = manualHeight > 0 ? static_cast<double>(manualWidth) / manualHeight : screenAspect;
    // That 4:3 screen (1.33) is narrower than 1280 x 720 (1.78), so the height grows to 960 and
    // the full width fits; wider screens keep 720.
    return screenAspect < designAspect ? checked::RoundToInt32(widthBased) : manualHeight;
  }
  if (fitWidth) return checked::RoundToInt32(widthBased);
  return manualHeight;
}

float UIRoot::pixelSizeAdjustment() const {
  const int sh = Screen::height();
  return sh > 0 ? static_cast<float>(activeHeight()) / static_cast<float>(sh) : 1.0f;
}

float UIRoot::GetPixelSizeAdjustment(const std::shared_ptr<GameObject>& go) {
  if (!go) return 1.0f;
  auto root = go->GetComponentInParent<UIRoot>(true);
  return root ? root->pixelSizeAdjustment() : 1.0f;
}

void UIRoot::UpdateScale() {
  const int h = activeHeight();
  if (h <= 0) return;  // nothing sensible to scale to
  const float s = 2.0f / static_cast<float>(h);
  transform()->setLocalScale({s, s, s});
}

std::vector<std::shared_ptr<UIRoot>> UIRoot::list() {
  std::vector<std::shared_ptr<UIRoot>> out;
  for (auto& r : Object::FindObjectsOfType<UIRoot>(false))
    if (r->enabled()) out.push_back(r);
  return out;
}

}  // namespace engine
