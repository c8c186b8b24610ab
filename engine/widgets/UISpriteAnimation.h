#pragma once
// Frame animation of a sprite widget: the frames are the atlas sprites whose names start with
// namePrefix, in name order. While playing, every 1 / framesPerSecond seconds of unscaled time
// (accumulated exactly, several frames in one long update) the next frame is shown; past the
// last frame it starts over with loop, else it stops on the last one. With snap the sprite
// takes the frame's size.
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"

namespace engine {

class UISprite;

class UISpriteAnimation : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UISpriteAnimation"; }

  int framesPerSecond = 30;
  const std::string& namePrefix() const { return namePrefix_; }
  // Changing the prefix rebuilds the frame list.
  void setNamePrefix(const std::string& p);
  bool loop = true;
  bool snap = true;

  const std::vector<std::string>& frames() const { return frames_; }
  int frameIndex() const { return index_; }
  bool isPlaying() const { return active_; }

  void RebuildSpriteList();
  void Play() { active_ = true; }
  void Pause() { active_ = false; }
  // Back to frame 0, shown now (the animation plays on).
  void ResetToBeginning();
  // One step of dt seconds.
  void Advance(float dt);

  void Start() override { RebuildSpriteList(); }
  void Update() override;

 private:
  void Show();
  std::shared_ptr<UISprite> Sprite() const;
  std::string namePrefix_;
  std::vector<std::string> frames_;
  int index_ = 0;
  double delta_ = 0;
  bool active_ = true;
};

}  // namespace engine
