#pragma once
// Reveals the text of the canvas Text on its object character by character, at
// charsPerSecond (at least 1) with an extra pause after a space. With rich text on, complete
// tagged runs ("<tag>inner</tag>") are stepped through by their inner characters while the
// element shows the tagged text up to the last revealed one, closed with "</color>" inside a
// run; with rich text off, colour tags "<color=#RRGGBBAA>" are skipped whole. Characters are
// counted in UTF-16 code units. The tag scans are hand-written (no regular expressions), so
// texts of any length cost linear time and no recursion.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/render/Multicast.h"

namespace engine {
class Text;
namespace tween {
class Tween;
}
}  // namespace engine

class UGUITypewriterEffect : public engine::MonoBehaviour {
 public:
  struct cont {
    int32_t realIdx = 0;  // position of the character in val
    bool bCont = false;   // inside a tagged run
    std::string endStr = "</color>";
  };

  std::string typeName() const override { return "UGUITypewriterEffect"; }

  std::string val;
  int32_t charsPerSecond = 20;
  float delayOnSpace = 1;
  engine::Multicast<> onFinished;
  std::shared_ptr<engine::tween::Tween> doFadeTweener;
  engine::Handle<engine::Text> mLabel;
  std::u16string mFullText;
  int32_t mCurrentOffset = 0;
  float mNextChar = 0;
  bool mReset = false;
  bool mActive = false;
  bool isComplete = true;
  std::map<int32_t, cont> realPosList;

  bool isActive() const { return mActive; }
  // Shows what runs in full, then types `text` from the next frame on.
  void WordByWord(const std::string& text);
  // Kills the fade tween with completion when there is one; otherwise finishes at once.
  void QuickShow();
  // While active: stops, shows val in full (unless a new text waits) and raises onFinished.
  void Finish();

  // The tag reduction of rich text: mFullText and realPosList from val.
  void BuildFullText();
  // Number of UTF-16 units of a colour symbol "<color=#XXXXXXXX>" at i in mFullText, else 0.
  int32_t ColorSymbolAt(int32_t i) const;

  void Awake() override;
  void Update() override;

 private:
  void Show(int32_t offset);
  std::u16string mVal;  // val in UTF-16, taken at each reset
};
