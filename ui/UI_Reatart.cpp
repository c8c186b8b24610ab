/*
 * Fills the dialog from its show data and routes its two buttons to the actions that end it. Start
 * caches the widgets by path and installs the click handlers; Show stores the callback that
 * OnConfirm later runs. Both buttons finish by asking the view manager to hide the view by name.
 */
#include "ui/UI_Reatart.h"

#include "core/Services.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"

namespace {
constexpr const char* kName = "UI_Reatart";
}  // namespace

UI_Reatart::UI_Reatart() {
  viewName = kName;
  layer = UILayer::Tip;
}

void UI_Reatart::Start() {
  mTran = Root();
  mMask = GetComponent<engine::UITexture>("bg0");
  LB_Title = GetComponent<engine::UILabel>("BG/LB_Title");
  LB_Text = GetComponent<engine::UILabel>("LB_Text");
  BT_Yes = GetComponent<engine::UISprite>("BT_YES");
  BT_Close = GetComponent<engine::UISprite>("BG/BT_Close");
  // The handlers hold the token weakly, so a click that arrives after the view is destroyed finds
  // it expired and never uses the dangling this.
  std::weak_ptr<int> alive = alive_;
  engine::UIEventListener::Get(GetChildGO("BT_YES"))->onClick = [this, alive](const std::shared_ptr<engine::GameObject>&) {
    if (alive.lock()) OnConfirm();
  };
  engine::UIEventListener::Get(GetChildGO("BG/BT_Close"))->onClick =
      [this, alive](const std::shared_ptr<engine::GameObject>&) {
        if (alive.lock()) OnClose();
      };
}

void UI_Reatart::Show(const Args& data) {
  if (data.size() < 3) errors::IndexOutOfRange();
  const std::string title = data.at(0).toString();
  const std::string text = data.at(1).toString();
  std::function<void()> cb;
  if (!data.at(2).isNull()) {
    Callback c = data.at(2).asCallback();
    cb = [c]() { c(Args::Empty()); };
  }
  if (auto l = LB_Title.lock()) l->setText(title);
  if (auto l = LB_Text.lock()) l->setText(text);
  callBack = std::move(cb);
  if (auto root = Instance()) Services::View().CreateBlurBackground(root, mMask.lock());
}

void UI_Reatart::OnConfirm() {
  if (callBack) {
    // Moved to a local first, so the function object stays alive while it runs even if Hide clears
    // the member, and a nested confirm finds nothing to run again.
    auto cb = std::move(callBack);
    callBack = nullptr;
    cb();
  }
  Services::View().Hide(kName);
}

void UI_Reatart::OnClose() { Services::View().Hide(kName); }

void UI_Reatart::Hide() { callBack = nullptr; }
