/*
 * Turns touch and mouse input into pointer, drag, click and selection events. Once a frame a
 * service hook picks the current event system and runs Process, which updates one stored record
 * per finger, or one for the mouse. ProcessPointer raycasts at the record's position, then handles
 * hover, press, drag and release in that order. The records persist between frames, because hover
 * changes, drag distance and repeated clicks are judged against earlier input. The list of enabled
 * systems is shared by the whole process.
 */
#include "engine/canvas/EventSystem.h"

#include <algorithm>

#include "engine/canvas/CanvasUI.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
// Shared by the event systems. The weak pointers keep the list from holding a system alive.
struct EsState {
  std::vector<std::weak_ptr<EventSystem>> enabled;  // in enable order
  bool hookInstalled = false;
};
EsState& S() {
  static EsState s;
  return s;
}

// Graphics of a canvas in hierarchy order (later is drawn on top), not entering nested
// canvases that have their own raycaster.
void CollectGraphics(const std::shared_ptr<GameObject>& go, bool root, std::vector<std::shared_ptr<Graphic>>& out) {
  if (!go->activeInHierarchy()) return;
  // Such a canvas gets its own turn in RaycastGraphics, so entering it here would list its
  // graphics twice. One without a raycaster is entered, and its graphics count towards the outer
  // canvas.
  if (!root && go->GetComponent<Canvas>() && go->GetComponent<GraphicRaycaster>()) return;
  for (auto& g : go->GetComponents<Graphic>()) out.push_back(g);
  for (auto& child : go->transform()->childObjects()) CollectGraphics(child, false, out);
}
}  // namespace

void ExecuteEvents::LogHandlerException(const std::exception& e) { Debug::LogException(e, "in a pointer event handler"); }

// One hook serves every event system, since it looks up the current one each time it runs.
void EventSystem::OnAttached() {
  auto& s = S();
  if (!s.hookInstalled) {
    Application::InstallServiceHooks();  // input first
    Engine::Instance().AddServiceHook(FramePhase::Begin, [] {
      // The local shared_ptr keeps the system alive while its handlers run.
      if (auto es = EventSystem::current()) es->Process();
    });
    s.hookInstalled = true;
  }
}

void EventSystem::OnEnable() {
  auto& l = S().enabled;
  auto self = std::static_pointer_cast<EventSystem>(shared_from_this());
  // Dropping the old entry first means that enabling again moves a system to the back without a
  // duplicate, and current searches from the back.
  std::erase_if(l, [&](const std::weak_ptr<EventSystem>& w) { return w.expired() || w.lock() == self; });
  l.push_back(self);
}

void EventSystem::OnDisable() {
  auto& l = S().enabled;
  std::erase_if(l, [this](const std::weak_ptr<EventSystem>& w) {
    auto p = w.lock();
    return !p || p.get() == this;
  });
}

// The latest enabled usable system wins: with A enabled before B it is B, and A again once B is
// disabled.
std::shared_ptr<EventSystem> EventSystem::current() {
  auto& l = S().enabled;
  for (auto it = l.rbegin(); it != l.rend(); ++it) {
    auto p = it->lock();
    if (p && !p->destroyed() && p->ownerUnchecked() && p->isActiveAndEnabled()) return p;
  }
  return nullptr;
}

// Gathers hits canvas by canvas, then sorts them so that the topmost comes first.
std::vector<RaycastResult> EventSystem::RaycastGraphics(const Vector2& screenPos) {
  struct Hit {
    RaycastResult r;
    int canvasIndex;
  };
  std::vector<Hit> hits;
  int canvasIndex = 0;
  for (auto& canvas : Object::FindObjectsOfType<Canvas>(false)) {
    if (!canvas->isActiveAndEnabled()) continue;
    auto raycaster = canvas->GetComponent<GraphicRaycaster>();
    if (!raycaster || !raycaster->isActiveAndEnabled()) continue;
    std::vector<std::shared_ptr<Graphic>> graphics;
    CollectGraphics(canvas->gameObject(), true, graphics);
    for (size_t i = 0; i < graphics.size(); ++i) {
      auto& g = graphics[i];
      if (!g->IsRaycastable() || !g->ContainsScreenPoint(screenPos)) continue;
      RaycastResult r;
      r.gameObject = g->gameObject();
      r.depth = static_cast<int>(i);
      // Nested canvases sort by their root's order, not their own.
      r.sortingOrder = canvas->rootCanvas()->sortingOrder;
      r.screenPosition = screenPos;
      hits.push_back({r, canvasIndex});
    }
    ++canvasIndex;
  }
  // Sorting order decides first, then the later canvas, then depth. A hit at order 5 precedes one
  // at order 0 whatever their depths, and within one canvas depth 7 precedes depth 2.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.r.sortingOrder != b.r.sortingOrder) return a.r.sortingOrder > b.r.sortingOrder;
    if (a.canvasIndex != b.canvasIndex) return a.canvasIndex > b.canvasIndex;  // later canvases on top
    return a.r.depth > b.r.depth;
  });
  std::vector<RaycastResult> out;
  for (auto& h : hits) {
    h.r.index = static_cast<int>(out.size());
    out.push_back(h.r);
  }
  return out;
}

std::vector<RaycastResult> EventSystem::RaycastAll(const PointerEventData& data) const {
  // An override replaces the built-in raycast completely, for hover as well as presses, since
  // ProcessPointer comes through here.
  if (raycastOverride) return raycastOverride(data);
  return RaycastGraphics(data.position);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  // Uses find so that asking about an unknown pointer adds no entry and gives false.
  auto it = over_.find(pointerId);
  return it != over_.end() && it->second;
}

std::shared_ptr<GameObject> EventSystem::currentSelectedGameObject() const { return selected_.lock(); }

void EventSystem::SetSelectedGameObject(const std::shared_ptr<GameObject>& go) {
  // A handler that selects while a selection change runs is ignored (no endless ping-pong).
  if (selecting_) return;
  auto old = selected_.lock();
  if (old == go) return;
  selecting_ = true;
  // Clears the flag on every way out, including an exception; otherwise later selections would be
  // ignored.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{selecting_};
  BaseEventData e;
  e.selectedObject = go;
  if (old) ExecuteEvents::Execute<IDeselectHandler>(old, [&e](IDeselectHandler& h) { h.OnDeselect(e); });
  // Changed between the two events, so a deselect handler still sees the old object as selected
  // and a select handler sees the new one. The event itself carries the new object in both.
  selected_ = go;
  if (go) ExecuteEvents::Execute<ISelectHandler>(go, [&e](ISelectHandler& h) { h.OnSelect(e); });
}

// The result says that something was selected, not that it handled the move.
bool EventSystem::SendMove(AxisEventData::MoveDirection dir) {
  auto go = selected_.lock();
  if (!go) return false;
  AxisEventData e;
  e.selectedObject = go;
  e.moveDir = dir;
  switch (dir) {
    case AxisEventData::MoveDirection::Left: e.moveVector = {-1, 0}; break;
    case AxisEventData::MoveDirection::Right: e.moveVector = {1, 0}; break;
    case AxisEventData::MoveDirection::Up: e.moveVector = {0, 1}; break;
    case AxisEventData::MoveDirection::Down: e.moveVector = {0, -1}; break;
    case AxisEventData::MoveDirection::None: break;
  }
  ExecuteEvents::Execute<IMoveHandler>(go, [&e](IMoveHandler& h) { h.OnMove(e); });
  return true;
}

// Compares the ancestor chains of the old and new objects, so shared parents get no event. Going
// from button A to button B in one panel, A exits and B enters, while the panel hears nothing.
void EventSystem::ProcessHover(PointerEventData& p, const std::shared_ptr<GameObject>& over) {
  if (over == p.pointerEnter) return;
  std::vector<std::shared_ptr<GameObject>> chain;
  for (auto g = over; g; g = g->transform()->parentObject()) chain.push_back(g);
  auto inChain = [&chain](const std::shared_ptr<GameObject>& g) { return std::find(chain.begin(), chain.end(), g) != chain.end(); };
  // Exits, innermost first, for the objects left behind.
  for (auto& g : p.hovered) {
    if (inChain(g) || g->destroyed()) continue;
    ExecuteEvents::Execute<IPointerExitHandler>(g, [&p](IPointerExitHandler& h) { h.OnPointerExit(p); });
  }
  // The record is updated before the enter handlers run, so they see the new hover state; the old
  // list is kept to tell which objects are new.
  std::vector<std::shared_ptr<GameObject>> before = std::move(p.hovered);
  p.pointerEnter = over;
  p.hovered = chain;
  // Enters, outermost first, for the objects newly under the pointer.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (std::find(before.begin(), before.end(), *it) != before.end()) continue;
    ExecuteEvents::Execute<IPointerEnterHandler>(*it, [&p](IPointerEnterHandler& h) { h.OnPointerEnter(p); });
  }
}

void EventSystem::ProcessDrag(PointerEventData& p) {
  if (!p.pointerDrag) return;  // set at the press, cleared at the release
  if (!p.dragging) {
    // Measured from the press position, not from the last frame. With a threshold of 10, a
    // distance of 9 is still a click and 10 starts the drag.
    if ((p.position - p.pressPosition).magnitude() < static_cast<float>(pixelDragThreshold)) return;
    p.dragging = true;
    // Once a drag starts, the release no longer clicks, even back over the pressed object.
    p.eligibleForClick = false;
    ExecuteEvents::Execute<IBeginDragHandler>(p.pointerDrag, [&p](IBeginDragHandler& h) { h.OnBeginDrag(p); });
  }
  // A pointer held still sends no drag events. The frame that starts a drag can send both begin
  // and drag.
  if (p.delta.sqrMagnitude() > 0)
    ExecuteEvents::Execute<IDragHandler>(p.pointerDrag, [&p](IDragHandler& h) { h.OnDrag(p); });
}

void EventSystem::ProcessPointer(PointerEventData& p, bool pressed, bool released) {
  auto hits = RaycastAll(p);
  p.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
  over_[p.pointerId] = p.pointerCurrentRaycast.isValid();
  auto over = p.pointerCurrentRaycast.gameObject;
  ProcessHover(p, over);
  if (pressed) {
    SetSelectedGameObject(ExecuteEvents::GetEventHandler<ISelectHandler>(over));
    p.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    p.dragging = false;
    p.eligibleForClick = true;
    p.delta = {};
    p.used = false;
    p.pressPosition = p.position;
    p.pointerPressRaycast = p.pointerCurrentRaycast;
    auto target = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        over, [&p](IPointerDownHandler& h) { h.OnPointerDown(p); });
    // An object that handles clicks but not presses still becomes the pressed target, so the
    // release can click it.
    if (!target) target = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    const float now = Time::unscaledTime();
    // Time runs from press to press, and lastPress is set at the release. Presses on one target at
    // 1.0, 1.2 and 1.6 seconds count 1, 2 and 1, as the last gap of 0.4 is too long.
    if (target && target == p.lastPress && now - p.clickTime < 0.3f) {
      ++p.clickCount;
    } else {
      p.clickCount = 1;
    }
    p.clickTime = now;
    p.pointerPress = target;
    p.rawPointerPress = over;
  } else if (!released) {
    ProcessDrag(p);
  }
  // Not an else branch: a press and release in one frame must run both parts.
  if (released) {
    // Takes in the movement of the final frame first, so a release that crosses the threshold ends
    // a drag and does not click. Handlers then run in the order end drag, up, click.
    ProcessDrag(p);
    if (p.dragging && p.pointerDrag)
      ExecuteEvents::Execute<IEndDragHandler>(p.pointerDrag, [&p](IEndDragHandler& h) { h.OnEndDrag(p); });
    p.dragging = false;
    p.pointerDrag = nullptr;
    auto pressedGo = p.pointerPress;
    ExecuteEvents::Execute<IPointerUpHandler>(pressedGo, [&p](IPointerUpHandler& h) { h.OnPointerUp(p); });
    auto clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // A click needs the release to resolve to the same object as the press.
    if (pressedGo && pressedGo == clickHandler && p.eligibleForClick)
      ExecuteEvents::Execute<IPointerClickHandler>(pressedGo, [&p](IPointerClickHandler& h) { h.OnPointerClick(p); });
    p.eligibleForClick = false;
    p.lastPress = pressedGo;
    p.pointerPress = nullptr;
    p.rawPointerPress = nullptr;
  }
}

void EventSystem::Process() {
  // A second run in one frame would handle the same press or release twice.
  if (lastFrame_ == Time::frameCount()) return;
  lastFrame_ = Time::frameCount();
  const int n = Input::touchCount();
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      const Touch t = Input::GetTouch(i);
      const bool began = t.phase == TouchPhase::Began;
      const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
      auto& p = pointers_[t.fingerId];
      p.pointerId = t.fingerId;
      // Computed before position is overwritten. A new touch starts at zero because the record may
      // hold the place where an earlier touch with this finger id ended.
      p.delta = began ? Vector2{} : t.position - p.position;
      p.position = t.position;
      ProcessPointer(p, began, ended);
      if (ended) {
        over_[t.fingerId] = false;
        ProcessHover(p, nullptr);  // a lifted finger hovers over nothing
      }
    }
    // While there are touches the mouse is not processed.
    return;
  }
  const Vector3 m = Input::mousePosition();
  // The mouse keeps its record under -1, in the same map as the finger ids.
  auto& p = pointers_[-1];
  p.pointerId = -1;
  p.button = PointerEventData::InputButton::Left;
  p.delta = Vector2(m.x, m.y) - p.position;
  p.position = Vector2(m.x, m.y);
  ProcessPointer(p, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0));
}

// The hook stays installed and its flag stays set, so the next system attached adds no second one.
void EventSystem::ResetForTests() { S().enabled.clear(); }

}  // namespace engine
