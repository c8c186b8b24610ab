#pragma once
// GameButton: a canvas button that scales down while pressed and back up on release, plays
// the click sound, and raises onEnableClick (then its message listeners, in order) or, while
// disabled, onUnEnableClick. A click counts only when the event system's raycast at the
// pointer hits the object of targetGraphic (measured at the rest scale).
//
// The minimum click interval (ClickIntervalTime, IsCheckCD) is carried but never enforced:
// isClickCD always answers false, so every click gets through; clickTime is recorded.
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas/EventSystem.h"
#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/value/Value.h"

namespace engine {
class Graphic;
}

class GameButton : public engine::MonoBehaviour,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler,
                   public engine::IPointerClickHandler {
 public:
  std::string typeName() const override { return "GameButton"; }

  static inline float UpTo = 1.0f;
  static constexpr float kPressScale = 0.95f;
  static constexpr float kAnimTime = 0.06f;

  std::function<void()> OnButtonPointerDown;
  std::function<void()> OnButtonPointerUp;
  std::function<void(const Value&)> OnButtonPointerUpWithParam;
  engine::Handle<engine::Graphic> targetGraphic;
  engine::ClickEvent m_OnEnableClick;
  engine::ClickEvent m_OnUnEnableClick;
  engine::ClickEvent& onEnableClick() { return m_OnEnableClick; }
  engine::ClickEvent& onUnEnableClick() { return m_OnUnEnableClick; }
  bool IsButtonEnable = true;
  bool IsPlayAnim = true;
  bool isInitCocheScale = false;
  engine::Vector3 cocheScale{1, 1, 1};
  engine::Vector3 from, to, lerpValue;
  float nowRunTime = 0;
  bool isPlay = false;
  float clickTime = 0;
  bool isBeginClick = false;
  bool isPressClick = false;
  engine::Vector2 oldDownPos;
  // Callbacks taking the button (script callbacks, compared by identity).
  std::vector<Value> MsgListeners;

  // Carried with the template, not used by the behaviour.
  float ClickIntervalTime = 0.3f;
  bool IsCheckCD = true;
  std::vector<int32_t> ClickSoundNames{2002, 2004};
  int32_t musicIndex = 0;
  float DownTo = 0.9f;

  void SetButtonEnable(bool enable) { IsButtonEnable = enable; }
  void ExecuteClickEvent();
  bool GetButtonIsClick() const { return isBeginClick; }
  void ResetButton();
  void AddListener(const Value& callback);
  void ClearAllListener() { MsgListeners.clear(); }
  // Stores index when it lies within ClickSoundNames.
  void SetMusicIndex(int32_t index);
  bool isClickCD() const { return false; }

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;

 private:
  void TakeRestScale();
  void Animate(const engine::Vector3& target);
  void Click();
};
