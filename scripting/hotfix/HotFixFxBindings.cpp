// Host side of the hot-fix members of the effects layer: SoundManager (the switch, the two
// Stop overloads, IsPlaying and the nine-argument Play with its callback), ParticleManager's
// Clear, ShaderManager's SetEffect and SetEffectRender, and ParMove.
// EffectObject's absolute sorting order and EffectSuperBoom's four trail objects (read and
// written).
//
// The two Stop overloads are told apart by Mono's signature form of the internal-call name,
// which the runtime looks up before the plain "Type::Method" name. Enum parameters arrive as
// their int32 value.
#include <map>
#include <memory>

#include "engine/il/HostCalls.h"
#include "engine/il/HostObjects.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/value/ScriptError.h"
#include "fx/CommonFxLogic.h"
#include "fx/EffectObject.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"
#include "scripting/hotfix/HotFixBindings.h"

namespace hotfix {

namespace {

using engine::il::AddHostCall;
using engine::il::HostObjectAs;
using engine::il::HostObjectValue;
using engine::il::ManagedDelegate;

// ---- SoundManager

Value SoundInstance() { return Unowned(SoundManager::Instance(), "SoundManager"); }
bool GetIsSound(Value self) { return HostObjectAs<SoundManager>(self).IsSound(); }
void SetIsSound(Value self, bool on) { HostObjectAs<SoundManager>(self).SetIsSound(on); }
void StopType(Value self, int32_t type) { HostObjectAs<SoundManager>(self).Stop(static_cast<SoundType>(type)); }
void StopName(Value self, std::string name) { HostObjectAs<SoundManager>(self).Stop(name); }
bool SoundIsPlaying(Value self, std::string id) { return HostObjectAs<SoundManager>(self).IsPlaying(id); }
Value SoundPlay(Value self, std::string id, int32_t type, bool loop, float volume, float spatialBlend, int32_t priority,
                float delay, float pitch, ManagedDelegate callBack) {
  auto& sm = HostObjectAs<SoundManager>(self);
  SoundManager::SoundCallBack call;
  if (callBack) call = [c = std::move(callBack)] { c.call(Args::Empty()); };
  return HostObjectValue(sm.PlayHotFix(id, static_cast<SoundType>(type), loop, volume, spatialBlend, priority, delay,
                                       pitch, std::move(call)),
                         "SoundEntity");
}

// ---- ParticleManager

Value ParticleInstance() { return Unowned(ParticleManager::Instance(), "ParticleManager"); }
void ParticleClear(Value self) { HostObjectAs<ParticleManager>(self).Clear(); }

// ---- ShaderManager (a null target is a null reference, as walking its children would be)

void SetEffect(std::shared_ptr<engine::Object> target, int32_t type) {
  ShaderManager::SetEffect(Need<engine::Transform>(target), static_cast<ShaderType>(type));
}
void SetEffectRender(std::shared_ptr<engine::Object> target, int32_t type) {
  ShaderManager::SetEffectRender(Need<engine::Transform>(target), type);
}

// ---- ParMove

void ParSetTarget(std::shared_ptr<engine::Object> self, std::shared_ptr<engine::Object> t) {
  auto p = Need<ParMove>(self);
  std::shared_ptr<engine::Transform> target;
  if (t) target = Need<engine::Transform>(t);  // a null target is allowed: the mover then stays put
  p->SetTarget(target);
}
void ParPlay(std::shared_ptr<engine::Object> self) { Need<ParMove>(self)->Play(); }
void ParDoCallBackAction(std::shared_ptr<engine::Object> self) { Need<ParMove>(self)->DoCallBackAction(); }

struct CallBackSlot {
  engine::Handle<ParMove> mover;
  ManagedDelegate delegate;
};
// Instance id -> the delegate hot-fix code set as the mover's callback, so get gives back the
// same delegate while the mover still holds it.
std::map<int, CallBackSlot>& CallBackSlots() {
  static std::map<int, CallBackSlot> slots;
  return slots;
}

ManagedDelegate ParGetCallBack(std::shared_ptr<engine::Object> self) {
  auto p = Need<ParMove>(self);
  auto it = CallBackSlots().find(p->GetInstanceID());
  if (it == CallBackSlots().end() || !p->CallBack) return {};
  return it->second.delegate;
}
void ParSetCallBack(std::shared_ptr<engine::Object> self, ManagedDelegate d) {
  auto p = Need<ParMove>(self);
  auto& slots = CallBackSlots();
  std::erase_if(slots, [](const auto& kv) { return !kv.second.mover; });
  slots.erase(p->GetInstanceID());
  p->CallBack = nullptr;
  if (!d) return;
  p->CallBack = [call = d.call] { call(Args::Empty()); };
  slots.emplace(p->GetInstanceID(), CallBackSlot{p, std::move(d)});
}

// ---- EffectObject and EffectSuperBoom

void EffectSortByActor2(std::shared_ptr<engine::Object> self, int32_t order) {
  Need<EffectObject>(self)->setParticleSystemSortingLayerByActor2(order);
}

using BoomSlot = engine::Handle<engine::GameObject> EffectSuperBoom::*;
template <BoomSlot Slot>
std::shared_ptr<engine::Object> BoomGet(std::shared_ptr<engine::Object> self) {
  return (Need<EffectSuperBoom>(self).get()->*Slot).lock();
}
// Null clears the trail; anything but a scene object is a cast error.
template <BoomSlot Slot>
void BoomSet(std::shared_ptr<engine::Object> self, std::shared_ptr<engine::Object> value) {
  auto boom = Need<EffectSuperBoom>(self);
  auto go = std::dynamic_pointer_cast<engine::GameObject>(value);
  if (value && !go) errors::InvalidCast();
  boom.get()->*Slot = go;
}

}  // namespace

void RegisterFxBindings() {
  AddHostCall<&SoundInstance>("SoundManager::get_Instance");
  AddHostCall<&GetIsSound>("SoundManager::get_IsSound");
  AddHostCall<&SetIsSound>("SoundManager::set_IsSound");
  AddHostCall<&StopType>("SoundManager::Stop(SoundType)");
  AddHostCall<&StopName>("SoundManager::Stop(string)");
  AddHostCall<&SoundIsPlaying>("SoundManager::IsPlaying");
  AddHostCall<&SoundPlay>("SoundManager::Play");
  AddHostCall<&ParticleInstance>("ParticleManager::get_Instance");
  AddHostCall<&ParticleClear>("ParticleManager::Clear");
  AddHostCall<&SetEffect>("ShaderManager::SetEffect");
  AddHostCall<&SetEffectRender>("ShaderManager::SetEffectRender");
  AddHostCall<&ParSetTarget>("ParMove::SetTarget");
  AddHostCall<&ParPlay>("ParMove::Play");
  AddHostCall<&ParDoCallBackAction>("ParMove::DoCallBackAction");
  AddHostCall<&ParGetCallBack>("ParMove::get_CallBack");
  AddHostCall<&ParSetCallBack>("ParMove::set_CallBack");
  RegisterAnimationFxBindings();
  AddHostCall<&EffectSortByActor2>("EffectObject::setParticleSystemSortingLayerByActor2");
  AddHostCall<&BoomGet<&EffectSuperBoom::LeftObj>>("EffectSuperBoom::get_LeftObj");
  AddHostCall<&BoomSet<&EffectSuperBoom::LeftObj>>("EffectSuperBoom::set_LeftObj");
  AddHostCall<&BoomGet<&EffectSuperBoom::RightObj>>("EffectSuperBoom::get_RightObj");
  AddHostCall<&BoomSet<&EffectSuperBoom::RightObj>>("EffectSuperBoom::set_RightObj");
  AddHostCall<&BoomGet<&EffectSuperBoom::UpObj>>("EffectSuperBoom::get_UpObj");
  AddHostCall<&BoomSet<&EffectSuperBoom::UpObj>>("EffectSuperBoom::set_UpObj");
  AddHostCall<&BoomGet<&EffectSuperBoom::DownObj>>("EffectSuperBoom::get_DownObj");
  AddHostCall<&BoomSet<&EffectSuperBoom::DownObj>>("EffectSuperBoom::set_DownObj");
}

}  // namespace hotfix
