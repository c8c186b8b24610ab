#pragma once
// Frame animation runners: BaseAnimation drives the frame clock and its play-complete and
// play-to-frame callbacks (Lua builds and ticks plain ones); SimpleAnimation shows the frames of
// a sheet sequence, chosen by action, direction and mirror flag, on one sprite renderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"
#include "engine/value/Value.h"
#include "fx/AnimationManager.h"

namespace engine {
class GameObject;
class Material;
class SpriteRenderer;
class Transform;
struct Color;
}  // namespace engine

enum class FrameType : uint8_t { First = 0, Current = 1, Random = 2 };

class BaseAnimation {
 public:
  using AnimationPlayCompleteCallBack = std::function<void(const Value& data)>;
  using AnimationPlayToFrameCallBack = std::function<void(const Value& data)>;

  BaseAnimation(AnimationPlayCompleteCallBack playComplete = nullptr, AnimationPlayToFrameCallBack playToFrame = nullptr);
  virtual ~BaseAnimation() = default;

  std::shared_ptr<AnimationEntity> aniEntity;
  bool isPlay = false;
  bool state = false;
  AnimationPlayCompleteCallBack playComplete;
  AnimationPlayToFrameCallBack playToFrame;
  Value cbData;

  virtual void Play();
  virtual void Play(float space, int32_t totalFrame, int32_t totalPlayCount, int32_t currentFrame, int32_t callFrame);
  virtual void Stop();
  virtual void Stop(int32_t frame);
  virtual void Update(float time);
  virtual void FrameSprite() {}
  virtual void Dispose();

  // The clock's current frame (0 once disposed).
  int32_t CurrentFrame() const;
  void setCurrentFrame(int32_t f);
};

class SimpleAnimation : public BaseAnimation {
 public:
  using BaseAnimation::BaseAnimation;
  using BaseAnimation::Play;

  std::shared_ptr<engine::Transform> ATransform() const { return mTransform.lock(); }
  void setATransform(const std::shared_ptr<engine::Transform>& tf);
  void setCameraTransform(const std::shared_ptr<engine::Transform>& cam);
  void SetMaterial(const std::shared_ptr<engine::Material>& m);
  void setLayer(int32_t layer);
  void setLayerName(const std::string& name);
  void setSpriteLayer(const std::string& name);
  void setSpriteOrder(int32_t order);
  void setSpriteColor(const engine::Color& c);
  const std::string& ID() const { return id; }
  ActionType Action() const { return action; }
  void setAction(ActionType a);
  int32_t Direction() const { return direction; }
  void setDirection(int32_t d);
  bool FlipX() const { return flipX; }
  void setFlipX(bool f) { flipX = f; }
  void setPlayComplete(AnimationPlayCompleteCallBack cb) { playComplete = std::move(cb); }
  void setPlayToFrame(AnimationPlayToFrameCallBack cb) { playToFrame = std::move(cb); }

  void Play(const std::string& id, ActionType action, int32_t direction, bool flipX, int32_t totalPlayCount,
            FrameType frameType, int32_t callFrame);
  void Play(ActionType action, int32_t direction, bool flipX, int32_t totalPlayCount, FrameType frameType,
            int32_t callFrame);
  void LoadComplete();
  void Clear();

  void Update(float time) override;
  // Shows frames[CurrentFrame - 1] only while frames exist and the frame lies inside them.
  void FrameSprite() override;
  void Dispose() override;

  engine::Handle<engine::Transform> mTransform;
  engine::Handle<engine::GameObject> mGameObject;
  engine::Handle<engine::SpriteRenderer> mRenderer;
  std::string id;
  ActionType action = ActionType::Stand;
  int32_t direction = 0;
  bool flipX = false;
  int32_t totalPlayCount = 0;
  FrameType frameType = FrameType::First;
  int32_t callFrame = 0;
  std::shared_ptr<AnimationCache> animationCache;
  std::shared_ptr<std::vector<std::shared_ptr<SpriteData>>> frames;

 private:
  int32_t StartFrame(int32_t totalFrame);
  // Takes the frame list of (action, direction) from the cache and starts the clock.
  bool StartSequence();
};
