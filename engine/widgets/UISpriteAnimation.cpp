/*
 * Keeps a sorted list of matching frame names and steps an index through it, handing the current
 * name to the sprite on the same object. Update feeds unscaled time to Advance, which calls Show
 * only after the index has moved. The list is a snapshot, so RebuildSpriteList must run again when
 * the sprite's atlas or its frames change.
 */
#include "engine/widgets/UISpriteAnimation.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UISprite.h"

namespace engine {

std::shared_ptr<UISprite> UISpriteAnimation::Sprite() const { return GetComponent<UISprite>(); }

void UISpriteAnimation::setNamePrefix(const std::string& p) {
  if (p == namePrefix_) return;
  namePrefix_ = p;
  RebuildSpriteList();
}

void UISpriteAnimation::RebuildSpriteList() {
  frames_.clear();
  auto s = Sprite();
  auto atlas = s ? s->atlas() : nullptr;
  if (atlas && !atlas->destroyed()) {
    for (auto& d : atlas->spriteList)
      if (namePrefix_.empty() || d.name.starts_with(namePrefix_)) frames_.push_back(d.name);
    // This is plain string order: "run10" comes before "run2", so frame numbers need leading
    // zeros.
    std::sort(frames_.begin(), frames_.end());
  }
  // The position survives a rebuild unless the new list is too short for it.
  if (index_ >= static_cast<int>(frames_.size())) index_ = 0;
}

void UISpriteAnimation::Show() {
  auto s = Sprite();
  if (!s || frames_.empty()) return;
  s->setSpriteName(frames_[static_cast<size_t>(index_)]);
  if (snap) s->MakePixelPerfect();
}

void UISpriteAnimation::ResetToBeginning() {
  active_ = true;
  index_ = 0;
  delta_ = 0;
  Show();
}

void UISpriteAnimation::Update() { Advance(Time::unscaledDeltaTime()); }

void UISpriteAnimation::Advance(float dt) {
  if (!active_ || frames_.size() < 2 || framesPerSecond <= 0 || !(dt > 0)) return;
  delta_ += dt;
  const double rate = 1.0 / framesPerSecond;
  bool changed = false;
  // At 10 frames per second, a dt of 0.25 from zero moves two frames and carries 0.05 over to the
  // next call.
  while (delta_ >= rate) {
    delta_ -= rate;
    if (index_ + 1 < static_cast<int>(frames_.size())) {
      ++index_;
    } else if (loop) {
      index_ = 0;
    } else {
      active_ = false;
      delta_ = 0;
      break;
    }
    changed = true;
  }
  if (changed) Show();
}

}  // namespace engine
