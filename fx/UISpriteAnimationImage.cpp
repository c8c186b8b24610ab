/*
 * Steps through a list of atlas sprites by unscaled time and hands the current one to a component
 * on the same object. The shared base looks up the atlas, asks the subclass for the sprite names
 * and moves the index on; the two subclasses supply the target, the drawing and the naming rule.
 * Start or a changed prefix builds the list, and Update then walks it until it is paused or a list
 * without looping wraps. The list has to be built while frameIndex still holds the first name
 * number, since playing reuses that field as a list index.
 */
#include "fx/UISpriteAnimationImage.h"

#include <algorithm>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "engine/assets/Assets.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "resources/ResourceManager.h"

// ---- shared list and stepping -----------------------------------------------------------

void UISpriteFrameList::setNamePrefix(const std::string& prefix) {
  if (prefix == mPrefix) return;
  mPrefix = prefix;
  RebuildSpriteList();
}

// Time already gathered in mDelta is kept, so the next step can come before a full interval has
// passed.
void UISpriteFrameList::ResetToBeginning() {
  frameIndex = 0;
  mActive = true;
  if (HasTarget() && !mSpriteNames.empty()) ShowCurrent();
}

// The target is looked up before the atlas test, so a later call can still find a component that
// was missing earlier. When the atlas is not found, the list stays empty and spriteAtlas null,
// which lets the next call try again.
void UISpriteFrameList::RebuildSpriteList() {
  if (!HasTarget()) FindTarget();
  if (spriteAtlas) return;
  mSpriteNames.clear();
  spriteAtlas = ResourceManager::GetResource<engine::Atlas>(spriteAtlasName);
  if (!spriteAtlas) return;
  // Entries keep the order of the names: with frameIndex 3 and maxFrame 5 the image builds three
  // entries, and list index 0 is the sprite numbered 3.
  for (const auto& name : SpriteNames()) mSpriteNames.push_back(spriteAtlas->GetSprite(name));
}

void UISpriteFrameList::Update() {
  // The test on mFPS also keeps the division below from dividing by zero; a list of one sprite has
  // nothing to step to.
  if (!mActive || mSpriteNames.size() < 2 || !engine::Application::isPlaying() || mFPS < 1) return;
  // The cap bounds the catch-up after a long stall: at 30 frames per second one update makes about
  // 30 steps at most.
  mDelta += std::min(engine::Time::unscaledDeltaTime(), 1.0f);
  const float rate = 1.0f / static_cast<float>(mFPS);
  // The remainder is carried over: at mFPS 10, a frame of 0.25 s starting from mDelta 0 makes two
  // steps and leaves about 0.05 s.
  while (mDelta > rate) {
    mDelta -= rate;
    ++frameIndex;
    // frameIndex starts as the first name number, which may lie past the list: any index at or
    // past the end wraps.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= mSpriteNames.size()) {
      frameIndex = 0;
      mActive = mLoop;
      if (auto go = gameObject()) go->SetActive(mActive);
    }
    // Once a list without looping has wrapped, mActive is false and the sprite shown last stays on
    // the target.
    if (mActive) ShowCurrent();
  }
}

void UISpriteFrameList::ShowCurrent() {
  if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= mSpriteNames.size()) return;
  ShowSprite(mSpriteNames[static_cast<size_t>(frameIndex)]);
}

// ---- canvas image -----------------------------------------------------------------------

void UISpriteAnimationImage::FindTarget() {
  if (auto go = gameObject()) mImage = go->GetComponent<engine::Image>();
}

bool UISpriteAnimationImage::HasTarget() const { return static_cast<bool>(mImage.lock()); }

void UISpriteAnimationImage::ShowSprite(const std::shared_ptr<engine::Sprite>& s) {
  auto image = mImage.lock();
  if (!image) return;
  image->setSprite(s);
  // The native size comes from the sprite, so it is applied after the new sprite is set.
  if (mSnap) image->SetNativeSize();
}

std::vector<std::string> UISpriteAnimationImage::SpriteNames() const {
  // The digit count of maxFrame picks the format: 8 gives names ending in 1, 2 and so on, 12 gives
  // 01, 02, and 100 has three digits and is refused.
  const std::string digits = std::to_string(maxFrame);
  if (digits.size() > 2) {
    GameUtils::LogError("UISpriteAnimationImage RebuildSpriteList 需要的序列帧图片过多 " +
                        std::to_string(digits.size()));
    return {};
  }
  std::vector<std::string> names;
  for (int64_t i = frameIndex; i <= maxFrame; ++i) {
    const Value n(static_cast<int32_t>(i));
    names.push_back(mPrefix + (digits.size() == 2 ? DotNetFormat::Format("{0:00}", Args({n})) : std::to_string(i)));
  }
  return names;
}

// ---- sprite renderer --------------------------------------------------------------------

void UISpriteAnimationSprite::FindTarget() {
  if (auto go = gameObject()) mSprite = go->GetComponent<engine::SpriteRenderer>();
}

bool UISpriteAnimationSprite::HasTarget() const { return static_cast<bool>(mSprite.lock()); }

void UISpriteAnimationSprite::ShowSprite(const std::shared_ptr<engine::Sprite>& s) {
  if (auto r = mSprite.lock()) r->setSprite(s);
}

// maxFrame is exclusive here: frameIndex 0 and maxFrame 3 give the numbers 0, 1 and 2, where the
// image class would also add 3.
std::vector<std::string> UISpriteAnimationSprite::SpriteNames() const {
  std::vector<std::string> names;
  for (int64_t i = frameIndex; i < maxFrame; ++i) names.push_back(mPrefix + std::to_string(i));
  return names;
}

// ---- registration -----------------------------------------------------------------------

namespace {
// The fields belong to the shared base, so each member pointer is cast to one of T, the type being
// registered. mDelta, mActive and the sprite list are running state and are left out.
template <class T>
void RegisterFrameList(const char* name) {
  using B = UISpriteFrameList;
  engine::TypeRegistry::Instance()
      .Register<T>(name, "MonoBehaviour")
      .Field("spriteAtlasName", static_cast<std::string T::*>(&B::spriteAtlasName))
      .Field("frameIndex", static_cast<int32_t T::*>(&B::frameIndex))
      .Field("maxFrame", static_cast<int32_t T::*>(&B::maxFrame))
      .Field("mFPS", static_cast<int32_t T::*>(&B::mFPS))
      .Field("mPrefix", static_cast<std::string T::*>(&B::mPrefix))
      .Field("mLoop", static_cast<bool T::*>(&B::mLoop))
      .Field("mSnap", static_cast<bool T::*>(&B::mSnap));
}
}  // namespace

void RegisterUISpriteAnimationTypes() {
  RegisterFrameList<UISpriteAnimationImage>("UISpriteAnimationImage");
  RegisterFrameList<UISpriteAnimationSprite>("UISpriteAnimationSprite");
}
