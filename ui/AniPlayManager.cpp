/*
 * Keeps a map from code to animation state, which Play arms and LateUpdate polls against the
 * real-time clock. Removed and destroyed animations are settled in LateUpdate, so an entry can
 * outlive RemoveAni until the next tick, while Clear empties the map at once. Codes count up from
 * 1 and are not reused within one player.
 */
#include "ui/AniPlayManager.h"

#include <algorithm>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UITweener.h"

namespace {
engine::Handle<AniPlayManager>& Slot() {
  static engine::Handle<AniPlayManager> slot;
  return slot;
}
}  // namespace

AniPlayManager& AniPlayManager::Instance() {
  if (auto p = Slot().lock()) return *p;
  auto go = engine::GameObject::Create("AniPlayManager");
  engine::Object::DontDestroyOnLoad(go);
  auto p = go->AddComponent<AniPlayManager>();
  Slot() = p;
  return *p;
}

void AniPlayManager::ResetForTests() {
  if (auto p = Slot().lock()) {
    p->anis_.clear();
    engine::Object::DestroyImmediate(p->gameObject());
  }
  Slot().reset();
}

int32_t AniPlayManager::AddAni(const std::shared_ptr<engine::Transform>& aniTf) {
  if (!aniTf || aniTf->destroyed()) errors::NullReference();
  const int32_t code = nextCode_++;
  anis_[code].tf = aniTf;
  return code;
}

void AniPlayManager::Play(int32_t code, bool forward, AniCallback callback, const Value& param) {
  auto it = anis_.find(code);
  if (it == anis_.end() || it->second.removed) return;
  Ani& ani = it->second;
  auto tf = ani.tf.lock();
  if (!tf) {
    ani.removed = true;
    return;
  }
  // The longest tweener sets the length: delay 0.5 with duration 1 and delay 0 with duration 2
  // give 2. Without tweeners it stays 0, so the next tick ends the animation.
  double length = 0;
  for (const auto& tw : tf->gameObject()->GetComponentsInChildren<engine::UITweener>(true)) {
    tw->Play(forward);
    tw->ResetToBeginning();
    length = std::max(length, static_cast<double>(tw->delay) + tw->duration());
  }
  ani.playing = true;
  ani.endTime = engine::Time::realtimeSinceStartupAsDouble() + length;
  ani.callback = std::move(callback);
  ani.param = param;
}

void AniPlayManager::RemoveAni(int32_t code) {
  auto it = anis_.find(code);
  // Flag only: LateUpdate erases the entry, and until then count() includes it while Play and
  // IsPlaying treat it as gone.
  if (it != anis_.end()) it->second.removed = true;
}

void AniPlayManager::Clear() {
  for (auto& [code, ani] : anis_) {
    (void)code;
    if (auto tf = ani.tf.lock()) {
      for (const auto& tw : tf->gameObject()->GetComponentsInChildren<engine::UITweener>(true)) tw->setEnabled(false);
    }
  }
  anis_.clear();
}

bool AniPlayManager::IsPlaying(int32_t code) const {
  auto it = anis_.find(code);
  return it != anis_.end() && !it->second.removed && it->second.playing;
}

void AniPlayManager::LateUpdate() {
  const double now = engine::Time::realtimeSinceStartupAsDouble();
  // Callbacks may add, play or remove animations: collect first, then run.
  std::vector<std::pair<AniCallback, std::pair<float, Value>>> due;
  for (auto it = anis_.begin(); it != anis_.end();) {
    Ani& ani = it->second;
    if (ani.removed || ani.tf.empty() || !ani.tf) {
      it = anis_.erase(it);
      continue;
    }
    if (ani.playing && now >= ani.endTime) {
      // State is cleared before the callback runs, so a callback that replays this code keeps its
      // new end time and callback.
      ani.playing = false;
      if (ani.callback) due.push_back({std::move(ani.callback), {static_cast<float>(now - ani.endTime), ani.param}});
      ani.callback = nullptr;
    }
    ++it;
  }
  // These callbacks have already left the map, so a Clear or RemoveAni made by an earlier one does
  // not cancel the later ones.
  for (auto& [cb, args] : due) cb(args.first, args.second);
}
