/*
 * Confirms a repair and turns the answer into a download plus a restart request, or just a closed
 * dialog. Start wires both buttons, either answer is reported as a custom event first, and Dispose
 * unhooks the buttons before View::Dispose runs.
 */
#include "ui/RepairView.h"

#include "core/LanguageManager.h"
#include "core/MsgCMD.h"
#include "resources/update/CheckVersionManager.h"

RepairView::RepairView() {
  viewName = kName;
  layer = kLayer;
}

void RepairView::Start() {
  go_btn = GetChildGO("content/BT_YES");
  go_close = GetChildGO("content/BT_NO");
  SetClick(go_btn, [this] { OnOk(); });
  SetClick(go_close, [this] { OnCancel(); });
}

void RepairView::LanguageText() {
  const auto& lang = LanguageManager::Instance();
  SetLabel("BG/LB_Title", lang.GetPreLanguage("XXXX_REPAIR", "English"));
  SetLabel("content/LB_Text", lang.GetPreLanguage("XXXX_REPAIR_CONTENT", "English"));
  SetLabel("content/BT_YES/LB", lang.GetPreLanguage("XXXX_OK", "English"));
  SetLabel("content/BT_NO/LB", lang.GetPreLanguage("XXXX_CANCEL", "English"));
}

void RepairView::Dispose() {
  // Null until Start has found the buttons.
  if (go_btn) SetClick(go_btn, nullptr);
  if (go_close) SetClick(go_close, nullptr);
  View::Dispose();
}

void RepairView::OnOk() {
  Services::Platform().SendCustomEvent("custom_loss", "repair_confirm", "1");
  CheckVersionManager::Instance().StartUpdate(true);
  Services::View().Destroy(kName);
  // Goes through the message bus rather than a member, so it does not depend on this view
  // outliving Destroy.
  Message::Instance().Send(MsgCMD::RepairAndRestart, Args());
}

void RepairView::OnCancel() {
  Services::Platform().SendCustomEvent("custom_loss", "repair_cancel", "1");
  Services::View().Destroy(kName);
}
