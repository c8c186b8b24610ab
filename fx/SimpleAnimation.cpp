/*
 * Plays sprite-sheet sequences by advancing a frame clock and putting the matching frame on a
 * sprite renderer. A play request stores its settings and, once the sheet's cache is there, takes
 * the frame list and starts the clock; otherwise LoadComplete starts it later from the same
 * settings. Each Update moves the clock, shows the frame, then runs the play-to-frame and
 * play-complete callbacks in that order. Scene objects are held by handles that are locked at each
 * use, so a destroyed object turns the setters into no-ops.
 */
#include "fx/SimpleAnimation.h"

#include <random>

#include "engine/object/GameObject.h"
#include "engine/render/Renderer.h"

namespace {
// One generator with a fixed seed serves all animations, so the series of random start frames
// repeats from run to run.
std::mt19937& Rng() {
  static std::mt19937 rng{20260101u};
  return rng;
}
}  // namespace

// ---- BaseAnimation ----------------------------------------------------------------------

BaseAnimation::BaseAnimation(AnimationPlayCompleteCallBack complete, AnimationPlayToFrameCallBack toFrame)
    : aniEntity(std::make_shared<AnimationEntity>()), playComplete(std::move(complete)), playToFrame(std::move(toFrame)) {}

void BaseAnimation::Play() {
  if (aniEntity) aniEntity->Play();
  isPlay = state = true;
}

void BaseAnimation::Play(float space, int32_t totalFrame, int32_t totalPlayCount, int32_t currentFrame,
                         int32_t callFrame) {
  if (aniEntity) aniEntity->SetData(space, totalFrame, totalPlayCount, currentFrame, callFrame);
  isPlay = state = true;
}

void BaseAnimation::Stop() {
  if (aniEntity) aniEntity->Stop();
  isPlay = false;
}

// Frames outside 0 to totalFrame - 1 still stop the clock but leave its current frame alone.
void BaseAnimation::Stop(int32_t frame) {
  Stop();
  if (aniEntity && frame >= 0 && frame < aniEntity->totalFrame) aniEntity->currentFrame = frame;
}

void BaseAnimation::Update(float time) {
  AnimationEntity* e = aniEntity.get();
  if (!e) return;
  // A callback may dispose this animation: the clock is held from the first callback on.
  std::shared_ptr<AnimationEntity> keep;
  // The clock moves before the sprite is shown, so both callbacks run with the new frame already
  // on screen.
  e->GetFrame(time);
  FrameSprite();
  // Frames are counted across plays: with 8 frames, 1 finished play and current frame 3 the count
  // is 11, which fires a curCallFrame of 10. isCall makes this a one-shot, the last frame of a
  // play is left out, and the 64-bit product cannot overflow.
  if (e->callFrame >= 1 && !e->isCall && e->currentFrame != e->totalFrame &&
      int64_t{e->currentPlayCount} * e->totalFrame + e->currentFrame >= e->curCallFrame) {
    e->isCall = true;
    keep = aniEntity;
    // The callback is copied because Dispose clears the member, which would destroy the function
    // while it runs.
    if (auto cb = playToFrame) cb(cbData);
  }
  if (e->currentPlayCount >= e->totalPlayCount) {
    if (!keep) keep = aniEntity;
    // Cleared before the callback, so a callback that calls Play again leaves the animation
    // running.
    isPlay = false;
    if (auto cb = playComplete) cb(cbData);
  }
}

void BaseAnimation::Dispose() {
  state = false;
  aniEntity.reset();
  playComplete = nullptr;
  playToFrame = nullptr;
  cbData = Value();
}

int32_t BaseAnimation::CurrentFrame() const { return aniEntity ? aniEntity->currentFrame : 0; }

void BaseAnimation::setCurrentFrame(int32_t f) {
  if (aniEntity) aniEntity->currentFrame = f;
}

// ---- SimpleAnimation --------------------------------------------------------------------

void SimpleAnimation::setATransform(const std::shared_ptr<engine::Transform>& tf) {
  mTransform = tf;
  mRenderer = tf ? tf->gameObject()->GetComponent<engine::SpriteRenderer>() : nullptr;
  mGameObject = tf ? tf->gameObject() : nullptr;
}

// Copies the camera's direction once; a camera that turns later needs another call.
void SimpleAnimation::setCameraTransform(const std::shared_ptr<engine::Transform>& cam) {
  auto tf = mTransform.lock();
  if (tf && cam) tf->setForward(cam->forward());
}

void SimpleAnimation::SetMaterial(const std::shared_ptr<engine::Material>& m) {
  if (auto r = mRenderer.lock()) r->setMaterial(m);
}

void SimpleAnimation::setLayer(int32_t layer) {
  if (auto go = mGameObject.lock()) go->setLayer(layer);
}

void SimpleAnimation::setLayerName(const std::string& name) { setLayer(engine::LayerMask::NameToLayer(name)); }

void SimpleAnimation::setSpriteLayer(const std::string& name) {
  if (auto r = mRenderer.lock()) r->sortingLayerName = name;
}

void SimpleAnimation::setSpriteOrder(int32_t order) {
  if (auto r = mRenderer.lock()) r->sortingOrder = order;
}

void SimpleAnimation::setSpriteColor(const engine::Color& c) {
  if (auto r = mRenderer.lock()) r->color = c;
}

void SimpleAnimation::setAction(ActionType a) {
  if (a == action) return;
  action = a;
  if (animationCache) StartSequence();
}

// Swaps only the frame list and leaves the clock running, so a turn in mid-sequence continues at
// the same frame. Without a sequence for the new direction the old frames stay.
void SimpleAnimation::setDirection(int32_t d) {
  if (d == direction) return;
  direction = d;
  if (!animationCache || !animationCache->GetAnimationData(action, direction)) return;
  if (auto list = animationCache->GetSpriteDatas(action, direction)) frames = list;
}

void SimpleAnimation::Play(const std::string& sheet, ActionType a, int32_t dir, bool flip, int32_t plays, FrameType ft,
                           int32_t call) {
  id = sheet;
  animationCache = AnimationManager::Instance().GetAnimationCache(id);
  Play(a, dir, flip, plays, ft, call);
}

void SimpleAnimation::Play(ActionType a, int32_t dir, bool flip, int32_t plays, FrameType ft, int32_t call) {
  // The settings are stored before the cache is checked, since StartSequence reads them now or
  // when LoadComplete calls it.
  action = a;
  direction = dir;
  totalPlayCount = plays;
  flipX = flip;
  frameType = ft;
  callFrame = call;
  state = true;
  if (animationCache) StartSequence();
  if (auto go = mGameObject.lock()) go->SetActive(true);
}

bool SimpleAnimation::StartSequence() {
  auto seq = animationCache ? animationCache->GetAnimationData(action, direction) : nullptr;
  if (!seq) return false;
  // Both lookups must succeed before anything changes; on failure the earlier frames and clock
  // stay as they were.
  auto list = animationCache->GetSpriteDatas(action, direction);
  if (!list) return false;
  frames = list;
  // The frame rate becomes seconds per frame: 10 gives 0.1. StartFrame is evaluated before the
  // clock is reset, so FrameType::Current can still read the old frame.
  Play(1.0f / static_cast<float>(seq->frameRate), seq->totalFrame, totalPlayCount, StartFrame(seq->totalFrame),
       callFrame);
  return true;
}

int32_t SimpleAnimation::StartFrame(int32_t totalFrame) {
  switch (frameType) {
    case FrameType::Current:
      return CurrentFrame();
    case FrameType::Random:
      if (totalFrame <= 1) return 1;
      // Both bounds are inclusive, so 8 frames give a start from 1 to 7 and never the last. The
      // check above keeps the upper bound from falling below the lower one.
      return std::uniform_int_distribution<int32_t>(1, totalFrame - 1)(Rng());
    case FrameType::First:
    default:
      return 1;
  }
}

void SimpleAnimation::LoadComplete() {
  animationCache = AnimationManager::Instance().GetAnimationCache(id);
  if (animationCache) StartSequence();
}

void SimpleAnimation::Update(float time) {
  if (state && isPlay) BaseAnimation::Update(time);
}

void SimpleAnimation::FrameSprite() {
  if (!frames) return;
  const int32_t cf = CurrentFrame();
  // Frames count from 1, so frame 1 shows entry 0. A frame outside the list leaves the previous
  // sprite in place.
  if (cf < 1 || static_cast<size_t>(cf) > frames->size()) return;
  const auto& entry = (*frames)[static_cast<size_t>(cf - 1)];
  if (!entry) return;
  if (auto r = mRenderer.lock()) {
    r->setSprite(entry->sprite);
    r->flipX = flipX;
  }
}

// Returns the renderer to a neutral look and drops the sheet, but keeps the clock, the callbacks
// and the scene handles, so the animation can be played again.
void SimpleAnimation::Clear() {
  isPlay = false;
  id.clear();
  flipX = false;
  if (auto r = mRenderer.lock()) {
    r->setSprite(nullptr);
    r->flipX = false;
    r->color = engine::Color::white();
  }
  if (auto go = mGameObject.lock()) go->SetActive(false);
  animationCache.reset();
  frames.reset();
}

void SimpleAnimation::Dispose() {
  Clear();
  // Locked before the handles are reset, as the object could no longer be reached for destruction
  // afterwards.
  auto go = mGameObject.lock();
  mRenderer.reset();
  mTransform.reset();
  mGameObject.reset();
  if (go) engine::Object::DestroyImmediate(go);
  BaseAnimation::Dispose();
}
