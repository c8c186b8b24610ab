/*
 * Turns mouse and touch input into UI events sent to the objects under the pointer. Once per
 * frame, a service hook runs ProcessFrame, which takes its settings from the deepest live UI
 * camera, raycasts each pointer to find its object, and then runs press, drag, long press, release
 * and click handling. All cameras share one static state, which holds the pointers, the last hit
 * and the last click. Events go out by method name through Notify, and UIEventListener registers
 * methods under those names that forward to its callback slots.
 */
#include "engine/widgets/UICamera.h"

#include <algorithm>
#include <climits>
#include <deque>

#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

namespace {

// An entry of a camera walk. The depth is copied so that sorting doesn't ask the Camera again, and
// the plain pointer is valid only during the walk.
struct LiveCamera {
  float depth;
  UICamera* camera;
};

struct CameraState {
  std::vector<std::weak_ptr<UICamera>> cameras;
  // Buffers of the camera walks, one per nesting level (an event handler may raycast while a
  // walk is running); kept across frames so that a walk allocates nothing once warm. A deque
  // keeps the outer buffers in place when a nested walk adds a level.
  std::deque<std::vector<LiveCamera>> walkBuffers;
  // The number of walks now running, which is also the index of the buffer that the next walk
  // uses.
  size_t walking = 0;
  std::map<int, UICamera::MouseOrTouch> touches;
  UICamera::MouseOrTouch mouse;
  bool mouseSeen = false;
  // Set only while ProcessPointer runs; outside it, currentTouch() returns null.
  UICamera::MouseOrTouch* current = nullptr;
  RaycastHit lastHit;
  Vector2 lastEventPosition;
  Handle<GameObject> hovered;
  bool hookInstalled = false;
  // The last click, for double clicks (touches end with their click, so it lives here).
  Handle<GameObject> lastClick;
  float lastClickTime = 0;
};

CameraState& C() {
  static CameraState s;
  return s;
}

// Sorts hits by panel first and widget second; a widget without a panel counts as panel depth 0.
struct DepthKey {
  int panelDepth = 0;
  int widgetDepth = 0;
};

// The live UI cameras (active, enabled, with an enabled Camera), deepest camera first, equal
// depths in registration order. `fn(UICamera&, Camera&)` returns true to stop the walk; it must
// not destroy objects (the walk holds plain pointers; their objects keep the cameras alive).
template <class F>
void WalkCameras(F&& fn) {
  auto& s = C();
  // A nested walk takes the next buffer. With one walk running, walking is 1, so the inner walk
  // uses walkBuffers[1] and leaves the outer list untouched.
  if (s.walkBuffers.size() <= s.walking) s.walkBuffers.emplace_back();
  auto& live = s.walkBuffers[s.walking];
  live.clear();
  for (auto& w : s.cameras) {
    auto c = w.lock();
    if (!c || c->destroyed() || !c->ownerUnchecked() || !c->isActiveAndEnabled()) continue;
    auto cam = c->cachedCamera();
    if (!cam || !cam->enabled()) continue;
    // Insertion keeps the order stable without the scratch memory of std::stable_sort.
    LiveCamera entry{cam->depth(), c.get()};
    // The comparison is reversed for descending depth, and upper_bound inserts behind equals:
    // adding a second camera of depth 3 to 3, 1 gives 3, 3, 1 with the newcomer in the middle.
    auto at = std::upper_bound(live.begin(), live.end(), entry,
                               [](const LiveCamera& a, const LiveCamera& b) { return a.depth > b.depth; });
    live.insert(at, entry);
  }
  ++s.walking;
  // Gives the buffer back on each way out, including an early stop or an exception from fn.
  struct Leave {
    CameraState& s;
    ~Leave() { --s.walking; }
  } leave{s};
  for (size_t i = 0; i < live.size(); ++i) {
    UICamera* uc = live[i].camera;
    // Looked up again because an earlier call of fn may have removed the Camera component.
    auto cam = uc->cachedCamera();
    if (!cam) continue;
    if (fn(*uc, *cam)) return;
  }
}

// Finds the depth by which a hit object competes with others. An enabled widget on the object
// itself decides; otherwise the lowest enabled widget among its children does, so a button with
// children at depths 4 and 7 counts as 4. An object without widgets takes its panel's depth and
// widget depth 0.
DepthKey RaycastDepth(const std::shared_ptr<GameObject>& go) {
  auto key = [](const UIWidget& w) {
    auto p = w.panel();
    return DepthKey{p ? p->depth() : 0, w.depth()};
  };
  if (auto w = go->GetComponent<UIWidget>(); w && w->enabled()) return key(*w);
  bool found = false;
  DepthKey best;
  for (auto& w : go->GetComponentsInChildren<UIWidget>(false)) {
    if (!w->enabled()) continue;
    DepthKey k = key(*w);
    if (!found || k.panelDepth < best.panelDepth || (k.panelDepth == best.panelDepth && k.widgetDepth < best.widgetDepth)) {
      best = k;
      found = true;
    }
  }
  if (found) return best;
  auto p = go->GetComponentInParent<UIPanel>(true);
  return {p ? p->depth() : 0, 0};
}

// Release and press handling of one pointer.
void ProcessPointer(UICamera::MouseOrTouch& t, bool pressed, bool released, bool canceled, const UICamera& settings,
                    bool isMouse) {
  // Needs t.current and t.delta already updated for this frame. A press and a release in the same
  // frame are both handled, in that order.
  auto& s = C();
  s.current = &t;
  s.lastEventPosition = t.pos;
  const float dragThreshold = isMouse ? settings.mouseDragThreshold : settings.touchDragThreshold;
  const float clickThreshold = isMouse ? settings.mouseClickThreshold : settings.touchClickThreshold;
  if (pressed) {
    t.pressStarted = true;
    t.dragStarted = false;
    t.totalDelta = {};
    // The pressed and dragged objects are fixed here, so later drag and release events go to them
    // even after the pointer has left.
    t.pressed = t.current;
    t.dragged = t.current;
    t.clickNotification = UICamera::ClickNotification::Always;
    t.pressTime = Time::realtimeSinceStartup();
    t.longPressSent = false;
    t.dragOver = t.current;
    UICamera::Notify(t.pressed.lock(), "OnPress", Value(true));
  } else if (t.pressStarted && t.delta.sqrMagnitude() > 0) {
    t.totalDelta += t.delta;
    // This is the distance from the press point, not the path length: 10 pixels right and 10 back
    // give 0.
    const float moved = t.totalDelta.magnitude();
    auto dragged = t.dragged.lock();
    // OnDragStart comes once per press, and the same frame goes on to send the first OnDrag.
    if (!t.dragStarted && moved > dragThreshold) {
      t.dragStarted = true;
      UICamera::Notify(dragged, "OnDragStart");
      if (dragged) UICamera::onDragStart.Invoke(dragged);
    }
    if (t.dragStarted) {
      UICamera::Notify(dragged, "OnDrag", Value(t.delta));
      if (dragged) UICamera::onDrag.Invoke(dragged, t.delta);
      // The pointer moved from one object onto another while dragging.
      auto before = t.dragOver.lock();
      auto now = t.current.lock();
      if (before != now) {
        // Stored before the events go out, so each change of object is reported once.
        t.dragOver = t.current;
        if (before) UICamera::Notify(before, "OnDragOut", dragged ? Value(dragged) : Value());
        if (now) UICamera::Notify(now, "OnDragOver", dragged ? Value(dragged) : Value());
      }
    }
    // Lasts until the next press, so moving too far and coming back doesn't bring the click back.
    if (moved > clickThreshold) t.clickNotification = UICamera::ClickNotification::None;
  }
  // Sent once per press, while the pointer is held without a drag and within the click distance.
  // It needs no movement, so it depends on this running every frame.
  if (!pressed && !released && t.pressStarted && !t.longPressSent && !t.dragStarted &&
      t.clickNotification != UICamera::ClickNotification::None &&
      Time::realtimeSinceStartup() - t.pressTime >= settings.longPressTime) {
    t.longPressSent = true;
    UICamera::Notify(t.pressed.lock(), "OnLongPress", Value(true));
  }
  if (released && t.pressStarted) {
    // Cleared before the events, so IsPressed already answers false for this pointer inside the
    // release handlers.
    t.pressStarted = false;
    auto dragged = t.dragged.lock();
    auto pressedGo = t.pressed.lock();
    if (t.dragStarted) {
      UICamera::Notify(dragged, "OnDragEnd");
      if (dragged) UICamera::onDragEnd.Invoke(dragged);
    }
    // Sent wherever the pointer is released, so an object that saw the press can return to its
    // normal look. A drag has already had its OnDragEnd by now, and a click follows later.
    UICamera::Notify(pressedGo, "OnPress", Value(false));
    if (t.longPressSent) UICamera::Notify(pressedGo, "OnLongPress", Value(false));
    auto over = t.current.lock();
    // A click needs the release over the pressed object. A canceled touch still sends the release
    // events above but never a click.
    if (!canceled && pressedGo && pressedGo == over && t.clickNotification != UICamera::ClickNotification::None) {
      const float now = Time::realtimeSinceStartup();
      // With a doubleClickTime of 0.3, clicks on one object at 1.0 s and 1.2 s make a double
      // click. The second click sends OnClick as well, and lastClick is then cleared so that a
      // third click starts a new pair.
      const bool isDouble = s.lastClick.lock() == pressedGo && now - s.lastClickTime <= settings.doubleClickTime;
      UICamera::Notify(pressedGo, "OnClick");
      if (isDouble) {
        s.lastClick.reset();
        UICamera::Notify(pressedGo, "OnDoubleClick");
      } else {
        s.lastClick = pressedGo;
        s.lastClickTime = now;
      }
    }
    t.pressed.reset();
    t.dragged.reset();
    t.dragStarted = false;
  }
  s.current = nullptr;
}

// Moves a pointer to pos and finds the object under it. A fresh pointer has no earlier position,
// so its delta is zero; otherwise a move from (100, 50) to (104, 50) gives a delta of (4, 0).
void UpdatePointer(UICamera::MouseOrTouch& t, const Vector2& pos, bool fresh) {
  t.lastPos = fresh ? pos : t.pos;
  t.delta = fresh ? Vector2{} : pos - t.pos;
  t.pos = pos;
  RaycastHit hit;
  if (UICamera::Raycast(pos, &hit)) {
    t.current = hit.gameObject();
  } else {
    t.current.reset();
  }
}

}  // namespace

void UICamera::OnAttached() {
  auto& s = C();
  // Entries of dead cameras are dropped whenever a new one attaches, so the list doesn't grow with
  // each scene.
  std::erase_if(s.cameras, [](const std::weak_ptr<UICamera>& w) {
    auto c = w.lock();
    return !c || c->destroyed();
  });
  s.cameras.push_back(std::static_pointer_cast<UICamera>(shared_from_this()));
  if (!s.hookInstalled) {
    // Input advances in its own service hook; make sure it runs before this one.
    Application::InstallServiceHooks();
    Engine::Instance().AddServiceHook(FramePhase::Begin, [] { UICamera::ProcessFrame(); });
    // ResetForTests leaves this flag alone, since clearing it would make the next camera install a
    // second hook and process each frame twice.
    s.hookInstalled = true;
  }
}

std::shared_ptr<Camera> UICamera::cachedCamera() const { return GetComponent<Camera>(); }

std::vector<std::shared_ptr<UICamera>> UICamera::list() {
  std::vector<std::shared_ptr<UICamera>> out;
  WalkCameras([&](UICamera& uc, Camera&) {
    out.push_back(std::static_pointer_cast<UICamera>(uc.shared_from_this()));
    return false;
  });
  return out;
}

UICamera::MouseOrTouch* UICamera::currentTouch() { return C().current; }
// INT_MIN means no pointer is being handled; -1 can't serve for that because it is the mouse's id.
int UICamera::currentTouchID() { return C().current ? C().current->id : INT_MIN; }
const RaycastHit& UICamera::lastHit() { return C().lastHit; }
Vector2 UICamera::lastEventPosition() { return C().lastEventPosition; }
std::shared_ptr<GameObject> UICamera::hoveredObject() { return C().hovered.lock(); }

// UI cameras are tried first, deepest first, and then any camera whose mask has the layer. The
// result is null if none has it.
std::shared_ptr<Camera> UICamera::FindCameraForLayer(int layer) {
  const uint32_t bit = 1u << static_cast<uint32_t>(layer);
  std::shared_ptr<Camera> found;
  WalkCameras([&](UICamera&, Camera& cam) {
    if (!(static_cast<uint32_t>(cam.cullingMask()) & bit)) return false;
    found = std::static_pointer_cast<Camera>(cam.shared_from_this());
    return true;
  });
  if (found) return found;
  for (auto& c : Camera::allCameras())
    if (static_cast<uint32_t>(c->cullingMask()) & bit) return c;
  return nullptr;
}

// Finds the topmost object at a screen point. The deepest camera with an unclipped hit wins
// outright, so cameras below it are asked only if it hits nothing. On a miss, neither out nor
// lastHit changes.
bool UICamera::Raycast(const Vector2& screenPos, RaycastHit* out) {
  bool hitAny = false;
  WalkCameras([&](UICamera& uc, Camera& cam) {
    if (cam.isDegenerate() || !cam.pixelRect().Contains(screenPos)) return false;
    const Ray ray = cam.ScreenPointToRay(Vector3(screenPos.x, screenPos.y, 0));
    // An object must be both drawn by the camera and accepted by the receiver mask.
    const int mask = cam.cullingMask() & uc.eventReceiverMask;
    // The ray covers the depth range between the two clip planes.
    const float dist = cam.farClipPlane() - cam.nearClipPlane();
    struct Candidate {
      RaycastHit hit;
      DepthKey key;
    };
    std::vector<Candidate> hits;
    for (auto& h : Physics::RaycastAll(ray, dist, mask)) {
      auto go = h.gameObject();
      if (!go->activeInHierarchy()) continue;
      auto panel = go->GetComponentInParent<UIPanel>(true);
      if (panel && !panel->IsVisible(h.point)) continue;  // clipped away
      hits.push_back({h, RaycastDepth(go)});
    }
    if (hits.empty()) return false;
    const bool ui = uc.eventType == EventType::UI_3D || uc.eventType == EventType::UI_2D;
    // For UI event types, depth outranks distance: a widget at panel depth 2 beats a nearer one at
    // panel depth 1. Distance decides between equal depths, and it is the only key for the other
    // event types.
    std::stable_sort(hits.begin(), hits.end(), [ui](const Candidate& a, const Candidate& b) {
      if (ui) {
        if (a.key.panelDepth != b.key.panelDepth) return a.key.panelDepth > b.key.panelDepth;
        if (a.key.widgetDepth != b.key.widgetDepth) return a.key.widgetDepth > b.key.widgetDepth;
      }
      return a.hit.distance < b.hit.distance;
    });
    C().lastHit = hits.front().hit;
    if (out) *out = hits.front().hit;
    hitAny = true;
    return true;
  });
  return hitAny;
}

void UICamera::Notify(const std::shared_ptr<GameObject>& go, const std::string& funcName, const Value& arg) {
  // An earlier handler may have destroyed or deactivated the object, so this is checked before
  // each event.
  if (!go || go->destroyed() || !go->activeInHierarchy()) return;
  try {
    go->SendMessage(funcName, arg, SendMessageOptions::DontRequireReceiver);
  } catch (const std::exception& e) {
    // A throwing handler is logged here, so the rest of the pointer's handling still runs.
    Debug::LogException(e, "in UI event " + funcName);
  }
}

bool UICamera::isOverUI() {
  // While fingers are down only their positions count, not the mouse. Each test is a real Raycast
  // and so may change lastHit.
  const int n = Input::touchCount();
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      if (Raycast(Input::GetTouch(i).position, nullptr)) return true;
    }
    return false;
  }
  Vector3 m = Input::mousePosition();
  return Raycast(Vector2(m.x, m.y), nullptr);
}

bool UICamera::IsPressed(const std::shared_ptr<GameObject>& go) {
  if (!go) return false;
  auto& s = C();
  for (auto& [id, t] : s.touches)
    if (t.pressStarted && t.pressed.lock() == go) return true;
  return s.mouse.pressStarted && s.mouse.pressed.lock() == go;
}

// Runs one frame of input. The walk only picks the settings camera and ends before an event is
// sent, so handlers are free to destroy cameras.
void UICamera::ProcessFrame() {
  auto& s = C();
  // The deepest camera's settings apply; held, since an event handler may destroy it.
  std::shared_ptr<UICamera> first;
  WalkCameras([&](UICamera& uc, Camera&) {
    first = std::static_pointer_cast<UICamera>(uc.shared_from_this());
    return true;
  });
  if (!first) return;
  const UICamera& settings = *first;
  const int n = Input::touchCount();
  if (settings.useTouch && n > 0) {
    for (int i = 0; i < n; ++i) {
      const Touch touch = Input::GetTouch(i);
      const bool began = touch.phase == TouchPhase::Began;
      const bool canceled = touch.phase == TouchPhase::Canceled;
      const bool ended = touch.phase == TouchPhase::Ended || canceled;
      auto& t = s.touches[touch.fingerId];
      // Finger ids can be used again, so a new touch must not inherit the state of an old one.
      if (began) t = MouseOrTouch{};
      t.id = touch.fingerId;
      UpdatePointer(t, touch.position, began);
      // Set before the events go out, so that handlers reading hoveredObject() see this frame's
      // object.
      s.hovered = t.current;
      ProcessPointer(t, began, ended, canceled, settings, false);
      // Erased last, because ProcessPointer works on this very entry.
      if (ended) s.touches.erase(touch.fingerId);
    }
    // Active touches take the frame, and the mouse isn't processed at all.
    return;
  }
  if (!settings.useMouse) return;
  const Vector3 m = Input::mousePosition();
  const Vector2 pos(m.x, m.y);
  const bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0);
  s.mouse.id = -1;
  // A mouse that neither moved nor changed its button keeps the object it was over: casting
  // again every frame would cost each idle frame its allocations, and nothing reads the hit
  // before the mouse moves or its button changes.
  if (!s.mouseSeen || down || up || !(pos == s.mouse.pos)) {
    // The first sample is treated as fresh; otherwise the pointer would seem to jump from its
    // default position.
    UpdatePointer(s.mouse, pos, !s.mouseSeen);
  } else {
    s.mouse.lastPos = s.mouse.pos;
    s.mouse.delta = {};
  }
  s.mouseSeen = true;
  s.hovered = s.mouse.current;
  // Also called for a resting mouse, since a long press comes due without any movement.
  ProcessPointer(s.mouse, down, up, false, settings, true);
}

// Drops the cameras, the pointer state and the subscribers of the static drag events, so nothing
// carries over into the next test.
void UICamera::ResetForTests() {
  auto& s = C();
  s.cameras.clear();
  s.walkBuffers.clear();
  s.walking = 0;
  s.touches.clear();
  s.mouse = MouseOrTouch{};
  s.mouseSeen = false;
  s.current = nullptr;
  s.lastHit = RaycastHit{};
  s.lastEventPosition = {};
  s.hovered.reset();
  s.lastClick.reset();
  s.lastClickTime = 0;
  onDragStart.Clear();
  onDrag.Clear();
  onDragEnd.Clear();
}

// ---- UIEventListener ------------------------------------------------------------------------

std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<GameObject>& go) {
  if (!go) errors::ArgumentNull("go");
  // An existing listener is reused, so all callers for one object share its slots, and assigning a
  // slot replaces the callback set before.
  if (auto l = go->GetComponent<UIEventListener>()) return l;
  return go->AddComponent<UIEventListener>();
}

void UIEventListener::OnAttached() {
  // Each slot is copied before the call: a handler may reassign its own slot, which would
  // otherwise destroy the closure that is running.
  RegisterMethod("OnClick", [this](const Value&) {
    if (auto fn = onClick) fn(gameObject());
    // The parameter is read when the event arrives, so changing it later affects handlers already
    // assigned.
    if (auto fn = onClickParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnDoubleClick", [this](const Value&) {
    if (auto fn = onDoubleClickParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnPress", [this](const Value& v) {
    // An argument that isn't a Bool counts as a release.
    const bool down = v.is(Value::Kind::Bool) && v.asBool();
    if (auto fn = onPress) fn(gameObject(), down);
    if (auto fn = onPressParam) fn(gameObject(), down, Value(parameter));
  });
  RegisterMethod("OnLongPress", [this](const Value& v) {
    if (auto fn = onLongPress) fn(gameObject(), v.is(Value::Kind::Bool) && v.asBool());
  });
  RegisterMethod("OnDrag", [this](const Value& v) {
    // A missing or wrong argument becomes a zero delta, so the handler is called all the same.
    if (auto fn = onDrag) fn(gameObject(), v.is(Value::Kind::Vector2) ? v.asVector2() : Vector2{});
    if (auto fn = onDragParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnDragStart", [this](const Value&) {
    if (auto fn = onDragStart) fn(gameObject());
    if (auto fn = onDragStartParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnDragEnd", [this](const Value&) {
    if (auto fn = onDragEnd) fn(gameObject());
    if (auto fn = onDragEndParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnDragOver", [this](const Value&) {
    // The callback gets this object and its parameter; the dragged object that Notify passes along
    // isn't forwarded.
    if (auto fn = onDragOverParam) fn(gameObject(), Value(parameter));
  });
  RegisterMethod("OnDragOut", [this](const Value&) {
    if (auto fn = onDragOutParam) fn(gameObject(), Value(parameter));
  });
}

}  // namespace engine
