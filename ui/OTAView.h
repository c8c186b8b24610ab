#pragma once
// OTAView: the download-size confirmation (layer Pupop, not full-screen). The resource-table
// check opens it by name when an update of 30 MiB or more waits on a device that has logged in
// before. Its text states the size in MiB ("f2"); the download button starts the update
// regardless of its size, the other quits. Both buttons destroy the view, so every opening
// computes the size text afresh.
#include <memory>

#include "engine/object/GameObject.h"
#include "ui/View.h"

class OTAView : public View {
 public:
  static constexpr const char* kName = "OTAView";
  static constexpr UILayer kLayer = UILayer::Pupop;

  OTAView();

  std::shared_ptr<engine::GameObject> go_btn;    // "content/BT_YES"
  std::shared_ptr<engine::GameObject> go_close;  // "content/BT_NO"

  // Finds the two buttons and adds OnOk and OnCancel to their click handlers.
  void Start() override;
  // "BG/LB_Title", "content/BT_YES/LB_YES" and "content/LB_Text" (the size as {0}) from the
  // pre-login texts. FormatException when the size text's format is malformed.
  void LanguageText() override;
  // Removes both click handlers.
  void Dispose() override;

  // Sends "update_confirm_close", starts the update forced and destroys the view.
  void OnOk();
  // Destroys the view and quits the application.
  void OnCancel();

  // The pending update in MiB, two decimals: 31457280 bytes -> "30.00".
  static std::string SizeText(int64_t bytes);
};
