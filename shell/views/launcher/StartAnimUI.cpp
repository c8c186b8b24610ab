/*
 * Builds the preface text object from its template, starts its scrolling tween and removes the
 * object when the tween ends. Construction does all the setup and raises if a needed part is
 * missing. The finish callback and the owner may both call Dispose, in either order.
 */
#include "shell/views/launcher/StartAnimUI.h"

#include "core/LanguageManager.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/object/Transform.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITweener.h"

StartAnimUI::StartAnimUI() {
  // preface first holds the language key; CreateUI looks it up and overwrites it with the finished
  // text, so the key must be set before that call.
  preface = "Preface";
  CreateUI();
}

StartAnimUI::~StartAnimUI() { *alive_ = false; }

std::string StartAnimUI::ReplaceBreaks(const std::string& text) {
  static const std::string kBr = "<br>";
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  // Each pass copies the text before a tag and jumps past the tag's four characters. For "a<br>b"
  // the hit is 1, "a" and a newline are written, at becomes 5, and the tail "b" is added after the
  // loop.
  for (size_t hit; (hit = text.find(kBr, at)) != std::string::npos; at = hit + kBr.size()) {
    out.append(text, at, hit - at);
    out += '\n';
  }
  out.append(text, at, std::string::npos);
  return out;
}

void StartAnimUI::CreateUI() {
  auto tpl = engine::Resources::Load<engine::Template>(kTemplate);
  if (!tpl) errors::NullReference(std::string("no template ") + kTemplate);
  go = tpl->Instantiate();
  if (!go) errors::NullReference(std::string("cannot instantiate ") + kTemplate);
  auto anim = go->transform()->Find("Panel/Anim");
  if (!anim) errors::NullReference("Panel/Anim");
  auto tween = anim->gameObject()->GetComponent<engine::TweenPosition>();
  auto label = anim->gameObject()->GetComponent<engine::UILabel>();
  if (!tween || !label) errors::NullReference("Panel/Anim needs a TweenPosition and a UILabel");
  tween->ResetToBeginning();
  tween->PlayForward();
  // The tween holds only a weak reference to the flag, so the callback can tell that this object
  // is gone before it touches this.
  std::weak_ptr<bool> alive = alive_;
  tween->onFinished.Add([this, alive] {
    if (auto a = alive.lock(); a && *a) Dispose();
  });
  preface = ReplaceBreaks(LanguageManager::Instance().GetLanguage(preface, true));
  label->setText(preface);
}

void StartAnimUI::Dispose() {
  if (!go) return;
  engine::Object::Destroy(go);
  go.reset();
}
