#pragma once
// The floating tips: "TipView" and "TipViewCenter" (layer Tip). Show data:
// [text (any value, shown as its text), effect flag (not read), y (int), TipCallBack or null];
// a missing element 3 counts as null, fewer than three elements or a wrong kind raise and
// leave the view as it was. The tip node is placed at y, its animation plays, and when it
// ends the callback runs once and the view hides itself by name. Hiding drops the callback,
// so a tip closed early never calls back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/object/Object.h"
#include "ui/View.h"

namespace engine {
class Transform;
class UILabel;
class UISpriteAnimation;
}  // namespace engine

class TipView : public View {
 public:
  TipView();
  void Start() override;
  void Show(const Args& data) override;
  void Hide() override;
  void Dispose() override;

  engine::Handle<engine::UILabel> mLabelTips;
  engine::Handle<engine::Transform> tweenTf;
  engine::Handle<engine::Transform> mMove;
  std::function<void()> callBack;
  int32_t tweenCode = -1;

 protected:
  explicit TipView(std::string ownName);
  // The name the view hides itself by.
  const std::string& OwnName() const { return ownName_; }
  void OnAnimationEnd();

 private:
  std::string ownName_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class TipViewCenter : public TipView {
 public:
  TipViewCenter();
  void Start() override;
  void Show(const Args& data) override;

  engine::Handle<engine::UISpriteAnimation> mSpriteAnimation;
};
