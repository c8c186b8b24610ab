#pragma once
// Components that put localised texts on their object's labels (fields come from the view
// templates):
//   LanguageLabel                   each time it is enabled, the widget label's text becomes
//                                   the text of `key` (debug marking allowed);
//   LanguageMeshProText             on wake and refreshUI, the text component's text becomes
//                                   the formatted text of `LanguageListID`;
//   LanguageMeshProTextLineSpacing  on wake and refreshUI, the text component's line spacing
//                                   follows the current language.
// A language change reaches them only when they run again. Main thread only.
#include <memory>
#include <string>

#include "engine/object/Component.h"

namespace engine {
class Text;
}  // namespace engine

class LanguageLabel : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LanguageLabel"; }
  // With a non-empty key and a widget label on the object: the label shows the key's text.
  void OnEnable() override;

  std::string key;
};

class LanguageMeshProText : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LanguageMeshProText"; }
  // Takes the text component of its own object, then UpdateText.
  void Awake() override;
  // Nothing without a text component; else its text becomes GetLanguageText(LanguageListID)
  // with no arguments (empty when that format fails).
  void UpdateText();
  void refreshUI() { UpdateText(); }

  std::string LanguageListID;
  std::shared_ptr<engine::Text> text;
};

class LanguageMeshProTextLineSpacing : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LanguageMeshProTextLineSpacing"; }
  void Awake() override;
  // Nothing without a text component; else its line spacing becomes chineseLineSpacing,
  // japaneseLineSpacing or otherLineSpacing by the current language.
  void UpdateText();
  void refreshUI() { UpdateText(); }

  std::shared_ptr<engine::Text> text;
  float chineseLineSpacing = -10;
  float japaneseLineSpacing = -30;
  float otherLineSpacing = -30;
};

// The script facade's text of a key: a key ending in BEL loses every BEL, an empty key gives
// the empty text, otherwise LanguageManager.GetLanguage(key, enableDeubg).
std::string FacadeLanguageText(const std::string& key, bool enableDeubg);

// Registers the three components and their template fields for scene and template files.
void RegisterLanguageComponents();
