#pragma once
// LoadingOneButtonConfirmView: the one-button dialog over the loading view (layer NetMask,
// not full-screen) for login and connection failures. Show data: [title, message, button
// text, action or null, keepBtn (bool, optional)]. A show without the fifth element lets the
// button close the dialog; with true the dialog stays open when its button runs the action.
#include <memory>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "ui/View.h"

namespace engine {
class UILabel;
}

class LoadingOneButtonConfirmView : public View {
 public:
  static constexpr const char* kName = "LoadingOneButtonConfirmView";
  static constexpr UILayer kLayer = UILayer::NetMask;

  LoadingOneButtonConfirmView();

  std::shared_ptr<engine::UILabel> titleLabel;   // "BG/LB_Title"
  std::shared_ptr<engine::UILabel> contentLabel;  // "content/LB_Text"
  std::shared_ptr<engine::UILabel> buttonLabel;   // "content/BT_YES/LB_YES"
  std::shared_ptr<engine::GameObject> button;     // "content/BT_YES"
  Callback callBack;
  bool keepBtn = false;

  void Start() override;
  // A bad shape (fewer than four elements, a wrong kind) raises and changes nothing.
  void Show(const Args& data) override;
  void Dispose() override;
  // Nothing without an action; else hides the dialog unless keepBtn, then runs the action.
  void ClickReconnected();
};
