#pragma once
// Pointer events of the canvas UI. Each frame (an engine service hook right after input is
// advanced) the current event system raycasts every pointer (touches while there are any,
// else the left mouse button as pointer -1) against the graphics of the canvases that have
// a GraphicRaycaster: canvases of higher sortingOrder first, then graphics later in the
// hierarchy (drawn on top) first. Tests can replace the raycast with their own results.
//
// Press: "pointer down" goes to the first object, from the hit upwards, with an enabled
// IPointerDownHandler; that object (or, without one, the first IPointerClickHandler
// upwards) becomes the pressed object. Release: "pointer up" goes to the pressed object,
// and "click" too when the click handler above the object now under the pointer is the
// pressed one.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

struct RaycastResult {
  std::shared_ptr<GameObject> gameObject;
  float distance = 0;
  int depth = 0;
  int sortingOrder = 0;
  Vector2 screenPosition;
  int index = 0;
  bool isValid() const { return gameObject != nullptr; }
};

class PointerEventData {
 public:
  enum class InputButton : int { Left = 0, Right = 1, Middle = 2 };
  int pointerId = -1;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  InputButton button = InputButton::Left;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::shared_ptr<GameObject> pointerPress;     // the pressed handler object
  std::shared_ptr<GameObject> rawPointerPress;  // what was hit at the press
  std::shared_ptr<GameObject> lastPress;
  int clickCount = 0;
  float clickTime = 0;
  bool eligibleForClick = false;
  bool used = false;
  void Use() { used = true; }
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};

class ExecuteEvents {
 public:
  // The first object from `go` upwards with an enabled component implementing H.
  template <class H>
  static std::shared_ptr<GameObject> GetEventHandler(const std::shared_ptr<GameObject>& go);
  // Calls fn on every enabled H of `go`; false when there is none. Exceptions are logged.
  template <class H, class F>
  static bool Execute(const std::shared_ptr<GameObject>& go, F&& fn);
  // Execute on the first object upwards that handles H; that object, or null.
  template <class H, class F>
  static std::shared_ptr<GameObject> ExecuteHierarchy(const std::shared_ptr<GameObject>& go, F&& fn);

 private:
  static void LogHandlerException(const std::exception& e);
  template <class H>
  static std::vector<H*> Handlers(const std::shared_ptr<GameObject>& go);
};

class EventSystem : public MonoBehaviour {
 public:
  using RaycastFn = std::function<std::vector<RaycastResult>(const PointerEventData&)>;
  std::string typeName() const override { return "EventSystem"; }

  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;
  // Set: used instead of the graphic raycast (tests inject hits this way).
  RaycastFn raycastOverride;

  // The enabled event system (the most recently enabled one), or null.
  static std::shared_ptr<EventSystem> current();
  // Every hit at the pointer, top first.
  std::vector<RaycastResult> RaycastAll(const PointerEventData& data) const;
  // The raycast of the canvases alone (no override).
  static std::vector<RaycastResult> RaycastGraphics(const Vector2& screenPos);
  // Whether the pointer (-1: the mouse) was over a hit at the last processed frame.
  bool IsPointerOverGameObject(int pointerId = -1) const;
  // Dispatches this frame's pointer input (once per frame).
  void Process();

  void OnEnable() override;
  void OnDisable() override;
  static void ResetForTests();

 protected:
  void OnAttached() override;

 private:
  void ProcessPointer(PointerEventData& p, bool pressed, bool released);
  std::map<int, PointerEventData> pointers_;
  std::map<int, bool> over_;
  int lastFrame_ = -1;
};

// ---- templates ----------------------------------------------------------------------------

template <class H>
std::vector<H*> ExecuteEvents::Handlers(const std::shared_ptr<GameObject>& go) {
  std::vector<H*> out;
  if (!go || go->destroyed() || !go->activeInHierarchy()) return out;
  for (auto& c : go->components()) {
    auto* h = dynamic_cast<H*>(c.get());
    if (!h || c->destroyed()) continue;
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
    out.push_back(h);
  }
  return out;
}

template <class H>
std::shared_ptr<GameObject> ExecuteEvents::GetEventHandler(const std::shared_ptr<GameObject>& go) {
  for (auto g = go; g; g = g->transform()->parentObject()) {
    if (!Handlers<H>(g).empty()) return g;
  }
  return nullptr;
}

template <class H, class F>
bool ExecuteEvents::Execute(const std::shared_ptr<GameObject>& go, F&& fn) {
  auto hs = Handlers<H>(go);
  for (H* h : hs) {
    try {
      fn(*h);
    } catch (const std::exception& e) {
      LogHandlerException(e);
    }
  }
  return !hs.empty();
}

template <class H, class F>
std::shared_ptr<GameObject> ExecuteEvents::ExecuteHierarchy(const std::shared_ptr<GameObject>& go, F&& fn) {
  auto target = GetEventHandler<H>(go);
  if (target) Execute<H>(target, std::forward<F>(fn));
  return target;
}

}  // namespace engine
