/*
 * Runs the components of effect and model objects, mostly driven by being shown. EffectObject
 * measures its length once in Collect, replays its particle systems on each OnEnable and schedules
 * ResourceEffectEnd, which returns the object to the pool; EffectAnimation does the same for its
 * parent after a fixed time. Since pooled objects are shown again and again, the code guards
 * against state left from the previous use: particles are cleared before playing, and sorting
 * shifts are applied once or from a recorded base. The remaining components look up children, play
 * animations or write material values, and the last function registers all of them by name.
 */
#include "fx/EffectObject.h"

#include <algorithm>
#include <exception>

#include "core/GameUtils.h"
#include "core/UnityUtil.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/value/ScriptError.h"
#include "resources/PoolInstantiater.h"

namespace {

// Limits the particle part only; animation clips can make the total longer.
constexpr float kMaxParticleLength = 4.0f;

// A system counts when it emits and its renderer draws.
bool Counts(const engine::ParticleSystem& ps) {
  // A system without a renderer does not count either.
  if (!ps.emission().enabled) return false;
  auto r = ps.gameObject()->GetComponent<engine::ParticleSystemRenderer>();
  return r && r->enabled();
}

void StopAndClear(const std::vector<std::shared_ptr<engine::ParticleSystem>>& systems) {
  // The list owns its entries, so a pointer can outlive the engine object it refers to; hence the
  // destroyed check besides the null check.
  for (const auto& ps : systems)
    if (ps && !ps->destroyed()) ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
}

}  // namespace

// ---- EffectObject ---------------------------------------------------------------------------

float EffectObject::GetParticleTimeLength(const std::shared_ptr<engine::Transform>& transform) {
  if (!transform) return 0.0f;
  auto go = transform->gameObject();
  const auto animations = go->GetComponentsInChildren<engine::Animation>(false);
  const auto animators = go->GetComponentsInChildren<engine::Animator>(false);
  const auto systems = go->GetComponentsInChildren<engine::ParticleSystem>(false);
  const std::string& name = go->name();
  // Only the object's own name is looked at, not those of its parents or children.
  const bool heroSkill = name.find("heroskill") != std::string::npos || name.find("HeroSkill") != std::string::npos;
  float longest = 0.0f;
  for (const auto& ps : systems) {
    if (!Counts(*ps)) continue;
    const auto& m = ps->main();
    // One endless system decides the whole result, whatever the animations say. The negative
    // length keeps OnEnable from scheduling a return to the pool. Under a hero skill name the loop
    // is measured like a single run.
    if (m.loop && !heroSkill) return -1.0f;
    const float lifetime = m.startLifetime.Evaluate();
    // With delay 0.5, duration 2, lifetime 1 and a positive rate, this is max(2, 1) = 2 and the
    // sum below 0.5 + 2 + 2 = 4.5, later capped to 4. At rate 0 it is 1, and the sum is 3.5.
    const float alive = ps->emission().rateOverTime.Evaluate() > 0 ? std::max(m.duration, lifetime) : lifetime;
    longest = std::max(longest, m.startDelay.Evaluate() + alive + m.duration);
  }
  const float capped = std::min(longest, kMaxParticleLength);
  // A legacy animation takes precedence: its clip is added to the particle time and animators are
  // then ignored. Particles of 3.5 s and a clip of 2 s give 5.5.
  if (!animations.empty()) {
    auto clip = animations.front()->clip();
    return capped + (clip ? clip->length() : 0.0f);
  }
  if (!animators.empty()) {
    float clips = 0.0f;
    if (auto controller = animators.front()->runtimeAnimatorController())
      for (const auto& c : controller->animationClips())
        if (c) clips = std::max(clips, c->length());
    // The larger of the two, not the sum: particles of 3.5 s and a longest clip of 5 s give 5.
    return std::max(capped, clips);
  }
  return capped;
}

void EffectObject::Collect() {
  particleSystem = gameObject()->GetComponentsInChildren<engine::ParticleSystem>(false);
  collected_ = true;
  // Replaces whatever time held before, so the measured length wins over a value set through the
  // registered field.
  time = GetParticleTimeLength(transform());
}

void EffectObject::Awake() {
  // If OnEnable collected first, the systems are already playing and must not be stopped here.
  if (collected_) return;
  Collect();
  StopAndClear(particleSystem);
}

void EffectObject::OnEnable() {
  // Covers an enable that comes before Awake.
  if (!collected_) Collect();
  for (const auto& ps : particleSystem) {
    if (!ps || ps->destroyed()) continue;
    // Particles from the previous use are removed first, so each show starts empty.
    ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    ps->Clear(true);
    ps->Play(true);
  }
  // Neither an endless effect (-1) nor one without length (0) is returned by timer.
  if (time > 0) {
    // Hosted on the effect: hiding it stops the call.
    engine::Handle<EffectObject> self(std::static_pointer_cast<EffectObject>(shared_from_this()));
    // The callback holds a handle and locks it when it fires, so a pending call does not keep the
    // effect alive.
    UnityUtil::DelayTimeCall(time, std::static_pointer_cast<engine::MonoBehaviour>(shared_from_this()), [self] {
      if (auto me = self.lock()) me->ResourceEffectEnd();
    });
  }
}

void EffectObject::ResourceEffectEnd() {
  // Runs from a timer, so a failure on a deleted object ends in the log instead of reaching the
  // caller.
  try {
    auto go = gameObject();
    // An object that is already hidden is left alone, which avoids handing it back a second time.
    if (go->activeInHierarchy()) PoolInstantiater::UnSpawn(true, go, "", false);
  } catch (const std::exception&) {
    GameUtils::LogError("特效已被删除");
  }
}

void EffectObject::setParticleSystemSortingLayerByActor(int32_t Order) {
  // The shift is added to the current order, so repeating it would pile up. A renderer at 3 goes
  // to 13 with Order 10, and a later call with 20 leaves it there.
  if (curOrderLayer != -1 || Order == curOrderLayer) return;
  curOrderLayer = Order;
  for (const auto& r : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) r->sortingOrder += Order;
}

// Overwrites instead of adding, so differences between the renderers are lost. curOrderLayer stays
// untouched, so a first shift can still follow on top: 5 here, then 10, gives 15.
void EffectObject::setParticleSystemSortingLayerByActor2(int32_t Order) {
  for (const auto& r : gameObject()->GetComponentsInChildren<engine::Renderer>(false)) r->sortingOrder = Order;
}

// ---- SpineObject ----------------------------------------------------------------------------

void SpineObject::setParticleSystemSortingLayerByActor(int32_t Order) {
  if (Order == curOrderLayer) return;
  curOrderLayer = Order;
  // Drops records of renderers that no longer exist, so the list does not grow over the object's
  // life.
  std::erase_if(baseOrders_, [](const auto& e) { return !e.first; });
  for (const auto& r : gameObject()->GetComponentsInChildren<engine::Renderer>(false)) {
    const engine::Handle<engine::Renderer> h(r);
    auto it = std::find_if(baseOrders_.begin(), baseOrders_.end(), [&](const auto& e) { return e.first == h; });
    // The base is the order at first sight, before any shift. With base 3, Order 10 gives 13 and a
    // later 20 gives 23, not 33. Taking the iterator from insert matters, since growth invalidates
    // the old one.
    if (it == baseOrders_.end()) it = baseOrders_.insert(baseOrders_.end(), {h, r->sortingOrder});
    r->sortingOrder = it->second + Order;
  }
}

// ---- EffectAnimation ------------------------------------------------------------------------

void EffectAnimation::OnEnable() {
  // On the root object: hiding the effect does not cancel it.
  auto self = std::static_pointer_cast<EffectAnimation>(shared_from_this());
  // The captured shared pointer keeps this component's memory alive until the call, which is why
  // DestroyObj has to ask whether it was destroyed.
  UnityUtil::SetTimeOut(DestroyTime, [self] { self->DestroyObj(); });
}

void EffectAnimation::DestroyObj() {
  if (isDestroy || destroyed()) return;
  auto parent = transform()->parent();
  // The pooled object is the parent; without one nothing happens.
  if (parent) PoolInstantiater::UnSpawn(true, parent->gameObject(), "", false);
}

// ---- EffectSuperBoom ------------------------------------------------------------------------

void EffectSuperBoom::Awake() {
  auto own = transform()->Find(gameObject()->name());
  auto trail = [&](const char* side) -> engine::Handle<engine::GameObject> {
    // Without the child of the same name all four handles stay empty; a single missing trail
    // empties only its own.
    if (!own) return {};
    auto t = own->Find(std::string("pivot/trail_") + side);
    return t ? engine::Handle<engine::GameObject>(t->gameObject()) : engine::Handle<engine::GameObject>();
  };
  LeftObj = trail("left");
  RightObj = trail("right");
  UpObj = trail("up");
  DownObj = trail("down");
}

// ---- SpineAnimation -------------------------------------------------------------------------

void SpineAnimation::Awake() { skeletAni = gameObject()->GetComponent<engine::skeleton::SkeletonAnimation>(); }

void SpineAnimation::PlayAni(int32_t index, const std::string& name, bool isLoop) {
  auto skeleton = skeletAni.lock();
  // Also raised when called before Awake has found the skeleton.
  if (!skeleton || !skeleton->state()) errors::NullReference();
  skeleton->state()->SetAnimation(index, name, isLoop);
}

// ---- HangPoints -----------------------------------------------------------------------------

std::shared_ptr<engine::Transform> HangPoints::GetHangPointByIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= hangPoints.size()) {
    GameUtils::LogError("get hangpoint error  index exception");
    return nullptr;
  }
  // Can still be null, without a log entry, when the slot is empty or its transform is gone.
  return hangPoints[static_cast<size_t>(index)].lock();
}

std::shared_ptr<engine::Transform> HangPoints::GetHangPointByName(const std::string& name) const {
  // Empty slots are skipped; among equal names the earliest in the list wins.
  for (const auto& h : hangPoints)
    if (auto t = h.lock(); t && t->gameObject()->name() == name) return t;
  GameUtils::LogError("get hangpoint error name is:" + name);
  return nullptr;
}

// ---- ExpeditionParticle ---------------------------------------------------------------------

void ExpeditionParticle::SetWorldSide(float minY, float maxY) {
  for (const auto& r : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
    for (const auto& m : r->sharedMaterials()) {
      // Material slots can be empty or hold a destroyed material. One shared by several renderers
      // is simply written again with the same values.
      if (!m || m->destroyed()) continue;
      m->SetFloat("_YminPosition", minY);
      m->SetFloat("_YmaxPosition", maxY);
    }
  }
}

// ---- registration ---------------------------------------------------------------------------

void RegisterEffectObjectTypes() {
  // Each name matches what the class returns from typeName(), so change both together.
  auto& r = engine::TypeRegistry::Instance();
  r.Register<EffectObject>("EffectObject", "MonoBehaviour")
      .Field("time", &EffectObject::time)
      .Field("curOrderLayer", &EffectObject::curOrderLayer);
  r.Register<SpineObject>("SpineObject", "MonoBehaviour").Field("curOrderLayer", &SpineObject::curOrderLayer);
  r.Register<EffectAnimation>("EffectAnimation", "MonoBehaviour")
      .Field("DestroyTime", &EffectAnimation::DestroyTime)
      .Field("isDestroy", &EffectAnimation::isDestroy);
  r.Register<EffectSuperBoom>("EffectSuperBoom", "MonoBehaviour")
      .Field("LeftObj", &EffectSuperBoom::LeftObj)
      .Field("RightObj", &EffectSuperBoom::RightObj)
      .Field("UpObj", &EffectSuperBoom::UpObj)
      .Field("DownObj", &EffectSuperBoom::DownObj);
  r.Register<SpineAnimation>("SpineAnimation", "MonoBehaviour");
  r.Register<HangPoints>("HangPoints", "MonoBehaviour")
      .RawField(
          "hangPoints", "Transform[]",
          [](const HangPoints& h) {
            Args a = Args::Empty();
            // Empty slots are written as null objects rather than left out, so the indexes used by
            // GetHangPointByIndex keep their meaning.
            for (const auto& t : h.hangPoints) a.push_back(Value(std::static_pointer_cast<engine::Object>(t.lock())));
            return Value(a);
          },
          [](HangPoints& h, const Value& v) {
            // Cleared before the null check, so assigning a null array leaves an empty list.
            h.hangPoints.clear();
            const Args& a = v.asArray();
            if (a.isNull()) return;
            // Entries that are not transforms stay empty slots, as a list in a template can hold.
            for (const auto& item : a.items())
              h.hangPoints.emplace_back(item.is(Value::Kind::Object)
                                            ? std::dynamic_pointer_cast<engine::Transform>(item.asObject())
                                            : nullptr);
          });
  r.Register<ExpeditionParticle>("ExpeditionParticle", "MonoBehaviour");
}
