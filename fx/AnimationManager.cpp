/*
 * Runs sprite-sheet animations: caches the frames of each sheet, keeps the frame clock, and
 * updates and recycles the animation objects. An object comes from Create, is entered with Add,
 * and is then updated once per Update until Remove turns its state off; the following Update moves
 * it to the pool for the next Create. Objects whose sheet is not there yet also wait in loadList
 * until a LoadComplete message names their id. Callbacks may re-enter the manager, so entries
 * leave its lists before they are worked on.
 */
#include "fx/AnimationManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GameUtils.h"
#include "core/MsgCMD.h"
#include "engine/assets/Resources.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Time.h"
#include "fx/SimpleAnimation.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"

namespace {
// Builds the key under which a sheet files its sequences: action value 3 with direction 2 gives
// "3_2".
std::string SequenceKey(ActionType action, int32_t direction) {
  return std::to_string(static_cast<int>(action)) + "_" + std::to_string(direction);
}
}  // namespace

// ---- AnimationCache ---------------------------------------------------------------------

// The registry keeps a loaded sheet as its entry's data (ResourceManager::AddSprite).
AnimationCache::AnimationCache(const std::string& id) {
  // If the id is unknown or its entry holds another kind of data, spriteAtlas stays null and the
  // lookups below return null.
  if (auto rc = ResourceManager::Instance().Find(id))
    if (const auto* atlas = std::get_if<std::shared_ptr<SpriteAtlas>>(&rc->data())) spriteAtlas = *atlas;
}

bool AnimationCache::SheetUsable() const { return spriteAtlas && !spriteAtlas->destroyed(); }

std::shared_ptr<AnimationData> AnimationCache::GetAnimationData(ActionType action, int32_t direction) const {
  if (!SheetUsable()) return nullptr;
  auto it = spriteAtlas->animationDic.find(SequenceKey(action, direction));
  return it == spriteAtlas->animationDic.end() ? nullptr : it->second;
}

std::shared_ptr<std::vector<std::shared_ptr<SpriteData>>> AnimationCache::GetSpriteDatas(ActionType action,
                                                                                         int32_t direction) {
  auto& byDir = aniDic[action];
  // Each list is built once per action and direction, then shared by all callers. A missing
  // sequence is not stored, so a later call looks for it again.
  if (auto it = byDir.find(direction); it != byDir.end()) return it->second;
  auto seq = GetAnimationData(action, direction);
  if (!seq) return nullptr;
  auto list = std::make_shared<std::vector<std::shared_ptr<SpriteData>>>(seq->frames.size());
  for (size_t i = 0; i < seq->frames.size(); ++i) {
    auto d = spriteAtlas->dataDic.find(seq->frames[i]);
    // A frame without sprite data leaves a null at its index, so positions still match the
    // sequence: if the second of three is missing, the list is {first, null, third}. Callers must
    // expect nulls.
    if (d == spriteAtlas->dataDic.end() || !d->second) continue;
    CenteredSprite(*d->second, spriteAtlas->texture);
    (*list)[i] = d->second;
  }
  byDir[direction] = list;
  return list;
}

void AnimationCache::Dispose() {
  for (auto& [action, byDir] : aniDic) {
    (void)action;
    byDir.clear();
  }
  aniDic.clear();
  if (SheetUsable()) {
    spriteAtlas->datas.clear();
    spriteAtlas->animations.clear();
    spriteAtlas->dataDic.clear();
    spriteAtlas->animationDic.clear();
    // The texture is unloaded while the atlas still refers to it; after the atlas is gone there
    // would be no way to reach it from here.
    if (spriteAtlas->texture) engine::Resources::UnloadAsset(spriteAtlas->texture);
    spriteAtlas->texture.reset();
    engine::Resources::UnloadAsset(spriteAtlas);
  }
  spriteAtlas.reset();
}

// ---- AnimationEntity --------------------------------------------------------------------

void AnimationEntity::SetData(float sp, int32_t total, int32_t plays, int32_t current, int32_t call) {
  space = sp;
  totalFrame = total;
  totalPlayCount = plays;
  currentFrame = current;
  callFrame = call;
  currentPlayCount = 0;
  curCallFrame = 0;
  isCall = false;
  stopTime = 0;
  valid_ = total >= 1 && sp > 0;  // false for NaN too
  if (!valid_) {
    GameUtils::LogError("AnimationEntity SetData bad frame clock: space " + std::to_string(sp) + ", totalFrame " +
                        std::to_string(total));
    return;
  }
  const float t = engine::Time::realtimeSinceStartup();
  // The start is set back by the frames already played: at time 10 with current 3 and space 0.1 it
  // becomes 9.7, so the clock counts on from frame 3. For an infinite space the product would be
  // infinite or NaN, so the present time is used.
  startTime = frameTime = std::isfinite(sp) ? t - static_cast<float>(current) * sp : t;
  nowTime = t;
}

void AnimationEntity::Play() {
  const float t = engine::Time::realtimeSinceStartup();
  if (stopTime > 0) {
    startTime += t - stopTime;
    frameTime += t - stopTime;
    stopTime = 0;
  } else {
    // Starting one space in the past makes the first frame due at once instead of after a full
    // interval.
    startTime = frameTime = t - space;
    nowTime = t;
  }
}

void AnimationEntity::Stop() { stopTime = engine::Time::realtimeSinceStartup(); }

// Advances the clock by the given time and returns a frame number from 1 to totalFrame. With 4
// frames, n = 9 gives frame 1 and two finished passes; n = 8 gives remainder 0, which stands for
// the last frame, 4. A clock with bad data stays on its current frame.
int32_t AnimationEntity::GetFrame(float time) {
  if (!valid_) return currentFrame;
  nowTime += time;
  // An infinite space (frame rate 0) never reaches the next frame.
  if (!std::isfinite(space) || nowTime - frameTime < space) return currentFrame;
  const double elapsed = (static_cast<double>(nowTime) - startTime) / space;
  // Converting a double outside the int32_t range is undefined, so such values, and negative or
  // NaN ones, keep the current frame.
  if (!(elapsed >= 0) || elapsed >= static_cast<double>(std::numeric_limits<int32_t>::max())) return currentFrame;
  const int32_t n = static_cast<int32_t>(elapsed);
  // Set to the frame's own start, not to nowTime, so the time left over counts towards the next
  // frame and slow ticks cause no drift.
  frameTime = startTime + space * static_cast<float>(n);
  currentFrame = n % totalFrame;
  if (currentFrame == 0) currentFrame = totalFrame;
  currentPlayCount = n / totalFrame;
  // The call frame is counted across passes: callFrame 3 with 4 frames is 3 in the first pass, 7
  // in the second and 11 in the third. The 64-bit sum cannot overflow.
  const int64_t c = int64_t{callFrame} + int64_t{totalFrame} * currentPlayCount;
  if (c != curCallFrame) {
    // A new pass within the play count arms the call again. Once the count is used up,
    // curCallFrame is left behind, so this branch is reached on each later frame and holds the
    // last one: with one play of 4 frames, n = 5 gives 4, not 1.
    if (currentPlayCount < totalPlayCount) {
      curCallFrame = static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
      isCall = false;
    } else {
      currentFrame = totalFrame;
    }
  }
  return currentFrame;
}

// Shifts both times so that the next frame stays due at the same moment: frameTime 10 with space 3
// is due at 13, and with space 1 frameTime becomes 12, still due at 13.
void AnimationEntity::SetSpace(int32_t sp) {
  const float nsp = static_cast<float>(sp);
  startTime += space - nsp;
  frameTime += space - nsp;
  space = nsp;
}

// ---- AnimationManager -------------------------------------------------------------------

namespace {
std::shared_ptr<AnimationManager>& Slot() {
  static std::shared_ptr<AnimationManager> p;
  return p;
}
}  // namespace

AnimationManager& AnimationManager::Instance() {
  auto& p = Slot();
  if (!p) {
    p = std::shared_ptr<AnimationManager>(new AnimationManager());
    // Init calls shared_from_this, which works only once a shared_ptr owns the object, so this
    // cannot be done in the constructor.
    p->Init();
  }
  return *p;
}

std::shared_ptr<AnimationManager> AnimationManager::InstancePtr() {
  Instance();
  return Slot();
}

void AnimationManager::ResetForTests() {
  // Unsubscribes first, while the pointer that identifies the listener is still valid.
  if (auto& p = Slot()) Message::Instance().Remove(MsgCMD::LoadComplete, p.get());
  Slot().reset();
}

void AnimationManager::Init() {
  auto holder = engine::GameObject::Create("Animation");
  // An inactive parent hides whatever is placed under it, so Remove can put an object away without
  // touching its own active flag.
  holder->SetActive(false);
  if (const auto& root = PoolManager::Instance().PoolRoot()) holder->transform()->SetParent(root->transform(), false);
  animationPool = holder->transform();
  defaultMat = engine::Resources::Load<engine::Material>("Materials/Mat_DefaultSprite");
  customMat = engine::Resources::Load<engine::Material>("Materials/Mat_CustomSprite");
  Message::Instance().Add(MsgCMD::LoadComplete, shared_from_this());
}

std::shared_ptr<SimpleAnimation> AnimationManager::Create(bool isDefault) {
  std::shared_ptr<SimpleAnimation> a;
  if (!pools.empty()) {
    a = pools.back();
    pools.pop_back();
  } else {
    auto go = engine::GameObject::Create("Animation");
    go->AddComponent<engine::SpriteRenderer>()->sortingLayerName = "Animation";
    a = std::make_shared<SimpleAnimation>();
    a->setATransform(go->transform());
  }
  // Set on each call because a pooled object may still carry the other material.
  a->SetMaterial(isDefault ? defaultMat : customMat);
  return a;
}

void AnimationManager::Add(const std::shared_ptr<SimpleAnimation>& a) {
  if (!a) return;
  // The search keeps an object from being entered twice, which would update it twice per frame.
  if (std::find(aniList.begin(), aniList.end(), a) == aniList.end()) aniList.push_back(a);
  if (!a->id.empty() && !a->animationCache && std::find(loadList.begin(), loadList.end(), a) == loadList.end())
    loadList.push_back(a);
}

// The object is only marked and parked here; it stays in aniList until Update meets it with state
// false and pools it. This lets an animation remove itself during its own update.
void AnimationManager::Remove(const std::shared_ptr<SimpleAnimation>& a) {
  if (!a) return;
  a->state = false;
  a->setLayer(0);
  if (auto tf = a->ATransform()) tf->SetParent(animationPool.lock(), true);
  loadList.erase(std::remove(loadList.begin(), loadList.end(), a), loadList.end());
}

std::shared_ptr<AnimationCache> AnimationManager::GetAnimationCache(const std::string& id) {
  // Tested before the map is indexed, since operator[] would leave an empty entry for an unknown
  // id.
  if (!ResourceManager::Instance().HasResource(id)) return nullptr;
  auto& slot = aniCacheDic[id];
  if (!slot) slot = std::make_shared<AnimationCache>(id);
  return slot;
}

void AnimationManager::RemoveAnimation(const std::string& id) {
  if (auto it = aniCacheDic.find(id); it != aniCacheDic.end()) {
    // The entry leaves the map before Dispose, so a lookup cannot return a cache that is being
    // emptied. The local reference keeps it alive meanwhile.
    auto cache = it->second;
    aniCacheDic.erase(it);
    if (cache) cache->Dispose();
  }
  ResourceManager::Instance().RemoveResource(id, true);
}

void AnimationManager::Update() {
  if (aniList.empty()) return;
  const float dt = engine::Time::deltaTime();
  // Updates may call back into the manager: the index is checked against the live size at
  // every step, and a Clear inside the walk keeps what it disposes alive until the walk ends,
  // so the entry being updated outlives its callbacks.
  struct Walk {
    AnimationManager& m;
    explicit Walk(AnimationManager& mgr) : m(mgr) { ++m.walking_; }
    ~Walk() {
      // Updates can nest, so just the outermost walk lets go of the retired objects. Doing it in
      // the destructor covers an exception as well.
      if (--m.walking_ == 0) m.retired_.clear();
    }
  } walk(*this);
  for (size_t i = 0; i < aniList.size();) {
    SimpleAnimation* a = aniList[i].get();
    if (!a->state) {
      // Taken out of the list before pooling so that one reference survives the erase. The index
      // stays because the next entry moves into this place.
      std::shared_ptr<SimpleAnimation> out = std::move(aniList[i]);
      aniList.erase(aniList.begin() + static_cast<std::ptrdiff_t>(i));
      AddToPool(out);
      continue;
    }
    a->Update(dt);
    ++i;
  }
}

void AnimationManager::Clear() {
  loadList.clear();
  // The list is emptied before anything is disposed, so a call back into the manager finds no
  // half-disposed entries. The local list holds them until then, and retired_ takes over if a walk
  // is running.
  auto list = std::move(aniList);
  aniList.clear();
  for (const auto& a : list) a->Dispose();
  if (walking_ > 0) retired_.insert(retired_.end(), list.begin(), list.end());
  while (!pools.empty()) {
    auto a = pools.back();
    pools.pop_back();
    a->Dispose();
  }
}

void AnimationManager::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::LoadComplete || data.empty()) return;
  const Value& v = data.get(0);
  if (v.is(Value::Kind::String)) LoadComplete(v.asString());
}

void AnimationManager::LoadComplete(const std::string& resId) {
  for (size_t i = 0; i < loadList.size();) {
    std::shared_ptr<SimpleAnimation> a = loadList[i];
    if (a->id != resId) {
      ++i;
      continue;
    }
    // Removed before the call because LoadComplete may add or remove entries. The walk goes on to
    // the end, so each object waiting for this id is told.
    loadList.erase(loadList.begin() + static_cast<std::ptrdiff_t>(i));
    a->LoadComplete();
  }
}

void AnimationManager::AddToPool(const std::shared_ptr<SimpleAnimation>& a) {
  // Cleared before it is pooled, so Create does not hand out an object with its last user's data.
  a->Clear();
  pools.push_back(a);
}

void AnimationMessage::SendMessage(int32_t i) {
  // Receivers get the sending object as the first argument and the event's number as the second.
  Message::Instance().Send(MsgCMD::AnimationEventMessage, Args({Value(gameObject()), Value(i)}));
}
