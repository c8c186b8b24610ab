#pragma once
// Controls: toggles, input fields, the press-scale effect of buttons and the typewriter text.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UITweener.h"

namespace engine {

class UILabel;
class UIWidget;

// A check box or, with a group other than 0, one option of a radio group: turning one on
// turns the others of its group off; the one that is on stays on when clicked unless
// optionCanBeNone. A click flips the value. activeSprite shows at alpha 1 when on, 0 when
// off. onChange runs on every change, with current() the toggle that changed.
class UIToggle : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UIToggle"; }
  int group = 0;
  bool optionCanBeNone = false;
  Handle<UIWidget> activeSprite;
  UIEventList onChange;

  bool value() const { return value_; }
  void setValue(bool v);
  static UIToggle* current();
  // The toggle of the group that is on, or null.
  static std::shared_ptr<UIToggle> GetActiveToggle(int group);

 protected:
  void OnAttached() override;
  void OnDestroy() override;

 private:
  bool value_ = false;
};

// A text field. A click selects it (one field at a time: selecting another deselects it);
// Insert types text into the selected field, up to characterLimit characters (0: no limit);
// Submit runs onSubmit. The label shows the value, or defaultText while the value is empty.
// onChange runs when the value changes, onDeselect when the field loses the selection; while
// they run current() is the field.
class UIInput : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UIInput"; }
  Handle<UILabel> label;
  std::string defaultText;
  int characterLimit = 0;
  UIEventList onChange;
  UIEventList onSubmit;
  UIEventList onDeselect;

  const std::string& value() const { return value_; }
  void setValue(const std::string& v);
  bool isSelected() const;
  void setIsSelected(bool selected);
  // Appends text to a selected field; nothing when not selected.
  void Insert(const std::string& text);
  void Submit();
  void RemoveFocus() { setIsSelected(false); }
  static UIInput* current();
  static std::shared_ptr<UIInput> selection();

  void Start() override { UpdateLabel(); }

 protected:
  void OnAttached() override;
  void OnDisable() override;

 private:
  void UpdateLabel();
  std::string value_;
};

// Scales its target (its own object when unset) to `pressed` times its scale while pressed,
// back on release, with a scale tween of `duration`. With useDefaultPressScale the shared
// default is used instead of `pressed`.
class UIButtonScale : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UIButtonScale"; }
  Handle<Transform> tweenTarget;
  Vector3 pressed{1.05f, 1.05f, 1.05f};
  bool useDefaultPressScale = true;
  float duration = 0.2f;
  static inline Vector3 defaultPressScale{1.05f, 1.05f, 1.05f};
  static void SetDefaultPressScale(const Vector3& s) { defaultPressScale = s; }

  Vector3 pressScale() const { return useDefaultPressScale ? defaultPressScale : pressed; }

 protected:
  void OnAttached() override;

 private:
  void Press(bool down);
  bool started_ = false;
  Vector3 scale_{1, 1, 1};
};

// Types a label's text out: charsPerSecond characters per second (accumulated exactly; markup
// symbols appear whole and cost nothing), then runs onFinished once. Finish shows the whole
// text at once (and runs onFinished when it had not yet).
class TypewriterEffect : public MonoBehaviour {
 public:
  std::string typeName() const override { return "TypewriterEffect"; }
  int charsPerSecond = 20;
  UIEventList onFinished;

  bool isActive() const { return active_; }
  // Takes the label's current text and starts over from nothing.
  void ResetToBeginning();
  void Finish();
  void Advance(float dt);

  void Start() override { ResetToBeginning(); }
  void Update() override;
  static TypewriterEffect* current();

 private:
  void Show();
  std::shared_ptr<UILabel> Label() const;
  std::string full_;
  size_t offset_ = 0;
  double delta_ = 0;
  bool active_ = false;
};

}  // namespace engine
