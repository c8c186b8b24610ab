#pragma once
// The restart (retry) dialog "UI_Reatart" (layer Tip). Show data: [title, message,
// ReatartCallBack or null] (texts in their text form); fewer elements or a wrong kind raise
// and leave the dialog as it was. Showing asks the view manager for the blurred background
// into "bg0". Confirm clears the callback and runs it once, then hides the dialog; close hides
// it without running it; hiding drops it.
#include <functional>
#include <memory>
#include <string>

#include "engine/object/Object.h"
#include "ui/View.h"

namespace engine {
class Transform;
class UILabel;
class UISprite;
class UITexture;
}  // namespace engine

class UI_Reatart : public View {
 public:
  UI_Reatart();
  void Start() override;
  void Show(const Args& data) override;
  void Hide() override;

  // The button actions (the click handlers of BT_YES and BG/BT_Close).
  void OnConfirm();
  void OnClose();

  engine::Handle<engine::Transform> mTran;
  engine::Handle<engine::UITexture> mMask;
  engine::Handle<engine::UILabel> LB_Title;
  engine::Handle<engine::UILabel> LB_Text;
  engine::Handle<engine::UISprite> BT_Yes;
  engine::Handle<engine::UISprite> BT_Close;
  std::function<void()> callBack;

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
