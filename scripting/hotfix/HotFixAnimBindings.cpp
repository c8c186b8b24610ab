// Host side of the hot-fix members of the movers and the frame-sprite image: BezierMove's
// StartMove (the managed wrapper passes the point list as an array of boxed vectors) and its
// CallBack, and UISpriteAnimationImage.ResetToBeginning.
#include <map>
#include <memory>
#include <vector>

#include "engine/il/HostCalls.h"
#include "engine/value/ScriptError.h"
#include "fx/BezierMove.h"
#include "fx/UISpriteAnimationImage.h"
#include "scripting/hotfix/HotFixBindings.h"

namespace hotfix {

namespace {

using engine::il::AddHostCall;
using engine::il::ManagedDelegate;

// ---- BezierMove

void BezierStartMove(std::shared_ptr<engine::Object> self, int32_t type, Args points) {
  auto mover = Need<BezierMove>(self);
  std::vector<engine::Vector3> list;
  list.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Value& v = points.get(i);
    if (!v.is(Value::Kind::Vector3)) errors::InvalidCast();
    list.push_back(v.asVector3());
  }
  mover->StartMove(type, list);
}

struct CallBackSlot {
  engine::Handle<BezierMove> mover;
  ManagedDelegate delegate;
};
// Instance id -> the delegate set as the mover's callback, so get gives back the same delegate
// while the mover still holds it.
std::map<int, CallBackSlot>& CallBackSlots() {
  static std::map<int, CallBackSlot> slots;
  return slots;
}

ManagedDelegate BezierGetCallBack(std::shared_ptr<engine::Object> self) {
  auto m = Need<BezierMove>(self);
  auto it = CallBackSlots().find(m->GetInstanceID());
  if (it == CallBackSlots().end() || !m->CallBack) return {};
  return it->second.delegate;
}

void BezierSetCallBack(std::shared_ptr<engine::Object> self, ManagedDelegate d) {
  auto m = Need<BezierMove>(self);
  auto& slots = CallBackSlots();
  std::erase_if(slots, [](const auto& kv) { return !kv.second.mover; });
  slots.erase(m->GetInstanceID());
  m->CallBack = nullptr;
  if (!d) return;
  m->CallBack = [call = d.call] { call(Args::Empty()); };
  slots.emplace(m->GetInstanceID(), CallBackSlot{m, std::move(d)});
}

// ---- UISpriteAnimationImage

void ImageResetToBeginning(std::shared_ptr<engine::Object> self) { Need<UISpriteAnimationImage>(self)->ResetToBeginning(); }

}  // namespace

void RegisterAnimationFxBindings() {
  AddHostCall<&BezierStartMove>("BezierMove::StartMovePoints");
  AddHostCall<&BezierGetCallBack>("BezierMove::get_CallBack");
  AddHostCall<&BezierSetCallBack>("BezierMove::set_CallBack");
  AddHostCall<&ImageResetToBeginning>("UISpriteAnimationImage::ResetToBeginning");
}

}  // namespace hotfix
