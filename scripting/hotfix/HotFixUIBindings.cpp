// Host side of the hot-fix members of the own tweens and the game button: GameButton's
// onEnableClick (a ButtonClickedEvent host object over the button's event), UTweener's
// ResetToEnd, PlayForward and onFinished, UTweenAlpha's graphics and AutoRun's duration.
//
// onFinished set from hot-fix code replaces the delegate that hot-fix code set before and
// keeps the tween's own callbacks (the reset to the end that members add when they wake);
// get gives back the delegate hot-fix code set last.
#include <map>
#include <memory>

#include "engine/canvas/CanvasUI.h"
#include "engine/il/HostCalls.h"
#include "engine/il/HostObjects.h"
#include "engine/value/ScriptError.h"
#include "scripting/hotfix/HotFixBindings.h"
#include "ui/button/GameButton.h"
#include "ui/tween/UTweener.h"

namespace hotfix {

namespace {

using engine::il::AddHostCall;
using engine::il::HostObjectAs;
using engine::il::HostObjectValue;
using engine::il::ManagedDelegate;

// ---- GameButton.onEnableClick

Value GetOnEnableClick(std::shared_ptr<engine::Object> self) {
  auto b = Need<GameButton>(self);
  // Shares the button's ownership, so the event lives as long as a managed wrapper holds it.
  return HostObjectValue(std::shared_ptr<engine::ClickEvent>(b, &b->m_OnEnableClick), "ButtonClickedEvent");
}
void SetOnEnableClick(std::shared_ptr<engine::Object> self, Value ev) {
  auto b = Need<GameButton>(self);
  if (ev.isNull()) {
    b->m_OnEnableClick.RemoveAllListeners();
    return;
  }
  const engine::ClickEvent copy = HostObjectAs<engine::ClickEvent>(ev);
  b->m_OnEnableClick = copy;
}
void ClickAddListener(Value self, ManagedDelegate call) {
  if (!call) return;
  HostObjectAs<engine::ClickEvent>(self).AddListener([c = std::move(call)] { c.call(Args::Empty()); });
}
void ClickRemoveAllListeners(Value self) { HostObjectAs<engine::ClickEvent>(self).RemoveAllListeners(); }
void ClickInvoke(Value self) { HostObjectAs<engine::ClickEvent>(self).Invoke(); }

// ---- UTweener

void ResetToEnd(std::shared_ptr<engine::Object> self) { Need<UTweener>(self)->ResetToEnd(); }
void PlayForward(std::shared_ptr<engine::Object> self) { Need<UTweener>(self)->PlayForward(); }

struct FinishedSlot {
  engine::Handle<UTweener> tween;
  int id = 0;
  ManagedDelegate delegate;
};
// Instance id -> the delegate hot-fix code set on that tween.
std::map<int, FinishedSlot>& FinishedSlots() {
  static std::map<int, FinishedSlot> slots;
  return slots;
}
void PruneSlots() {
  std::erase_if(FinishedSlots(), [](const auto& kv) { return !kv.second.tween; });
}

ManagedDelegate GetOnFinished(std::shared_ptr<engine::Object> self) {
  auto t = Need<UTweener>(self);
  auto it = FinishedSlots().find(t->GetInstanceID());
  return it == FinishedSlots().end() ? ManagedDelegate{} : it->second.delegate;
}
void SetOnFinished(std::shared_ptr<engine::Object> self, ManagedDelegate d) {
  auto t = Need<UTweener>(self);
  PruneSlots();
  auto& slots = FinishedSlots();
  if (auto it = slots.find(t->GetInstanceID()); it != slots.end()) {
    t->onFinished.Remove(it->second.id);
    slots.erase(it);
  }
  if (!d) return;
  FinishedSlot slot{t, 0, d};
  slot.id = t->onFinished.Add([call = d.call] { call(Args::Empty()); });
  slots.emplace(t->GetInstanceID(), std::move(slot));
}

// ---- UTweenAlpha, AutoRun

Args GetGraphics(std::shared_ptr<engine::Object> self) {
  auto a = Need<UTweenAlpha>(self);
  std::vector<Value> out;
  for (const auto& h : a->m_graphics) {
    if (auto g = h.lock()) out.emplace_back(std::static_pointer_cast<engine::Object>(g));
  }
  return Args(std::move(out));
}
float GetDuration(std::shared_ptr<engine::Object> self) { return Need<AutoRun>(self)->m_duration; }
void SetDuration(std::shared_ptr<engine::Object> self, float d) { Need<AutoRun>(self)->m_duration = d; }

}  // namespace

void RegisterUIBindings() {
  AddHostCall<&GetOnEnableClick>("GameButton::get_onEnableClick");
  AddHostCall<&SetOnEnableClick>("GameButton::set_onEnableClick");
  AddHostCall<&ClickAddListener>("ButtonClickedEvent::AddListener");
  AddHostCall<&ClickRemoveAllListeners>("ButtonClickedEvent::RemoveAllListeners");
  AddHostCall<&ClickInvoke>("ButtonClickedEvent::Invoke");
  AddHostCall<&ResetToEnd>("UTweener::ResetToEnd");
  AddHostCall<&PlayForward>("UTweener::PlayForward");
  AddHostCall<&GetOnFinished>("UTweener::get_onFinished");
  AddHostCall<&SetOnFinished>("UTweener::set_onFinished");
  AddHostCall<&GetGraphics>("UTweenAlpha::GetGraphics");
  AddHostCall<&GetDuration>("AutoRun::get_m_duration");
  AddHostCall<&SetDuration>("AutoRun::set_m_duration");
}

}  // namespace hotfix
