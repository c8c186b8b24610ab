/*
 * Changes toggles, text fields, button scales and typed-out labels in answer to clicks, presses
 * and frame time, then runs their listener lists. The "OnClick" and "OnPress" handlers are
 * registered by name on attach, which is how UICamera's messages reach them. Lists run through
 * RunWith, which publishes the sender in a file-level pointer for the length of the run, so
 * current() is null outside a callback. A new value is stored before its listeners run, so a
 * callback reads the new state.
 */
#include "engine/widgets/UIControls.h"

#include <algorithm>

#include "engine/runtime/Time.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

namespace {

// Weak pointers, so the list keeps no toggle alive; each reader has to lock an entry and skip the
// expired ones.
std::vector<std::weak_ptr<UIToggle>>& Toggles() {
  static std::vector<std::weak_ptr<UIToggle>> list;
  return list;
}

UIToggle* g_toggle = nullptr;
UIInput* g_input = nullptr;
std::weak_ptr<UIInput> g_selection;
TypewriterEffect* g_typewriter = nullptr;

// Runs a list with a "current" pointer set, restoring it afterwards (also on exceptions).
template <class T>
void RunWith(T*& slot, T* value, UIEventList& list) {
  // Saving the old value makes nesting work: when a listener changes a second control, current()
  // is that control for the inner run and the first one again afterwards.
  T* prev = slot;
  slot = value;
  struct Restore {
    T*& slot;
    T* prev;
    ~Restore() { slot = prev; }
  } restore{slot, prev};
  list.Execute();
}

// Past the markup symbols that start at i.
size_t SkipSymbols(const std::string& text, size_t i) {
  while (size_t n = UIText::ParseSymbol(text, i)) i += n;
  return i;
}

// The byte offset after `count` more visible characters (UTF-8 code points) from `from`; the
// markup symbols before each character are taken whole with it.
size_t AdvanceVisible(const std::string& text, size_t from, size_t count) {
  // With "[b]Hi[/b]" from 0, a count of 1 returns 4 (the symbol and "H") and a count of 2 returns
  // 5: symbols behind the last counted character are left out.
  size_t i = from;
  while (count > 0 && i < text.size()) {
    i = SkipSymbols(text, i);
    if (i >= text.size()) break;
    // Steps over the lead byte; the loop below then passes the continuation bytes (10xxxxxx), so a
    // cut never splits a character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return i;
}

}  // namespace

// ---- UIToggle --------------------------------------------------------------------------------

UIToggle* UIToggle::current() { return g_toggle; }

void UIToggle::OnAttached() {
  auto& l = Toggles();
  std::erase_if(l, [](const std::weak_ptr<UIToggle>& w) {
    auto p = w.lock();
    return !p || p->destroyed();
  });
  l.push_back(std::static_pointer_cast<UIToggle>(shared_from_this()));
  RegisterMethod("OnClick", [this](const Value&) {
    if (isActiveAndEnabled()) setValue(!value_);
  });
}

void UIToggle::OnDestroy() {
  std::erase_if(Toggles(), [this](const std::weak_ptr<UIToggle>& w) {
    auto p = w.lock();
    return !p || p.get() == this;
  });
}

std::shared_ptr<UIToggle> UIToggle::GetActiveToggle(int group) {
  for (auto& w : Toggles()) {
    auto t = w.lock();
    if (t && !t->destroyed() && t->group == group && t->value_) return t;
  }
  return nullptr;
}

void UIToggle::setValue(bool v) {
  if (v == value_) return;
  // The option that is on stays on unless the group allows none.
  if (!v && group != 0 && !optionCanBeNone) return;
  // Stored before the others are turned off, so a listener of theirs that asks for value() here
  // already sees this one on.
  value_ = v;
  if (v && group != 0) {
    for (auto& w : Toggles()) {
      auto t = w.lock();
      if (!t || t.get() == this || t->destroyed() || t->group != group || !t->value_) continue;
      // Written directly because setValue(false) would refuse while the group doesn't allow none.
      // The onChange of the others therefore runs before this toggle's own.
      t->value_ = false;
      if (auto s = t->activeSprite.lock()) s->setAlpha(0);
      RunWith(g_toggle, t.get(), t->onChange);
    }
  }
  if (auto s = activeSprite.lock()) s->setAlpha(v ? 1.0f : 0.0f);
  RunWith(g_toggle, this, onChange);
}

// ---- UIInput ---------------------------------------------------------------------------------

UIInput* UIInput::current() { return g_input; }

std::shared_ptr<UIInput> UIInput::selection() {
  auto s = g_selection.lock();
  return (s && !s->destroyed()) ? s : nullptr;
}

void UIInput::OnAttached() {
  RegisterMethod("OnClick", [this](const Value&) {
    if (isActiveAndEnabled()) setIsSelected(true);
  });
}

void UIInput::OnDisable() {
  if (isSelected()) setIsSelected(false);
}

bool UIInput::isSelected() const { return selection().get() == this; }

void UIInput::setIsSelected(bool selected) {
  if (selected == isSelected()) return;
  if (selected) {
    // The previous field loses the selection first, so its onDeselect runs while selection() is
    // null.
    if (auto prev = selection()) prev->setIsSelected(false);
    g_selection = std::static_pointer_cast<UIInput>(shared_from_this());
    UpdateLabel();
    return;
  }
  // Has to come before UpdateLabel, which asks isSelected() to decide whether an empty field shows
  // defaultText.
  g_selection.reset();
  UpdateLabel();
  RunWith(g_input, this, onDeselect);
}

void UIInput::setValue(const std::string& v) {
  std::string next = v;
  // Markup doesn't count towards the limit, but symbols after the last allowed character are cut:
  // with a limit of 3, "[b]abc[/b]" becomes "[b]abc".
  if (characterLimit > 0) next = next.substr(0, AdvanceVisible(next, 0, static_cast<size_t>(characterLimit)));
  // Compared after the cut, so typing into a full field runs no onChange.
  if (next == value_) return;
  value_ = std::move(next);
  UpdateLabel();
  RunWith(g_input, this, onChange);
}

void UIInput::Insert(const std::string& text) {
  if (!isSelected() || text.empty()) return;
  setValue(value_ + text);
}

void UIInput::Submit() { RunWith(g_input, this, onSubmit); }

void UIInput::UpdateLabel() {
  if (auto l = label.lock()) l->setText(value_.empty() && !isSelected() ? defaultText : value_);
}

// ---- UIButtonScale ---------------------------------------------------------------------------

void UIButtonScale::OnAttached() {
  RegisterMethod("OnPress", [this](const Value& v) {
    if (isActiveAndEnabled()) Press(v.is(Value::Kind::Bool) && v.asBool());
  });
}

void UIButtonScale::Press(bool down) {
  auto t = tweenTarget.lock();
  if (!t) t = transform();
  // The resting scale is taken once, at the first press. Reading it on each press could catch a
  // running tween: pressed again at 1.02, a target of 1.05 would grow to 1.071.
  if (!started_) {
    started_ = true;
    scale_ = t->localScale();
  }
  const Vector3 s = pressScale();
  const Vector3 to = down ? Vector3(scale_.x * s.x, scale_.y * s.y, scale_.z * s.z) : scale_;
  auto tw = UITweener::Begin<TweenScale>(t->gameObject(), duration);
  // Starts at the scale shown now, so a release halfway through the press tween doesn't jump.
  tw->from = t->localScale();
  tw->to = to;
}

// ---- TypewriterEffect ------------------------------------------------------------------------

TypewriterEffect* TypewriterEffect::current() { return g_typewriter; }

std::shared_ptr<UILabel> TypewriterEffect::Label() const { return GetComponent<UILabel>(); }

void TypewriterEffect::ResetToBeginning() {
  auto l = Label();
  // The label itself is the source, so its whole text must be set before this call; from Show on
  // it holds just the typed part.
  full_ = l ? l->text() : std::string();
  offset_ = 0;
  delta_ = 0;
  active_ = true;
  Show();
}

void TypewriterEffect::Show() {
  if (auto l = Label()) l->setText(full_.substr(0, offset_));
}

void TypewriterEffect::Update() { Advance(Time::unscaledDeltaTime()); }

void TypewriterEffect::Advance(float dt) {
  if (!active_) return;
  if (charsPerSecond > 0 && dt > 0) delta_ += dt;
  // At 20 characters per second a step is 0.05 s: a dt of 0.12 gives two steps and leaves about
  // 0.02 in delta_ for the next call. A speed of 0 or less gives no steps, and the text waits for
  // Finish.
  const double rate = charsPerSecond > 0 ? 1.0 / charsPerSecond : 0;
  size_t steps = 0;
  if (rate > 0) {
    while (delta_ >= rate) {
      delta_ -= rate;
      ++steps;
    }
  }
  if (steps > 0 && offset_ < full_.size()) {
    offset_ = AdvanceVisible(full_, offset_, steps);
    Show();
  }
  // Trailing markup shows with the last character.
  if (SkipSymbols(full_, offset_) >= full_.size() && offset_ < full_.size()) {
    offset_ = full_.size();
    Show();
  }
  if (offset_ >= full_.size()) Finish();
}

void TypewriterEffect::Finish() {
  if (!active_) return;
  // Cleared before the listeners run, so a Finish from one of them returns at once, while
  // ResetToBeginning can start the next text.
  active_ = false;
  offset_ = full_.size();
  Show();
  RunWith(g_typewriter, this, onFinished);
}

}  // namespace engine
