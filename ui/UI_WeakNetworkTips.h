#pragma once
// The weak-network indicator "UI_WeakNetworkTips" (layer Tip). Showing it with [cause] adds
// the cause to `weakTypes`; bus command 1305 [cause] clears it. The root's collider blocks
// touches exactly while the game-server connection is down (cause 2 in the set). The view
// listens for 1305 from set-up until Dispose, so a cleared cause is never missed while the
// view is hidden: hidden, 1305 only removes the cause; shown, it also refreshes the collider
// and hides the view once the set is empty. Causes survive a hide and a later show.
#include <cstdint>
#include <memory>
#include <set>

#include "core/Message.h"
#include "engine/object/Object.h"
#include "ui/View.h"

namespace engine {
class BoxCollider;
class TweenAlpha;
}  // namespace engine

class UI_WeakNetworkTips : public View, public IMessage {
 public:
  static constexpr int32_t WeakTypeHttpRequest = 1;
  static constexpr int32_t WeakTypeTCPDisConnect = 2;
  static constexpr int32_t WeakTypeDownloadFail = 3;

  UI_WeakNetworkTips();
  ~UI_WeakNetworkTips() override;
  void Start() override;
  // [cause] (an int) adds the cause; empty data only refreshes the collider. A wrong kind
  // raises InvalidCastException and changes nothing.
  void Show(const Args& data) override;
  void Dispose() override;
  // 1305 [cause]: see above. Other commands are ignored; a bad argument is logged.
  void RecvMsg(int32_t cmd, const Args& data) override;

  std::set<int32_t> weakTypes;
  engine::Handle<engine::TweenAlpha> SP_Tips;
  engine::Handle<engine::BoxCollider> collider;

 private:
  void RefreshCollider();
  void Unregister();
  // The bus keeps its listeners strongly; this forwarder is what it keeps, so the view's
  // owner alone decides how long the view lives.
  class Forwarder;
  std::shared_ptr<Forwarder> listener_;
};
