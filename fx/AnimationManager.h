#pragma once
// Sprite-sheet frame animation: per-sheet caches of frame lists (sprites cut on first use), the
// frame clock that turns elapsed time into a frame number with play counts, and the manager
// that hands out animated sprite objects (SimpleAnimation) and resumes those whose sheet has
// loaded (bus 1001). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/object/Component.h"
#include "resources/SpriteAtlas.h"

namespace engine {
class Material;
class Transform;
}  // namespace engine

class SimpleAnimation;

enum class ActionType : uint8_t {
  Stand = 1, Walk = 2, Run = 3, Atk01 = 4, Atk02 = 5, UAtk = 6, Dead = 7, Act01 = 8, Act02 = 9, Act03 = 10, Act04 = 11
};

// The frame lists of one loaded sheet, built per action and direction on first request.
class AnimationCache {
 public:
  explicit AnimationCache(const std::string& id);
  std::shared_ptr<SpriteAtlas> spriteAtlas;
  std::map<ActionType, std::map<int32_t, std::shared_ptr<std::vector<std::shared_ptr<SpriteData>>>>> aniDic;

  std::shared_ptr<AnimationData> GetAnimationData(ActionType action, int32_t direction) const;
  // The same list object for the same (action, direction); null while the sheet lacks the
  // sequence. An entry is null for a frame name the sheet lacks.
  std::shared_ptr<std::vector<std::shared_ptr<SpriteData>>> GetSpriteDatas(ActionType action, int32_t direction);
  void Dispose();

 private:
  bool SheetUsable() const;
};

// The frame clock; times in seconds, real time since start-up for SetData, Play and Stop.
class AnimationEntity {
 public:
  int32_t currentPlayCount = 0;
  int32_t totalPlayCount = 0;
  int32_t currentFrame = 0;
  int32_t totalFrame = 1;
  int32_t callFrame = 0;
  int32_t curCallFrame = 0;
  bool isCall = false;
  float space = 0;
  float startTime = 0;
  float nowTime = 0;
  float frameTime = 0;
  float stopTime = 0;

  // totalFrame < 1, or space <= 0 or NaN, logs an error; GetFrame then keeps the frame.
  void SetData(float space, int32_t totalFrame, int32_t totalPlayCount, int32_t currentFrame, int32_t callFrame);
  void Play();
  void Stop();
  int32_t GetFrame(float time);
  void SetSpace(int32_t space);

 private:
  bool valid_ = false;
};

class AnimationManager : public IMessage, public std::enable_shared_from_this<AnimationManager> {
 public:
  static AnimationManager& Instance();
  static std::shared_ptr<AnimationManager> InstancePtr();
  static void ResetForTests();

  std::shared_ptr<SimpleAnimation> Create(bool isDefault);
  // Hands the animation to the manager: ticked by Update while its state is true, pooled by
  // Update once Remove cleared it, and resumed on bus 1001 when it waits for its sheet (its id
  // set, no cache yet; so Add after Play). Adding it again changes nothing.
  void Add(const std::shared_ptr<SimpleAnimation>& animation);
  void Remove(const std::shared_ptr<SimpleAnimation>& animation);
  std::shared_ptr<AnimationCache> GetAnimationCache(const std::string& id);
  void RemoveAnimation(const std::string& id);
  // After every frame: ticks the list with the scaled frame time, pools the stopped ones.
  void Update();
  void Clear();
  void RecvMsg(int32_t cmd, const Args& data) override;

  std::map<std::string, std::shared_ptr<AnimationCache>> aniCacheDic;
  std::vector<std::shared_ptr<SimpleAnimation>> aniList;
  std::vector<std::shared_ptr<SimpleAnimation>> pools;
  std::vector<std::shared_ptr<SimpleAnimation>> loadList;
  engine::Handle<engine::Transform> animationPool;
  std::shared_ptr<engine::Material> defaultMat;
  std::shared_ptr<engine::Material> customMat;

 private:
  AnimationManager() = default;
  void Init();
  void LoadComplete(const std::string& resId);
  void AddToPool(const std::shared_ptr<SimpleAnimation>& a);
  int walking_ = 0;
  // What a Clear inside the Update walk disposed, kept until the walk ends.
  std::vector<std::shared_ptr<SimpleAnimation>> retired_;
};

// Lets animation clip events raise bus 11111 with [the object, i].
class AnimationMessage : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "AnimationMessage"; }
  void SendMessage(int32_t i);
};
