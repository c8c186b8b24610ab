/*
 * Plays registered UI animations and reports when their time is up. AddAni picks the animation
 * component if the object has one, otherwise its tweeners, and files a record under a new code.
 * Play starts the record and works out its end time; if that lies ahead, the record goes on the
 * watch list. Update walks this list and calls PlayEnd on records whose time has passed. Removal
 * only flags a listed record, and the next Update clears it and takes it off.
 */
#include "fx/AniPlayManager.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/Animation.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UITweener.h"

namespace {
float Now() { return engine::Time::realtimeSinceStartup(); }

std::shared_ptr<AniPlayManager>& Slot() {
  static std::shared_ptr<AniPlayManager> slot;
  return slot;
}
}  // namespace

void BaseAni::Play(int32_t, bool, AniCallback cb, const Value&) { callback = std::move(cb); }

// The callback is moved out and the member emptied before the call, so a callback that plays the
// same record again can store a new one without losing it. Later ticks find no callback and return
// at once.
void BaseAni::PlayEnd() {
  if (!callback) return;
  auto cb = std::move(callback);
  callback = nullptr;
  cb(delayTime);
}

void BaseAni::Clear() {
  aniPlayendTime = 0;
  delayTime = 0;
  callback = nullptr;
}

AnimationAni::AnimationAni(const std::shared_ptr<engine::Animation>& a) : anim(a) {}

void AnimationAni::Play(int32_t c, bool forward, AniCallback cb, const Value& param) {
  BaseAni::Play(c, forward, std::move(cb), param);
  const std::string clip = param.isNull() ? std::string() : param.toString();
  auto a = anim.lock();
  if (!a) return;
  a->Stop();
  a->setEnabled(true);
  if (clip.empty()) {
    if (!a->isPlaying()) a->Play();
  } else if (!a->IsPlaying(clip)) {
    a->CrossFade(clip, 0.0f);
  }
  for (engine::AnimationState* st : a->states()) {
    if (!clip.empty() && st->name() != clip) continue;
    const float len = st->length();
    // The sign is set from the absolute value, so playing the same way twice does not flip it: a
    // speed of -1.5 becomes 1.5 forwards and stays there.
    st->speed = forward ? std::fabs(st->speed) : -std::fabs(st->speed);
    float end;
    if (forward) {
      // A state already standing at the end it should run towards is moved to the opposite end;
      // otherwise there would be nothing left to play.
      if (st->time == len) st->time = 0;
      end = len;
    } else {
      if (st->time == 0) st->time = len;
      end = 0;
    }
    endState[st->name()] = end;
    // With no clip named, the longest state counts: lengths 0.5 and 1.2 give 1.2. A named clip
    // sets its own length.
    delayTime = clip.empty() ? std::max(delayTime, len) : len;
  }
  a->Sample();
  aniPlayendTime = Now() + delayTime;
}

void AnimationAni::PlayEnd() {
  BaseAni::PlayEnd();
  auto a = anim.lock();
  if (!a) return;
  for (const auto& [name, end] : endState)
    if (auto* st = a->GetState(name)) st->time = end;
  // Sample puts the end times into the object's pose before the component is switched off. Play
  // switches it on again.
  a->Sample();
  a->setEnabled(false);
}

void AnimationAni::Clear() {
  BaseAni::Clear();
  anim.reset();
}

TweenAni::TweenAni(const std::shared_ptr<engine::Transform>& tf) {
  for (const auto& tw : tf->gameObject()->GetComponents<engine::UITweener>()) tweens.emplace_back(tw);
}

void TweenAni::Play(int32_t c, bool forward, AniCallback cb, const Value& param) {
  BaseAni::Play(c, forward, std::move(cb), param);
  const bool replay = param.isNull() ? false : param.asBool();
  for (const auto& h : tweens) {
    auto tw = h.lock();
    if (!tw) continue;
    // The slowest tweener decides, start delay included: a duration of 0.3 with a delay of 0.2
    // counts as 0.5.
    delayTime = std::max(delayTime, tw->duration() + tw->delay);
    if (replay) {
      tw->ResetToBeginning();
      tw->PlayForward();
    } else {
      tw->Play(forward);
    }
  }
  if (callback) aniPlayendTime = Now() + delayTime;
}

void TweenAni::Clear() {
  BaseAni::Clear();
  tweens.clear();
}

AniPlayManager& AniPlayManager::Instance() { return *InstancePtr(); }

const std::shared_ptr<AniPlayManager>& AniPlayManager::InstancePtr() {
  auto& s = Slot();
  if (!s) s = std::make_shared<AniPlayManager>();
  return s;
}

void AniPlayManager::ResetForTests() { Slot().reset(); }

int32_t AniPlayManager::AddAni(const std::shared_ptr<engine::Transform>& aniTf) {
  if (!aniTf || aniTf->destroyed()) errors::NullReference();
  ++code;
  std::shared_ptr<BaseAni> rec;
  if (auto a = aniTf->gameObject()->GetComponent<engine::Animation>())
    rec = std::make_shared<AnimationAni>(a);
  else
    rec = std::make_shared<TweenAni>(aniTf);
  rec->code = code;
  aniDict[code] = std::move(rec);
  return code;
}

void AniPlayManager::RemoveAni(int32_t c) {
  aniDict.erase(c);
  // The entry is flagged instead of erased because this may run from a callback while Update is
  // walking the list.
  for (const auto& rec : aniPlayList)
    if (rec->code == c) {
      rec->isRemove = true;
      break;
    }
}

void AniPlayManager::Play(int32_t c, bool forward, AniCallback callback, const Value& param) {
  auto it = aniDict.find(c);
  if (it == aniDict.end()) return;
  std::shared_ptr<BaseAni> rec = it->second;  // the record's Play may re-enter the registry
  rec->Play(c, forward, std::move(callback), param);
  if (rec->aniPlayendTime > Now()) {
    // A record is listed at most once, so that one tick does not run its PlayEnd twice.
    auto listed = std::find(aniPlayList.begin(), aniPlayList.end(), rec);
    if (listed == aniPlayList.end())
      aniPlayList.push_back(rec);
    else
      rec->isRemove = false;
  }
}

void AniPlayManager::RemoveCallback(int32_t c) {
  for (const auto& rec : aniPlayList)
    if (rec->code == c) {
      rec->callback = nullptr;
      break;
    }
}

void AniPlayManager::Update() {
  // Callbacks may play, remove or clear records: the index is checked against the live size
  // and each record is held by its own reference across the call.
  for (size_t i = 0; i < aniPlayList.size();) {
    std::shared_ptr<BaseAni> rec = aniPlayList[i];
    if (rec->isRemove) {
      rec->Clear();
      // Clear drops the callback with everything it captured, and that may change the list, so the
      // record is searched for again instead of being erased at i. The index stays put because the
      // next record moves into its place.
      auto at = std::find(aniPlayList.begin(), aniPlayList.end(), rec);
      if (at != aniPlayList.end()) aniPlayList.erase(at);
      continue;
    }
    if (rec->aniPlayendTime <= Now()) rec->PlayEnd();
    ++i;
  }
}

void AniPlayManager::Clear() {
  aniDict.clear();
  for (const auto& rec : aniPlayList) rec->isRemove = true;
}

// A finished record still counts as listed; being flagged for removal is what makes this false.
bool AniPlayManager::IsListed(int32_t c) const {
  for (const auto& rec : aniPlayList)
    if (rec->code == c && !rec->isRemove) return true;
  return false;
}
