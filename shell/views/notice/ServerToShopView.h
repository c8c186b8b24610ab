#pragma once
// ServerToShopView: the dialog that sends the player to the store to update (layer Pupop, not
// full-screen). Its one button opens the store page of this application; it has no way out.
#include <memory>
#include <string>

#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "ui/View.h"

class ServerToShopView : public View, public IMessage {
 public:
  static constexpr const char* kName = "ServerToShopView";
  static constexpr UILayer kLayer = UILayer::Pupop;

  // url = "market://details?id=" + the application identifier.
  ServerToShopView();

  std::shared_ptr<engine::GameObject> btn;  // "content/BT_YES"
  std::string url;

  void Start() override;
  void LanguageText() override;
  void Dispose() override;
  void RecvMsg(int32_t, const Args&) override {}
  // Logs "非法url" for an empty link; else opens it. The dialog stays open.
  void ClickToShop();
};
