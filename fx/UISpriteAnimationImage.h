#pragma once
// Frame animations that step through numbered sprites of an engine sprite atlas held by the
// resource registry: UISpriteAnimationImage on the canvas image of its object, and
// UISpriteAnimationSprite on its sprite renderer. Both build their list when the object starts
// and step by unscaled time (at most 1 s a frame); a non-looping list hides its object when it
// wraps. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"

namespace engine {
class Atlas;
class Image;
class Sprite;
class SpriteRenderer;
}  // namespace engine

// What the two components share: the fields, the list, the stepping.
class UISpriteFrameList : public engine::MonoBehaviour {
 public:
  std::string spriteAtlasName;
  // When the list is built: the first number of the sprite names; while playing: the list
  // index shown.
  int32_t frameIndex = 0;
  int32_t maxFrame = 0;
  int32_t mFPS = 30;
  std::string mPrefix;
  bool mLoop = true;
  bool mSnap = true;
  std::shared_ptr<engine::Atlas> spriteAtlas;
  float mDelta = 0;
  bool mActive = true;
  std::vector<std::shared_ptr<engine::Sprite>> mSpriteNames;

  int32_t frames() const { return static_cast<int32_t>(mSpriteNames.size()); }
  int32_t framesPerSecond() const { return mFPS; }
  void setFramesPerSecond(int32_t fps) { mFPS = fps; }
  const std::string& namePrefix() const { return mPrefix; }
  // A changed prefix is stored and the list rebuilt (which does nothing once an atlas is bound).
  void setNamePrefix(const std::string& prefix);
  bool loop() const { return mLoop; }
  void setLoop(bool l) { mLoop = l; }
  bool isPlaying() const { return mActive; }

  void Play() { mActive = true; }
  void Pause() { mActive = false; }
  // Index 0, playing; shows the first sprite when there is a target and a list. The object is
  // not re-activated.
  void ResetToBeginning();
  void RebuildSpriteList();

  void Start() override { RebuildSpriteList(); }
  void Update() override;

 protected:
  virtual void FindTarget() = 0;
  virtual bool HasTarget() const = 0;
  virtual void ShowSprite(const std::shared_ptr<engine::Sprite>& s) = 0;
  // The sprite names of the list, in order; empty (with an error line) when refused.
  virtual std::vector<std::string> SpriteNames() const = 0;

 private:
  // Shows the entry at frameIndex when it lies inside the list.
  void ShowCurrent();
};

class UISpriteAnimationImage : public UISpriteFrameList {
 public:
  std::string typeName() const override { return "UISpriteAnimationImage"; }
  engine::Handle<engine::Image> mImage;

 protected:
  void FindTarget() override;
  bool HasTarget() const override;
  void ShowSprite(const std::shared_ptr<engine::Sprite>& s) override;
  // frameIndex..maxFrame; two digits when maxFrame has two; refused past two digits.
  std::vector<std::string> SpriteNames() const override;
};

class UISpriteAnimationSprite : public UISpriteFrameList {
 public:
  std::string typeName() const override { return "UISpriteAnimationSprite"; }
  engine::Handle<engine::SpriteRenderer> mSprite;

 protected:
  void FindTarget() override;
  bool HasTarget() const override;
  void ShowSprite(const std::shared_ptr<engine::Sprite>& s) override;
  // frameIndex..maxFrame - 1, plain numbers.
  std::vector<std::string> SpriteNames() const override;
};

// Makes both components known to templates by type name, with their authored fields.
void RegisterUISpriteAnimationTypes();
