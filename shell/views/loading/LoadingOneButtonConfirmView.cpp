/*
 * Shows a message with one button and runs the caller's action when it is pressed. Start finds the
 * labels and the button, Show fills them, and ClickReconnected reads the action and the keep flag
 * left by the latest Show.
 */
#include "shell/views/loading/LoadingOneButtonConfirmView.h"

#include "engine/widgets/UILabel.h"
#include "shell/ArgsReader.h"

LoadingOneButtonConfirmView::LoadingOneButtonConfirmView() {
  viewName = kName;
  layer = kLayer;
}

void LoadingOneButtonConfirmView::Start() {
  titleLabel = Label("BG/LB_Title");
  contentLabel = Label("content/LB_Text");
  buttonLabel = Label("content/BT_YES/LB_YES");
  button = GetChildGO("content/BT_YES");
  SetClick(button, [this] { ClickReconnected(); });
}

void LoadingOneButtonConfirmView::Show(const Args& data) {
  // All arguments are read into locals before any label or field changes, so a bad argument raises
  // while the earlier dialog is still intact.
  ArgsReader r(data, "LoadingOneButtonConfirmView.Show");
  r.Require(4);
  const std::string& title = r.String(0);
  const std::string& message = r.String(1);
  const std::string& buttonText = r.String(2);
  Callback action = r.OptCallback(3);
  // Every show decides afresh: only an explicit fifth element true keeps the dialog open.
  const bool keep = r.size() > 4 && r.Bool(4);
  titleLabel->setText(title);
  contentLabel->setText(message);
  buttonLabel->setText(buttonText);
  callBack = std::move(action);
  keepBtn = keep;
}

void LoadingOneButtonConfirmView::Dispose() {
  if (button) SetClick(button, nullptr);
  callBack = nullptr;
  View::Dispose();
}

void LoadingOneButtonConfirmView::ClickReconnected() {
  if (!callBack) return;
  Callback action = callBack;  // the action may show the dialog again
  // Hiding comes before the action, since hiding afterwards would close a dialog that the action
  // had just shown again.
  if (!keepBtn) Services::View().Hide(kName);
  action(Args::Empty());
}
