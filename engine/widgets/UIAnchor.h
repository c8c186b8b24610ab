#pragma once
// Keeps its object at a side or corner of a container: a widget, a clipping panel, or (with
// none) the screen as the UI camera shows it. relativeOffset moves by a fraction of the
// container's size, pixelOffset by screen pixels (container pixels without a camera).
// The local z of the object is kept.
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

class Camera;

class UIAnchor : public MonoBehaviour {
 public:
  enum class Side : int { BottomLeft = 0, Left, TopLeft, Top, TopRight, Right, BottomRight, Bottom, Center };
  std::string typeName() const override { return "UIAnchor"; }

  Side side = Side::Center;
  Handle<Camera> uiCamera;       // empty: the camera that shows this object's layer
  Handle<GameObject> container;  // empty: the screen
  Vector2 relativeOffset;
  Vector2 pixelOffset;
  bool runOnlyOnce = true;

  // Positions the object now.
  void Apply();
  void Start() override { Apply(); }
  void Update() override;

 private:
  bool done_ = false;
};

}  // namespace engine
