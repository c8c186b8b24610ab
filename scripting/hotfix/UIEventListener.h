#pragma once
// Framework.Core.View.UIEventListener: the canvas pointer listener the hot-fix code puts on
// scene objects. Every slot is a delegate of the interpreted code (or a host callback) and is
// called only when set; each receives the listener's scene object.
//
// Registered under its full name: the widget toolkit has a listener of its own named
// "UIEventListener".
#include <memory>

#include "engine/canvas/EventSystem.h"
#include "engine/il/HostCalls.h"
#include "engine/object/Component.h"

namespace Framework::Core::View {

class UIEventListener : public engine::MonoBehaviour,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerClickHandler,
                        public engine::IPointerEnterHandler,
                        public engine::IPointerExitHandler,
                        public engine::ISelectHandler,
                        public engine::IDeselectHandler,
                        public engine::IMoveHandler,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler {
 public:
  using Slot = engine::il::ManagedDelegate;
  static constexpr const char* kTypeName = "Framework.Core.View.UIEventListener";
  std::string typeName() const override { return kTypeName; }

  // The object's listener, added when missing, and enabled.
  static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<engine::GameObject>& go);
  // The same, keeping `parameter` in Parameter.
  static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<engine::GameObject>& go, const Value& parameter);
  // Disables the object's listener when it has one.
  static void remove(const std::shared_ptr<engine::GameObject>& go);

  Value Parameter;
  Slot onDown, onUp, onClick, onEnter, onExit, onSelect, onDeSelect, onMove, onBeginDrag;
  Slot onClickWithParam;            // (scene object, Parameter)
  Slot onDownEvent, onUpEvent, onDrag;  // (scene object, pointer data)

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnSelect(engine::BaseEventData& e) override;
  void OnDeselect(engine::BaseEventData& e) override;
  void OnMove(engine::AxisEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;

 private:
  Value Self() const;
  static void Fire(const Slot& slot, const Args& args);
};

// Registers the component type and the listener's host calls (idempotent).
void RegisterUIEventListener();

}  // namespace Framework::Core::View
