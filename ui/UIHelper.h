#pragma once
// UIHelper: one place for the small, recurring pieces of UI that every subsystem and the Lua
// scripts use: floating tips, the restart dialog that network failures end in, the
// cost-confirmation tip, map-coordinate links in chat texts, ellipsis cutting of labels,
// render queues read from widgets, and a few widget setters. Views are opened and closed by
// name through the view manager (Services::View()); Lua functions are called by name through
// Services::Script(). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/value/Value.h"

namespace engine {
class GameObject;
class Transform;
class UILabel;
class UITexture;
}  // namespace engine

class ParticleEntity;

class UIHelper {
 public:
  // Run when a tip view's animation ends.
  using TipCallBack = std::function<void()>;
  // Run when the confirm button of the restart dialog is pressed.
  using ReatartCallBack = std::function<void()>;

  // LuaHelper.ShowNewTip(info); isEffect is not used.
  static void Tip(const std::string& info, bool isEffect);
  // Tip of the localised text of the key.
  static void TipLan(const std::string& info, bool isEffect);
  static void TipForLanguage(const std::string& info, bool isEffect);
  // Tip(info, false); posY is not used.
  static void TipWithPos(const std::string& info, bool isEffect, int32_t posY);
  // "TipView" with [info, isEffect, 0, null].
  static void TipTop(const std::string& info, bool isEffect);
  static void TipTopLan(const std::string& info, bool isEffect);
  // "TipView" with [info, isEffect, posY, callBack].
  static void TipCallback(const std::string& info, bool isEffect, int32_t posY, TipCallBack callBack);
  // The Lua view "AgeUpTipView" with [info, isEffect, posY, callBack, true].
  static void AgeUpTip(const std::string& info, bool isEffect, int32_t posY, TipCallBack callBack);
  // The tip that a feature is not open yet ("AgeNotDispark").
  static void UnOpen();
  // The Lua view "CostTipView" with [false], then bus 9000 [title, msg, costNum, action, propId].
  static void CostItemTip(const std::string& title, const std::string& msg, int32_t costNum,
                          std::function<void(bool)> action, int32_t propId);
  // The restart dialog. Scene 11: SceneManager.SweetReConnect now, the dialog 0.5 s later.
  // Scene 9: switch to scene 2 first. Then "UI_WeakNetworkTips" hides and "UI_Reatart"
  // shows with [title, info, callBack].
  static void ReatartCallBack1(const std::string& title, const std::string& info, ReatartCallBack callBack);
  // LuaHelper.OpenAlliance().
  static void OpenAlliance();
  static void OpenAge() {}
  static void ShowRecharge() {}

  // The label shows the message cut with "..." where it first gets wider than `width`,
  // starting the search at `index` characters. A negative index raises
  // ArgumentOutOfRangeException and leaves the label as it was.
  static void SetOrnitMsg(const std::string& message, const std::shared_ptr<engine::UILabel>& label, int32_t index,
                          int32_t width);
  static void SetLabelAlignment(const std::shared_ptr<engine::UILabel>& label, bool isCenter);
  // ExpeditionParticle.SetWorldSide(yMin, yMax) on the entity's object when it exists and
  // carries one; otherwise nothing.
  static void SetExpeditionParticlePos(const std::shared_ptr<ParticleEntity>& entity, float yMin, float yMax);
  // Every "x,y" map-cell pair becomes "[url=MapPos:x,y][u]x,y[/u][/url]"; the rest of the
  // text is copied unchanged.
  static std::string GetMapPosMsg(const std::string& message);
  // The coordinate search beside the comma at `index` (direction −1: x to the left, +1: y to
  // the right); position is the far end found, −1 when none.
  static bool GetMapPosIndex(const std::string& data, int32_t index, int32_t direction, int32_t& position);

  // With a live widget: disabled, its main texture set to the texture resource, enabled.
  static void SetUITexture(const std::shared_ptr<engine::UITexture>& texture, const std::string& package,
                           const std::string& textureName);
  // Plays the object's play-tween forward or backward when it has one.
  static void PlayUITween(const std::shared_ptr<engine::Transform>& transform, bool forward);
  // The render queue of the draw call of the first widget in the object or its active
  // children; −1 without a widget, a draw call, or a live object.
  static int32_t GetRenderQueue(const std::shared_ptr<engine::GameObject>& obj);
  // The render-order followers of the effects layer (RenderQueueHelper).
  static void SetRenderQueue(const std::shared_ptr<engine::GameObject>& obj, int32_t queue);
  static void SetRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& target,
                                       const std::shared_ptr<engine::GameObject>& followed, int32_t relativeQueue,
                                       bool setSharedMat);
  static void UpdateRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& obj,
                                          const std::shared_ptr<engine::GameObject>& followingObj,
                                          int32_t relativeQueue);
};
