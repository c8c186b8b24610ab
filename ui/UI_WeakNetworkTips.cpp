/*
 * Keeps the set of current causes and brings the collider and the view's visibility in line with
 * it. Causes enter through Show and leave through the bus message, which reaches the view by way
 * of the Forwarder that Start registers. Unregister cuts that path, from Dispose or, failing that,
 * from the destructor.
 */
#include "ui/UI_WeakNetworkTips.h"

#include "core/GameUtils.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UITweener.h"

namespace {
constexpr const char* kName = "UI_WeakNetworkTips";
}  // namespace

class UI_WeakNetworkTips::Forwarder : public IMessage {
 public:
  explicit Forwarder(UI_WeakNetworkTips* v) : view(v) {}
  void RecvMsg(int32_t cmd, const Args& data) override {
    if (view) view->RecvMsg(cmd, data);
  }
  UI_WeakNetworkTips* view;
};

UI_WeakNetworkTips::UI_WeakNetworkTips() {
  viewName = kName;
  layer = UILayer::Tip;
}

UI_WeakNetworkTips::~UI_WeakNetworkTips() { Unregister(); }

void UI_WeakNetworkTips::Start() {
  SP_Tips = GetComponent<engine::TweenAlpha>("Sprite");
  if (auto go = Instance()) collider = go->GetComponent<engine::BoxCollider>();
  // Binding another instance runs Start again; the guard keeps the bus registration single.
  if (!listener_) {
    listener_ = std::make_shared<Forwarder>(this);
    Message::Instance().Add(MsgCMD::WeakNetworkTipsUIHideByType, listener_);
  }
}

void UI_WeakNetworkTips::Show(const Args& data) {
  if (!data.empty()) weakTypes.insert(data.at(0).asInt32());
  RefreshCollider();
}

void UI_WeakNetworkTips::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::WeakNetworkTipsUIHideByType) return;
  int32_t cause = 0;
  try {
    cause = data.at(0).asInt32();
  } catch (const ScriptError& e) {
    GameUtils::LogError(std::string(kName) + " RecvMsg " + std::to_string(cmd) + ": " + e.what());
    return;
  }
  // A cause counts once however often it was shown: after shows with 2, 2 and 3, one message with
  // 2 disables the collider, and the view stays up until 3 is cleared.
  weakTypes.erase(cause);
  if (!IsShow()) return;
  RefreshCollider();
  if (weakTypes.empty()) Services::View().Hide(kName);
}

void UI_WeakNetworkTips::RefreshCollider() {
  if (auto c = collider.lock()) c->setEnabled(weakTypes.count(WeakTypeTCPDisConnect) != 0);
}

void UI_WeakNetworkTips::Unregister() {
  if (!listener_) return;
  // Cleared before the removal, so whoever still holds the forwarder calls into nothing instead of
  // a dead view.
  listener_->view = nullptr;
  Message::Instance().Remove(MsgCMD::WeakNetworkTipsUIHideByType, listener_);
  listener_.reset();
}

void UI_WeakNetworkTips::Dispose() {
  Unregister();
  View::Dispose();
}
