/*
 * Shows a floating tip, plays its animation and closes it again. Show fills the label, places the
 * node and starts the animation; when that ends, the stored callback runs and the view asks the
 * view service to hide it by name. The animation code kept between calls lets a repeated Show, or
 * Dispose, cancel the earlier run. Start has to come first, because a node handle that is still
 * empty is skipped, and without the animation node nothing closes the tip.
 */
#include "ui/TipView.h"

#include "core/Services.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISpriteAnimation.h"
#include "fx/AniPlayManager.h"

namespace {
// Element 3 of the show data: null, or a callback (InvalidCastException otherwise).
std::function<void()> TipCallBackOf(const Args& data) {
  if (data.size() < 4) return nullptr;
  const Value& v = data.at(3);
  if (v.isNull()) return nullptr;
  Callback cb = v.asCallback();
  return [cb]() { cb(Args::Empty()); };
}
}  // namespace

TipView::TipView() : TipView("TipView") {}

TipView::TipView(std::string ownName) : ownName_(std::move(ownName)) {
  viewName = ownName_;
  layer = UILayer::Tip;
}

void TipView::Start() {
  mMove = GetChildTF("Center/Move");
  tweenTf = GetChildTF("Center/Move/Animation");
  mLabelTips = GetComponent<engine::UILabel>("Center/Move/Animation/Sprite/Label");
}

void TipView::Show(const Args& data) {
  // Read everything first: a bad element leaves the view as it was.
  if (data.size() < 3) errors::IndexOutOfRange();
  const std::string text = data.at(0).toString();
  const float y = static_cast<float>(data.at(2).asInt32());
  auto cb = TipCallBackOf(data);

  if (auto label = mLabelTips.lock()) label->setText(text);
  if (auto move = mMove.lock()) {
    auto p = move->localPosition();
    p.y = y;
    move->setLocalPosition(p);
  }
  callBack = std::move(cb);
  auto& player = AniPlayManager::Instance();
  player.RemoveAni(tweenCode);
  tweenCode = -1;
  if (auto tf = tweenTf.lock()) {
    tweenCode = player.AddAni(tf);
    std::weak_ptr<int> alive = alive_;
    // The player may still hold this lambda after the view is gone, so the weak token is checked
    // before any member is touched.
    player.Play(tweenCode, true, [this, alive](float) {
      if (alive.lock()) OnAnimationEnd();
    });
  }
}

void TipView::OnAnimationEnd() {
  if (callBack) {
    // Taken out of the member first, so a Show or Hide made from inside the callback cannot
    // destroy the function while it runs.
    auto cb = std::move(callBack);
    callBack = nullptr;
    cb();
  }
  Services::View().Hide(ownName_);
}

void TipView::Hide() { callBack = nullptr; }

void TipView::Dispose() {
  AniPlayManager::Instance().RemoveAni(tweenCode);
  tweenCode = -1;
  callBack = nullptr;
  View::Dispose();
}

TipViewCenter::TipViewCenter() : TipView("TipViewCenter") {}

void TipViewCenter::Start() {
  TipView::Start();
  mSpriteAnimation = GetComponent<engine::UISpriteAnimation>("Center/Move/Animation/Sprite/SpriteAnimation");
  Services::View().AddToTipsView("TipViewCenter");
}

void TipViewCenter::Show(const Args& data) {
  TipView::Show(data);
  if (auto anim = mSpriteAnimation.lock()) anim->ResetToBeginning();
}
