#pragma once
// RepairView: the repair confirmation (layer Pupop, not full-screen), opened by the loading
// view's repair button. Confirming starts the OTA download, destroys the dialog and asks the
// root object to repair and restart (bus command 1024); cancelling destroys the dialog.
#include <memory>

#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "ui/View.h"

class RepairView : public View, public IMessage {
 public:
  static constexpr const char* kName = "RepairView";
  static constexpr UILayer kLayer = UILayer::Pupop;

  RepairView();

  std::shared_ptr<engine::GameObject> go_btn;    // "content/BT_YES"
  std::shared_ptr<engine::GameObject> go_close;  // "content/BT_NO"

  // Finds the two buttons and adds OnOk and OnCancel to their click handlers.
  void Start() override;
  // The title, text and button labels from the pre-login texts.
  void LanguageText() override;
  void Hide() override {}
  // Removes both click handlers.
  void Dispose() override;
  void RecvMsg(int32_t, const Args&) override {}

  // "repair_confirm", StartUpdate(true), destroy "RepairView", then bus command 1024.
  void OnOk();
  // "repair_cancel", destroy "RepairView".
  void OnCancel();
};
