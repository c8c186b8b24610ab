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
//
// Hover: each frame the objects from the top hit up to the root that the pointer left get
// "pointer exit" (innermost first), those it came onto "pointer enter" (outermost first);
// objects above both stay. Drags: the press also finds the first IDragHandler upwards; once the
// pointer is pixelDragThreshold pixels from the press position it gets "begin drag", then "drag"
// on every move, and "end drag" at the release; a drag that began is no click. Selection: a
// press selects the first ISelectHandler upwards of the hit (nothing when there is none);
// SetSelectedGameObject sends "deselect" to the old selection and "select" to the new one.
// SendMove gives the selected object a "move" with a direction.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/render/Multicast.h"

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
  std::shared_ptr<GameObject> pointerEnter;  // the top hit the pointer is over
  std::shared_ptr<GameObject> pointerDrag;   // the drag handler found at the press
  std::vector<std::shared_ptr<GameObject>> hovered;  // pointerEnter and its parents that got enter
  bool dragging = false;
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

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

// Data of the selection and move events.
class BaseEventData {
 public:
  std::shared_ptr<GameObject> selectedObject;
  bool used = false;
  void Use() { used = true; }
};
class AxisEventData : public BaseEventData {
 public:
  enum class MoveDirection : int { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };
  MoveDirection moveDir = MoveDirection::None;
  Vector2 moveVector;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData& e) = 0;
};
class IMoveHandler {
 public:
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData& e) = 0;
};

// A click or finish event: listeners in the order added; ones added or removed while it runs
// take effect from the next Invoke.
template <class... A>
class CanvasEvent {
 public:
  using Fn = typename Multicast<A...>::Fn;
  // Returns an id for RemoveListener (0 for an empty callback, which is not added).
  int AddListener(Fn fn) { return listeners_.Add(std::move(fn)); }
  bool RemoveListener(int id) { return listeners_.Remove(id); }
  void RemoveAllListeners() { listeners_.Clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(A... args) const { listeners_.Invoke(args...); }

 private:
  Multicast<A...> listeners_;
};
using ClickEvent = CanvasEvent<>;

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
  std::shared_ptr<GameObject> currentSelectedGameObject() const;
  void SetSelectedGameObject(const std::shared_ptr<GameObject>& go);
  // A move event to the selected object; false when nothing is selected.
  bool SendMove(AxisEventData::MoveDirection dir);

  void OnEnable() override;
  void OnDisable() override;
  static void ResetForTests();

 protected:
  void OnAttached() override;

 private:
  void ProcessPointer(PointerEventData& p, bool pressed, bool released);
  void ProcessHover(PointerEventData& p, const std::shared_ptr<GameObject>& over);
  void ProcessDrag(PointerEventData& p);
  Handle<GameObject> selected_;
  bool selecting_ = false;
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
