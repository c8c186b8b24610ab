#pragma once
// AnimatedButton: a canvas button driven by an animator. A primary-button press while
// interactable triggers "Pressed" and raises onClick 0.1 s later (the delayed call
// "InvokeOnClickAction").
#include <string>

#include "engine/canvas/EventSystem.h"
#include "engine/object/Component.h"

namespace engine {
class Animator;
}

class AnimatedButton : public engine::MonoBehaviour, public engine::IPointerDownHandler {
 public:
  std::string typeName() const override { return "AnimatedButton"; }
  static constexpr float kClickDelay = 0.1f;

  bool interactable = true;
  engine::ClickEvent m_OnClick;
  engine::ClickEvent& onClick() { return m_OnClick; }
  engine::Handle<engine::Animator> m_animator;

  // Triggers "Exit" while the component is active.
  void Exit();
  // The animator's current state on layer 0 is "Exit".
  bool CheckPlayExit() const;

  void OnEnable() override;
  void OnPointerDown(engine::PointerEventData& e) override;

 protected:
  void OnAttached() override;
};
