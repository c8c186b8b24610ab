/*
 * Creates, times, fades and recycles particle effects. ParticleManager::Create reuses a pooled
 * entity or makes a new one; if its resource is not there yet, the entity waits until the load
 * message arrives and then receives the settings it stored meanwhile. Update removes entities
 * whose end time has passed and steps those that fade, and Remove either destroys an entity or
 * returns it to the pool. End times are kept twice, in the entity and in an array parallel to
 * particleList_, so changes to either must keep both in step.
 */
#include "fx/ParticleManager.h"

#include <algorithm>

#include "core/MsgCMD.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Time.h"
#include "fx/CommonFxLogic.h"
#include "fx/ParticleClipper.h"
#include "fx/ShaderManager.h"
#include "resources/AssetType.h"
#include "resources/ImageManager.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"

namespace {
// A new copy of the template `id` of the registered resource `package`; null when missing.
std::shared_ptr<engine::GameObject> GetResourceGO(const std::string& package, const std::string& id) {
  Value v = Services::Resources().GetResource(package, id);
  if (v.isNull() || !v.is(Value::Kind::Object)) return nullptr;
  auto o = v.asObject();
  if (auto t = std::dynamic_pointer_cast<engine::Template>(o)) return t->Instantiate();
  if (auto go = std::dynamic_pointer_cast<engine::GameObject>(o)) return engine::GameObject::Instantiate(go);
  return nullptr;
}

// Every trail material under obj takes the shader of its own name again.
void ResetTrailShader(const std::shared_ptr<engine::GameObject>& obj) {
  for (const auto& t : obj->GetComponentsInChildren<engine::TrailRenderer>(true)) {
    auto m = t->sharedMaterial();
    if (!m || !m->shader()) continue;
    // When no shader of that name is found, the material keeps the one it has.
    if (auto s = ShaderMgr::Find(m->shader()->name())) m->setShader(s);
  }
}

// The first index from i whose end time is positive and below now, or n. Whole blocks are
// tested without a branch per entry, so that the test of most frames (nothing ended) runs
// at the speed of the array.
size_t FirstEnded(const float* ends, size_t i, size_t n, float now) {
  // With 20 entries, two blocks cover 0 to 15 and the plain loop below covers 16 to 19. That loop
  // also finds the exact index inside a block that reported a hit. End times of 0 or less never
  // count as ended.
  constexpr size_t kBlock = 8;
  for (; i + kBlock <= n; i += kBlock) {
    int any = 0;  // an int, not a bool, so that the compiler tests the block in vector registers
    for (size_t j = 0; j < kBlock; ++j) any |= (ends[i + j] > 0.0f) & (ends[i + j] < now);
    if (any) break;
  }
  for (; i < n; ++i) {
    if (ends[i] > 0 && ends[i] < now) return i;
  }
  return n;
}

std::shared_ptr<CommonFxLogic> Driver(const ParticleEntity& e) {
  return e.obj && !e.obj->destroyed() ? e.obj->GetComponent<CommonFxLogic>() : nullptr;
}
}  // namespace

// ---- ParticleEntity -----------------------------------------------------------------------

ParticleEntity::ParticleEntity(std::string package_, std::string id_, bool isUI_, OnPlayEnd endCall)
    : id(std::move(id_)), package(std::move(package_)), isUI(isUI_), onPlayEnd(std::move(endCall)) {}

// The way to change time_ on a listed entity: it also updates the manager's copy, which is what
// Update compares with the clock.
void ParticleEntity::SetTime(float t) {
  time_ = t;
  if (timedIn_) timedIn_->EndTimeChanged(*this);
}

// Must build the same key as ParticleManager::Create, or pooled entities would not be found again.
// Effects with a render queue are pooled apart from those without one.
std::string ParticleEntity::PoolKey() const { return renderQueueIndex > 0 ? id + "_with_queue" : id; }

int32_t ParticleEntity::HashOf(const std::string& id) { return static_cast<int32_t>(ImageLoader::Fnv1a32(id)); }

float ParticleEntity::GetParticleSystemTime(const std::vector<std::shared_ptr<engine::ParticleSystem>>& systems) {
  float length = 0;
  for (const auto& ps : systems) {
    if (!ps || ps->destroyed() || !ps->emission().enabled) continue;
    const auto& m = ps->main();
    // One looping system makes the whole effect endless, reported as -1.
    if (m.loop) return -1;
    const float delay = m.startDelay.Evaluate(), life = m.startLifetime.Evaluate();
    const bool silent = ps->emission().rateOverTime.Evaluate() <= 0 && ps->emission().burstCount() == 0;
    // The last particle is taken to die at the delay plus the longer of duration and lifetime:
    // delay 0.5, duration 2 and lifetime 3 give 3.5. For a system that emits nothing by itself the
    // duration is left out. The longest system decides.
    length = std::max(length, silent ? delay + life : delay + std::max(m.duration, life));
  }
  return length;
}

void ParticleEntity::Create() {
  obj = GetResourceGO(package, id);
  if (obj) {
    ResetTrailShader(obj);
    transform = obj->transform();
    psList = obj->GetComponentsInChildren<engine::ParticleSystem>(false);
    // The base comes from the id, so copies of one effect share it, and its systems are then
    // ordered by their place in the list.
    const int32_t base = isUI ? 0 : SortingBase(HashOf(id));
    for (size_t i = 0; i < psList.size(); ++i) {
      if (auto r = psList[i]->gameObject()->GetComponent<engine::ParticleSystemRenderer>())
        r->sortingOrder = isUI ? 0 : base + static_cast<int32_t>(i);
    }
  }
  // Also runs without an object: both lists are then empty and playTime is 0.
  ReduceList.assign(psList.size(), 0.0f);
  playTime = GetParticleSystemTime(psList);
}

void ParticleEntity::SetData(float endTime, const std::shared_ptr<engine::Transform>& parent_, bool isDestroy_,
                             int32_t renderQueue) {
  // A positive time becomes an absolute end: 3 seconds at clock 12 give 15. The value 0 is left
  // for ApplyEndTime to resolve, and a negative one means no end.
  SetTime(endTime > 0 ? engine::Time::time() + endTime : endTime);
  parent = parent_;
  isDestroy = isDestroy_;
  renderQueueIndex = renderQueue;
  SetData();
  if (isPlaying) {
    Play();
  } else {
    StopPlay();
  }
}

// Applies the stored settings to the object. LoadComplete calls it too, which is why the setters
// store their values even while there is no transform.
void ParticleEntity::SetData() {
  auto tf = transform.lock();
  if (!tf) return;
  // Parenting comes first, because keeping the world pose rewrites the local values that are set
  // after it.
  tf->SetParent(parent.lock(), true);
  tf->setLocalPosition(position);
  tf->setLocalScale(scale);
  if (auto w = uiDrawCallFollowTarget.lock()) SetFollowWidget(w, uiDrawCallFollowOffset, setSharedMaterials);
  tf->setLocalRotation(engine::Quaternion::identity());
  if (hasRotation) tf->setRotation(rotation);
  if (isUI) {
    if (auto d = Driver(*this)) d->SetScale(1);
  }
  if (renderQueueIndex > 0) {
    for (const auto& rq : obj->GetComponentsInChildren<RenderQueue>(false)) {
      rq->renderQueue = renderQueueIndex;
      rq->SetRenderQueue();
    }
  }
  if (isPlaying) {
    Play();
  } else {
    StopPlay();
  }
}

void ParticleEntity::SetPosition(float x, float y, float z) {
  position = {x, y, z};
  if (auto tf = transform.lock()) tf->setLocalPosition(position);
}

void ParticleEntity::SetScale(float x, float y, float z) {
  scale = {x, y, z};
  if (auto tf = transform.lock()) tf->setLocalScale(scale);
}

void ParticleEntity::SetRotation(float x, float y, float z, float w) {
  rotation = engine::Quaternion(x, y, z, w);
  hasRotation = true;
  if (auto tf = transform.lock()) tf->setLocalRotation(rotation);
}

void ParticleEntity::SetFollowWidget(const std::shared_ptr<engine::GameObject>& widget, int32_t drawCallOffset,
                                     bool setSharedMat) {
  uiDrawCallFollowTarget = widget;
  uiDrawCallFollowOffset = drawCallOffset;
  setSharedMaterials = setSharedMat;
  // Before the object exists the target is only remembered, and SetData applies it after the load.
  if (transform && obj) RenderQueueHelper::SetRenderQueueByUIWidget(obj, widget, drawCallOffset, setSharedMat);
}

void ParticleEntity::ApplyEndTime() {
  // Exactly 0 asks for the effect's own length, counted from now (a looping one: now - 1).
  if (time_ == 0) SetTime(engine::Time::time() + playTime);
}

void ParticleEntity::Play() {
  isPlaying = true;
  // An entity still waiting for its resource has no systems, so a time of 0 stays 0 and Update
  // leaves it alone. Its own length therefore counts from the moment it is loaded and played.
  if (!psList.empty()) {
    ApplyEndTime();
    for (const auto& ps : psList) {
      // The argument false leaves child systems out; the list already holds the active ones below
      // the object.
      if (ps && !ps->destroyed() && !ps->isPlaying()) ps->Play(false);
    }
  }
  if (auto d = Driver(*this)) d->OnPlay();
}

void ParticleEntity::StopPlay() {
  isPlaying = false;
  if (!psList.empty()) {
    ApplyEndTime();
    for (const auto& ps : psList) {
      if (ps && !ps->destroyed() && ps->isPlaying()) ps->Stop(false);
    }
  }
  if (auto d = Driver(*this)) d->OnResume();
}

void ParticleEntity::Clear() {
  if (auto tf = transform.lock()) {
    tf->SetParent(ParticleManager::Instance().PoolTransform(), false);
    tf->setLocalPosition({0, 0, 0});
    tf->setLocalRotation(engine::Quaternion::identity());
  }
  if (onPlayEnd) {
    // Moved out and emptied before the call, so the callback runs once even if it leads back to
    // Clear.
    auto cb = std::move(onPlayEnd);
    onPlayEnd = nullptr;
    cb();
  }
  renderQueueIndex = 0;
  // A reused entity starts out playing, whatever state it was pooled in.
  isPlaying = true;
  parent = nullptr;
}

void ParticleEntity::Disopse() {
  // Comes first, so the end callback runs while the object still exists.
  Clear();
  transform = nullptr;
  psList.clear();
  setSharedMaterials = true;
  if (obj && !obj->destroyed()) engine::Object::DestroyImmediate(obj);
  obj = nullptr;
  disposed = true;
}

void ParticleEntity::SetReduceList() {
  if (psList.empty() || DeadWatiTime <= 0) return;
  ReduceList.resize(psList.size(), 0.0f);
  for (size_t i = 0; i < psList.size(); ++i) {
    auto r = psList[i] ? psList[i]->gameObject()->GetComponent<engine::ParticleSystemRenderer>() : nullptr;
    auto m = r ? r->material() : nullptr;
    // The alpha to take off per step: 0.6 spread over 60 steps gives 0.01. Systems without a
    // material get 0.
    ReduceList[i] = m ? m->GetColor("_TintColor").a / DeadWatiTime : 0.0f;
  }
}

// One fade step for the effect. Returns exactly 0 when the fade is over and 1 otherwise; the last
// live system with a material decides, and without one the result is 0 at once.
float ParticleEntity::DeadTimeToRemove() {
  if (psList.empty()) return 0;
  float lastAlpha = 0;
  for (size_t i = 0; i < psList.size(); ++i) {
    if (!psList[i] || psList[i]->destroyed()) continue;
    auto r = psList[i]->gameObject()->GetComponent<engine::ParticleSystemRenderer>();
    auto m = r ? r->material() : nullptr;
    if (!m) continue;
    engine::Color c = m->GetColor("_TintColor");
    c.a = std::max(0.0f, c.a - (i < ReduceList.size() ? ReduceList[i] : 0.0f));
    m->SetColor("_TintColor", c);
    lastAlpha = c.a;
  }
  return lastAlpha <= 0 ? 0.0f : 1.0f;
}

// ---- ParticleManager ----------------------------------------------------------------------

namespace {
std::shared_ptr<ParticleManager>& Slot() {
  static std::shared_ptr<ParticleManager> p;
  return p;
}
}  // namespace

ParticleManager::ParticleManager() = default;

ParticleManager::~ParticleManager() {
  // Entities are shared and may outlive the manager, so their plain pointers back to it are
  // cleared.
  for (const auto& e : particleList_) e->timedIn_ = nullptr;
}

void ParticleManager::Init() {
  auto root = engine::GameObject::Create("Particle");
  if (const auto& poolRoot = PoolManager::Instance().PoolRoot()) root->transform()->SetParent(poolRoot->transform(), false);
  poolObject_ = root;
  // shared_from_this needs an owning pointer, so this cannot be done in the constructor; Instance
  // stores the pointer first and then calls Init.
  Message::Instance().Add(MsgCMD::LoadComplete, shared_from_this());
}

ParticleManager& ParticleManager::Instance() {
  auto& p = Slot();
  if (!p) {
    p = std::shared_ptr<ParticleManager>(new ParticleManager());
    p->Init();
  }
  return *p;
}

void ParticleManager::ResetForTests() {
  // The listener is taken off before the manager is released.
  if (auto& p = Slot()) Message::Instance().Remove(MsgCMD::LoadComplete, p.get());
  Slot().reset();
}

std::shared_ptr<engine::Transform> ParticleManager::PoolTransform() const {
  auto go = poolObject_.lock();
  return go ? go->transform() : nullptr;
}

const std::vector<ParticleManager::Entity>* ParticleManager::Pool(const std::string& key) const {
  auto it = poolDic_.find(key);
  // An emptied stack stays in the map but is reported as no pool. The pointer is valid only until
  // the pools change.
  return it == poolDic_.end() || it->second.empty() ? nullptr : &it->second;
}

void ParticleManager::Erase(std::vector<Entity>& list, const Entity& e) {
  auto it = std::find(list.begin(), list.end(), e);
  if (it != list.end()) list.erase(it);
}

void ParticleManager::PushTimed(const Entity& e) {
  particleList_.push_back(e);
  // Pushed in the same order as the entity: index i in one array belongs to index i in the other.
  particleEnds_.push_back(e->time_);
  e->timedIn_ = this;
}

void ParticleManager::EraseTimed(const Entity& e) {
  auto it = std::find(particleList_.begin(), particleList_.end(), e);
  if (it == particleList_.end()) return;
  // The position is worked out before the erase, which invalidates the iterator.
  const auto at = it - particleList_.begin();
  particleList_.erase(it);
  particleEnds_.erase(particleEnds_.begin() + at);
  e->timedIn_ = nullptr;
}

void ParticleManager::PushWaiting(const Entity& e) {
  loadList_.push_back(e);
  // Counts the waiting entities per id, so LoadComplete can dismiss a message about another
  // resource without walking the list.
  ++waitingIds_[e->id];
}

void ParticleManager::EraseWaiting(size_t index) {
  // The id is read through the list entry, so the count must be lowered before the entry is
  // erased.
  auto it = waitingIds_.find(loadList_[index]->id);
  if (it != waitingIds_.end() && --it->second <= 0) waitingIds_.erase(it);
  loadList_.erase(loadList_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ParticleManager::EndTimeChanged(const ParticleEntity& e) {
  // From the back: an entity's end is mostly set right after it joined the list.
  for (size_t i = particleList_.size(); i-- > 0;) {
    if (particleList_[i].get() == &e) {
      particleEnds_[i] = e.time_;
      return;
    }
  }
}

ParticleManager::Entity ParticleManager::Add(const std::string& package, const std::string& id, float time,
                                             const std::shared_ptr<engine::Transform>& parent, bool isDestroy,
                                             bool isUI, ParticleEntity::OnPlayEnd endCall, int32_t renderQueue) {
  return Create(package, id, time, parent, isDestroy, isUI, std::move(endCall), renderQueue);
}

ParticleManager::Entity ParticleManager::Create(const std::string& package, const std::string& id, float time,
                                                const std::shared_ptr<engine::Transform>& parent, bool isDestroy,
                                                bool isUI, ParticleEntity::OnPlayEnd endCall, int32_t renderQueue) {
  const std::string key = renderQueue > 0 ? id + "_with_queue" : id;
  if (auto it = poolDic_.find(key); it != poolDic_.end() && !it->second.empty()) {
    // Taken from the back, which needs no shifting of the others.
    Entity e = std::move(it->second.back());
    it->second.pop_back();  // an emptied stack stays, with its room, and counts as no pool
    e->pooled = false;
    e->onPlayEnd = std::move(endCall);
    // Any time but -1 puts the entity under the clock. The end pushed here is the one from its
    // last use; SetData replaces it through SetTime.
    if (time != -1) PushTimed(e);
    e->SetData(time, parent, isDestroy, renderQueue);
    return e;
  }
  auto e = std::make_shared<ParticleEntity>(package, id, isUI, std::move(endCall));
  if (ResourceManager::Instance().HasResource(package)) {
    e->Create();
  } else {
    // Queued before the load is requested, so a completion reported during that call would find
    // it.
    PushWaiting(e);
    LoadManager::Instance().Load(AssetType::ParticleForUI, id, nullptr);
  }
  if (time != -1) PushTimed(e);
  e->SetData(time, parent, isDestroy, renderQueue);
  return e;
}

void ParticleManager::LoadComplete(const std::string& resourceId) {
  if (!waitingIds_.count(resourceId)) return;  // nothing waits for it: the list is left as is
  for (size_t i = 0; i < loadList_.size();) {
    // The copy keeps the entity alive once it leaves the list. After the erase the next entry sits
    // at the same index, so i moves on only past entries with other ids.
    Entity e = loadList_[i];
    if (e->id != resourceId) {
      ++i;
      continue;
    }
    EraseWaiting(i);
    e->Create();
    e->SetData();
  }
}

void ParticleManager::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::LoadComplete || data.empty()) return;
  const Value& v = data.get(0);
  if (v.is(Value::Kind::String)) LoadComplete(v.asString());
}

void ParticleManager::Remove(const Entity& data) {
  // Nothing for none, and nothing for an entity already pooled or disposed.
  if (!data || data->pooled || data->disposed) return;
  // The entity leaves the timed, waiting and fading lists before Clear or Disopse runs its end
  // callback, so the callback finds it in none of them.
  EraseTimed(data);
  if (auto it = std::find(loadList_.begin(), loadList_.end(), data); it != loadList_.end())
    EraseWaiting(static_cast<size_t>(it - loadList_.begin()));
  Erase(removeWaitTimeList_, data);
  if (data->isDestroy) {
    data->Disopse();
    return;
  }
  // Read before Clear, which sets renderQueueIndex to 0 and would turn "x_with_queue" into plain
  // "x".
  const std::string key = data->PoolKey();
  data->Clear();
  data->pooled = true;
  poolDic_[key].push_back(data);
}

bool ParticleManager::RemoveWaitTime(const Entity& data, float time) {
  // An entity that is already fading keeps its first fade, and the call returns false.
  if (!data || std::find(removeWaitTimeList_.begin(), removeWaitTimeList_.end(), data) != removeWaitTimeList_.end())
    return false;
  removeWaitTimeList_.push_back(data);
  // Measured in steps, and Update takes one per tick: a time of 2 gives 60 steps. It must be set
  // before SetReduceList, which divides by it.
  data->DeadWatiTime = time * 30;
  data->SetReduceList();
  return true;
}

void ParticleManager::Update() {
  const float now = engine::Time::time();
  for (size_t i = 0; i < particleList_.size();) {
    // Up to the next ended entity; nothing can change the list before it is removed.
    i = FirstEnded(particleEnds_.data(), i, particleEnds_.size(), now);
    if (i == particleEnds_.size()) break;
    Entity e = particleList_[i];  // by value: the end callback may change the list
    Remove(e);  // takes it out of the list; the walk stays at the same index
    // Usually the entity is gone and the next one has moved to this index. If Remove left it in
    // place, stepping past it keeps the loop from running forever.
    if (i < particleList_.size() && particleList_[i] == e) ++i;
  }
  // Every fading entity takes exactly one step per tick.
  for (size_t i = 0; i < removeWaitTimeList_.size();) {
    Entity e = removeWaitTimeList_[i];
    if (e->DeadTimeToRemove() == 0) {
      Remove(e);
      if (i < removeWaitTimeList_.size() && removeWaitTimeList_[i] == e) ++i;
    } else {
      ++i;
    }
  }
}

void ParticleManager::Clear() {
  removeWaitTimeList_.clear();
  std::vector<Entity> live;
  // Swapped out first, because the end callbacks run by Disopse may add entities, which then go to
  // the new list and do not disturb this walk.
  live.swap(particleList_);
  particleEnds_.clear();
  // The links are cut for the whole list before the first callback runs, since the entities no
  // longer have a place in particleList_.
  for (const auto& e : live) e->timedIn_ = nullptr;
  for (const auto& e : live) {
    if (!e->disposed) e->Disopse();
  }
  // Taken out of the member for the same reason as the live list: the walk has the stacks to
  // itself.
  auto pools = std::move(poolDic_);
  poolDic_.clear();
  for (auto& [key, stack] : pools) {
    for (const auto& e : stack) {
      e->pooled = false;
      e->Disopse();
    }
  }
}

// ---- ParticleScale ------------------------------------------------------------------------

void ParticleScale::Start() {
  for (const auto& ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(false)) {
    // A reference, so the system itself is changed. The values are multiplied in place, so a
    // second run would scale them again.
    auto& m = ps->main();
    // Both bounds are scaled: a start speed of 2 to 4 with scaleSize 0.5 becomes 1 to 2. The new
    // curve is built from these two constants alone.
    m.startSpeed = engine::MinMaxCurve(m.startSpeed.constantMin * scaleSize, m.startSpeed.constantMax * scaleSize);
    m.startSize = engine::MinMaxCurve(m.startSize.constantMin * scaleSize, m.startSize.constantMax * scaleSize);
    if (auto r = ps->gameObject()->GetComponent<engine::ParticleSystemRenderer>()) {
      // Stretched particles draw their length from these factors, so they are scaled along with
      // size and speed.
      r->lengthScale *= scaleSize;
      r->velocityScale *= scaleSize;
    }
  }
}
