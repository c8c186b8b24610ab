/*
 * Finds the text of a key in LanguageManager and puts it, or a line spacing chosen by language, on
 * a component of the same object. LanguageLabel looks its label up on each enable, while the two
 * text components keep the pointer found in Awake and reuse it in UpdateText. Nothing here listens
 * for a language change.
 */
#include "core/LanguageComponents.h"

#include <algorithm>

#include "core/LanguageManager.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/widgets/UILabel.h"

std::string FacadeLanguageText(const std::string& key, bool enableDeubg) {
  std::string id = key;
  // Only the last character decides: "a\ab\a" becomes "ab", while "a\ab" keeps its BEL. A key of
  // BELs alone becomes empty, so the empty test must follow.
  if (!id.empty() && id.back() == '\a') id.erase(std::remove(id.begin(), id.end(), '\a'), id.end());
  if (id.empty()) return "";
  return LanguageManager::Instance().GetLanguage(id, enableDeubg);
}

void LanguageLabel::OnEnable() {
  if (key.empty()) return;
  auto label = gameObject()->GetComponent<engine::UILabel>();
  if (!label) return;
  label->setText(FacadeLanguageText(key, true));
}

void LanguageMeshProText::Awake() {
  text = gameObject()->GetComponent<engine::Text>();
  UpdateText();
}

void LanguageMeshProText::UpdateText() {
  // The shared pointer can outlive the engine's destruction of the component, so a null test alone
  // is not enough when a refresh comes late.
  if (!text || text->destroyed()) return;
  text->setText(LanguageManager::Instance().GetLanguageText(LanguageListID, Args::Empty()).value_or(""));
}

void LanguageMeshProTextLineSpacing::Awake() {
  text = gameObject()->GetComponent<engine::Text>();
  UpdateText();
}

void LanguageMeshProTextLineSpacing::UpdateText() {
  if (!text || text->destroyed()) return;
  // Before Init or SetLanguage the language is unset, which reads as empty here and takes the
  // other spacing.
  const std::string current = LanguageManager::Instance().language.value_or("");
  if (current == LanguageManager::CH) {
    text->lineSpacing = chineseLineSpacing;
  } else if (current == LanguageManager::JP) {
    text->lineSpacing = japaneseLineSpacing;
  } else {
    text->lineSpacing = otherLineSpacing;
  }
}

void RegisterLanguageComponents() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<LanguageLabel>("LanguageLabel", "MonoBehaviour").Field("key", &LanguageLabel::key);
  r.Register<LanguageMeshProText>("LanguageMeshProText", "MonoBehaviour")
      .Field("LanguageListID", &LanguageMeshProText::LanguageListID);
  r.Register<LanguageMeshProTextLineSpacing>("LanguageMeshProTextLineSpacing", "MonoBehaviour")
      .Field("chineseLineSpacing", &LanguageMeshProTextLineSpacing::chineseLineSpacing)
      .Field("japaneseLineSpacing", &LanguageMeshProTextLineSpacing::japaneseLineSpacing)
      .Field("otherLineSpacing", &LanguageMeshProTextLineSpacing::otherLineSpacing);
}
