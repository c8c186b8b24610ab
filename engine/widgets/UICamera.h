#pragma once
// The UI camera: turns touches and the mouse into widget events. Each frame (an engine
// service hook right after input is advanced, so before any Update) it casts a ray from every
// pointer through the UI cameras, deepest camera first, against the colliders on the
// camera's culling mask and event mask. For the UI event types the hit shown on top wins
// (higher panel depth, then higher widget depth, then nearer); for the world types the
// nearest hit wins. Hits outside a clipping panel's region are ignored. A collider without a
// widget on its object uses the lowest-depth widget below it, or depth 0.
//
// Events go to the hit object's behaviours as methods by name (SendMessage):
//   "OnPress" (true)   pointer down on the object
//   "OnDragStart"      the pointer moved further than the drag threshold while pressed
//   "OnDrag" (delta)   each later move while dragging
//   "OnDragEnd"        release after a drag
//   "OnPress" (false)  release
//   "OnClick"          release over the pressed object, unless it moved beyond the click
//                      threshold or the touch was cancelled
//   "OnDoubleClick"    after an OnClick on the object that had the previous click, no more
//                      than doubleClickTime (real time) after it (a third click starts over)
//   "OnLongPress" (true)  the press was held longPressTime (real time) without dragging or
//                      moving beyond the click threshold; (false) at the release of such a press
//   "OnDragOver" (dragged object)  while dragging, to the object the pointer comes onto
//   "OnDragOut" (dragged object)   while dragging, to the object the pointer leaves
// and the global drag notifications onDragStart / onDrag / onDragEnd hear every drag.
// Touches are used while there are any; otherwise mouse button 0 is the pointer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/render/Multicast.h"
#include "engine/render/Physics.h"

namespace engine {

class Camera;

class UICamera : public MonoBehaviour {
 public:
  enum class EventType : int { World_3D = 0, UI_3D = 1, World_2D = 2, UI_2D = 3 };
  enum class ClickNotification : int { None = 0, Always = 1, BasedOnDelta = 2 };

  struct MouseOrTouch {
    int id = 0;  // finger id; -1 for the left mouse button
    Vector2 pos, lastPos, delta, totalDelta;
    Handle<GameObject> current;  // under the pointer this frame
    Handle<GameObject> pressed;
    Handle<GameObject> dragged;
    bool pressStarted = false;
    bool dragStarted = false;
    ClickNotification clickNotification = ClickNotification::Always;
    float pressTime = 0;
    bool longPressSent = false;
    Handle<GameObject> dragOver;  // under the pointer at the last drag step
  };

  std::string typeName() const override { return "UICamera"; }

  EventType eventType = EventType::UI_3D;
  int eventReceiverMask = -1;
  bool useMouse = true;
  bool useTouch = true;
  float mouseDragThreshold = 4;
  float mouseClickThreshold = 10;
  float touchDragThreshold = 40;
  float touchClickThreshold = 40;
  float doubleClickTime = 0.25f;
  float longPressTime = 0.5f;

  std::shared_ptr<Camera> cachedCamera() const;

  // Live UI cameras, deepest camera first.
  static std::vector<std::shared_ptr<UICamera>> list();
  // The pointer whose event is being delivered (null outside event delivery).
  static MouseOrTouch* currentTouch();
  static int currentTouchID();
  // The hit of the last successful UI raycast.
  static const RaycastHit& lastHit();
  static Vector2 lastEventPosition();
  // The object under the mouse (or the last touch) at the last processed frame; a mouse that
  // stays still with its button unchanged is not cast again, so it keeps its last object.
  static std::shared_ptr<GameObject> hoveredObject();
  // Whether any pointer is now over an object the UI cameras can hit.
  static bool isOverUI();
  // Whether some pointer holds the object pressed.
  static bool IsPressed(const std::shared_ptr<GameObject>& go);
  // The object the UI cameras hit at a screen point (false, and hit untouched, when none).
  static bool Raycast(const Vector2& screenPos, RaycastHit* hit);
  // The UI camera (else any camera) whose culling mask has the layer; null when none.
  static std::shared_ptr<Camera> FindCameraForLayer(int layer);
  // Delivers an event by method name to an active object (exceptions are logged).
  static void Notify(const std::shared_ptr<GameObject>& go, const std::string& funcName, const Value& arg = {});

  // Global drag notifications (object, and the move for onDrag).
  static inline Multicast<std::shared_ptr<GameObject>> onDragStart;
  static inline Multicast<std::shared_ptr<GameObject>, Vector2> onDrag;
  static inline Multicast<std::shared_ptr<GameObject>> onDragEnd;

  // Dispatches this frame's input (the frame hook calls it, once per frame).
  static void ProcessFrame();
  static void ResetForTests();

 protected:
  void OnAttached() override;
};

// Per-object event slots. Get adds the listener when the object has none. Each slot holds
// one callback: assigning replaces the previous one. The slots "with parameter" receive the
// listener's one shared `parameter`, read when the event arrives.
class UIEventListener : public MonoBehaviour {
 public:
  using VoidDelegate = std::function<void(const std::shared_ptr<GameObject>&)>;
  using BoolDelegate = std::function<void(const std::shared_ptr<GameObject>&, bool)>;
  using VectorDelegate = std::function<void(const std::shared_ptr<GameObject>&, Vector2)>;
  using ParamDelegate = std::function<void(const std::shared_ptr<GameObject>&, const Value&)>;
  using BoolParamDelegate = std::function<void(const std::shared_ptr<GameObject>&, bool, const Value&)>;
  std::string typeName() const override { return "UIEventListener"; }

  Value parameter;
  VoidDelegate onClick;
  BoolDelegate onPress;
  VectorDelegate onDrag;
  VoidDelegate onDragStart;
  VoidDelegate onDragEnd;
  BoolDelegate onLongPress;
  ParamDelegate onClickParam;
  ParamDelegate onDoubleClickParam;
  BoolParamDelegate onPressParam;
  ParamDelegate onDragStartParam;
  ParamDelegate onDragParam;
  ParamDelegate onDragOverParam;
  ParamDelegate onDragOutParam;
  ParamDelegate onDragEndParam;

  // ArgumentNullException for a null object.
  static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<GameObject>& go);

 protected:
  void OnAttached() override;
};

}  // namespace engine
