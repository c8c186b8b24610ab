#pragma once
// The UI root: scales its object so that a UI camera with orthographic size 1 shows
// `activeHeight` UI pixels over the screen height (local scale 2 / activeHeight).
//
// activeHeight by scaling style:
//   Flexible      the screen height, kept within minimumHeight..maximumHeight
//   Constrained   fitWidth only: manualWidth * screen height / screen width (the width fits);
//                 fitHeight only, or neither: manualHeight; both: whichever of the two
//                 keeps the whole design size on the screen
//   ConstrainedOnMobiles  Constrained on Android and iPhone, Flexible elsewhere
// A screen of zero size leaves activeHeight at manualHeight.
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"

namespace engine {

class GameObject;

class UIRoot : public MonoBehaviour {
 public:
  enum class Scaling : int { Flexible = 0, Constrained = 1, ConstrainedOnMobiles = 2 };
  std::string typeName() const override { return "UIRoot"; }

  Scaling scalingStyle = Scaling::Flexible;
  int manualWidth = 1280;
  int manualHeight = 720;
  int minimumHeight = 320;
  int maximumHeight = 1536;
  bool fitWidth = false;
  bool fitHeight = true;

  Scaling activeScaling() const;
  int activeHeight() const;
  // UI pixels per screen pixel: activeHeight / screen height (1 for a zero-height screen).
  float pixelSizeAdjustment() const;
  // The adjustment of the root above `go`, or 1 when there is none.
  static float GetPixelSizeAdjustment(const std::shared_ptr<GameObject>& go);
  // Applies the scale now (Start and every Update do it too).
  void UpdateScale();

  void Start() override { UpdateScale(); }
  void Update() override { UpdateScale(); }

  // Live roots.
  static std::vector<std::shared_ptr<UIRoot>> list();
};

}  // namespace engine
