/*
 * Puts a pointer listener component on a scene object, turns the canvas events it receives into
 * calls of the delegates in its slots, and exposes the component to interpreted code. Get finds or
 * adds the component and enables it, while remove only disables it, so slots and Parameter outlive
 * a remove. The event handlers pass the scene object from Self and, for slots that take pointer
 * data, a boxed copy made by Data. The host calls in the second half check their object before
 * touching the same members, and RegisterUIEventListener must run before interpreted code can
 * reach them.
 */
#include "scripting/hotfix/UIEventListener.h"

#include <mutex>

#include "engine/il/HostObjects.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"

namespace Framework::Core::View {

std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<engine::GameObject>& go) {
  if (!go) errors::NullReference();
  // A non-null pointer can still refer to a destroyed object, so that is checked apart from null
  // before components are looked up.
  go->CheckAlive();
  auto listener = go->GetComponent<UIEventListener>();
  if (!listener) listener = go->AddComponent<UIEventListener>();
  // Also runs for a listener that was already there, which undoes an earlier remove; its slots
  // still hold their old delegates.
  listener->setEnabled(true);
  return listener;
}

std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<engine::GameObject>& go,
                                                      const Value& parameter) {
  auto listener = Get(go);
  listener->Parameter = parameter;
  return listener;
}

// Unlike Get, a null object is ignored here and no listener is created.
void UIEventListener::remove(const std::shared_ptr<engine::GameObject>& go) {
  if (!go) return;
  if (auto listener = go->GetComponent<UIEventListener>()) listener->setEnabled(false);
}

Value UIEventListener::Self() const {
  auto go = gameObject();
  return go ? Value(std::static_pointer_cast<engine::Object>(go)) : Value();
}

void UIEventListener::Fire(const Slot& slot, const Args& args) {
  if (slot) slot.call(args);
}

namespace {
// The event is copied, so a wrapper that interpreted code keeps after the handler returns still
// shows the values of that event.
Value Data(const engine::PointerEventData& e) {
  return engine::il::HostObjectValue(std::make_shared<engine::PointerEventData>(e), "Framework.Core.View.PointerEventData");
}
}  // namespace

void UIEventListener::OnPointerDown(engine::PointerEventData& e) {
  Fire(onDown, Args{Self()});
  // The slot is tested here as well as in Fire, so the event is not copied and boxed when nobody
  // listens.
  if (onDownEvent) Fire(onDownEvent, Args{Self(), Data(e)});
}
void UIEventListener::OnPointerUp(engine::PointerEventData& e) {
  Fire(onUp, Args{Self()});
  if (onUpEvent) Fire(onUpEvent, Args{Self(), Data(e)});
}
void UIEventListener::OnPointerClick(engine::PointerEventData&) {
  Fire(onClick, Args{Self()});
  // Runs after onClick and reads Parameter at that point, so a Parameter changed by the onClick
  // delegate is the one passed.
  Fire(onClickWithParam, Args{Self(), Parameter});
}
void UIEventListener::OnPointerEnter(engine::PointerEventData&) { Fire(onEnter, Args{Self()}); }
void UIEventListener::OnPointerExit(engine::PointerEventData&) { Fire(onExit, Args{Self()}); }
void UIEventListener::OnSelect(engine::BaseEventData&) { Fire(onSelect, Args{Self()}); }
void UIEventListener::OnDeselect(engine::BaseEventData&) { Fire(onDeSelect, Args{Self()}); }
void UIEventListener::OnMove(engine::AxisEventData&) { Fire(onMove, Args{Self()}); }
void UIEventListener::OnBeginDrag(engine::PointerEventData&) { Fire(onBeginDrag, Args{Self()}); }
void UIEventListener::OnDrag(engine::PointerEventData& e) {
  if (onDrag) Fire(onDrag, Args{Self(), Data(e)});
}

namespace {

using engine::il::AddHostCall;
using engine::il::ManagedDelegate;

// The cast yields null both for a null object and for one of another type, so both raise a null
// reference.
std::shared_ptr<UIEventListener> Require(const std::shared_ptr<engine::Object>& self) {
  auto l = std::dynamic_pointer_cast<UIEventListener>(self);
  if (!l) errors::NullReference();
  l->CheckAlive();
  return l;
}
// Tells null (null reference) from a wrong type (invalid cast). Liveness is not checked here; Get
// does that itself.
std::shared_ptr<engine::GameObject> GameObjectOf(const std::shared_ptr<engine::Object>& o) {
  if (!o) errors::NullReference();
  auto go = std::dynamic_pointer_cast<engine::GameObject>(o);
  if (!go) errors::InvalidCast();
  return go;
}

// The slot is a template argument, so each slot gets its own function, whose address AddHostCall
// can take as a template argument.
template <ManagedDelegate UIEventListener::*S>
ManagedDelegate GetSlot(std::shared_ptr<engine::Object> self) {
  return (*Require(self)).*S;
}
template <ManagedDelegate UIEventListener::*S>
void SetSlot(std::shared_ptr<engine::Object> self, ManagedDelegate d) {
  (*Require(self)).*S = std::move(d);
}

std::shared_ptr<engine::Object> GetListener(std::shared_ptr<engine::Object> go) {
  return UIEventListener::Get(GameObjectOf(go));
}
std::shared_ptr<engine::Object> GetWithParameter(std::shared_ptr<engine::Object> go, Value parameter) {
  return UIEventListener::Get(GameObjectOf(go), parameter);
}
void Remove(std::shared_ptr<engine::Object> go) {
  // Null has to be filtered first because GameObjectOf raises on it; an object of another type
  // still raises.
  if (go) UIEventListener::remove(GameObjectOf(go));
}
Value GetParameter(std::shared_ptr<engine::Object> self) { return Require(self)->Parameter; }
void SetParameter(std::shared_ptr<engine::Object> self, Value v) { Require(self)->Parameter = std::move(v); }

engine::Vector2 DataPosition(Value self) { return engine::il::HostObjectAs<engine::PointerEventData>(self).position; }
engine::Vector2 DataDelta(Value self) { return engine::il::HostObjectAs<engine::PointerEventData>(self).delta; }
int32_t DataPointerId(Value self) { return engine::il::HostObjectAs<engine::PointerEventData>(self).pointerId; }

// One token gives both the member and the registered name, so they cannot drift apart: SLOT(onUp)
// registers get_onUp and set_onUp for the member onUp.
#define SLOT(name)                                                                               \
  AddHostCall<&GetSlot<&UIEventListener::name>>("Framework.Core.View.UIEventListener::get_" #name); \
  AddHostCall<&SetSlot<&UIEventListener::name>>("Framework.Core.View.UIEventListener::set_" #name)

}  // namespace

void RegisterUIEventListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::TypeRegistry::Instance().Register<UIEventListener>(UIEventListener::kTypeName, "MonoBehaviour");
    AddHostCall<&GetListener>("Framework.Core.View.UIEventListener::GetListener");
    AddHostCall<&GetWithParameter>("Framework.Core.View.UIEventListener::GetWithParameter");
    AddHostCall<&Remove>("Framework.Core.View.UIEventListener::remove");
    AddHostCall<&GetParameter>("Framework.Core.View.UIEventListener::get_Parameter");
    AddHostCall<&SetParameter>("Framework.Core.View.UIEventListener::set_Parameter");
    SLOT(onDown);
    SLOT(onUp);
    SLOT(onClick);
    SLOT(onEnter);
    SLOT(onExit);
    SLOT(onSelect);
    SLOT(onDeSelect);
    SLOT(onMove);
    SLOT(onBeginDrag);
    SLOT(onClickWithParam);
    SLOT(onDownEvent);
    SLOT(onUpEvent);
    SLOT(onDrag);
    AddHostCall<&DataPosition>("Framework.Core.View.PointerEventData::get_position");
    AddHostCall<&DataDelta>("Framework.Core.View.PointerEventData::get_delta");
    AddHostCall<&DataPointerId>("Framework.Core.View.PointerEventData::get_pointerId");
  });
}

#undef SLOT

}  // namespace Framework::Core::View
