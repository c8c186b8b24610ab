#include "ui/widgets2/UGUITypewriterEffect.h"

#include <algorithm>

#include "core/GameUtilsText.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/runtime/Time.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

constexpr size_t npos = std::u16string::npos;

struct Run {
  size_t start = npos;  // the run's '<'
  size_t open = 0;      // the '>' that ends its opening tag
  size_t close = 0;     // the last '<' of the run (its closing tag's)
  size_t end = 0;       // the run's final '>'
};

// The first complete tagged run "<...>...</...>" at or after `from` (start npos: none). An
// opening tag runs to the first '>', the inner text to the next '<', which must start "</",
// and the closing tag to the next '>'. A failed start moves on to that next '<', so the scan
// is linear.
Run FindRun(const std::u16string& t, size_t from) {
  size_t s = t.find(u'<', from);
  while (s != npos) {
    const size_t a = t.find(u'>', s + 1);
    if (a == npos) return {};
    const size_t b = t.find(u'<', a + 1);
    if (b == npos) return {};
    if (b + 1 < t.size() && t[b + 1] == u'/') {
      const size_t c = t.find(u'>', b + 2);
      if (c == npos) return {};
      Run r;
      r.start = s;
      r.open = a;
      r.end = c;
      // The inner text ends at the run's last '<' (line breaks included).
      r.close = t.rfind(u'<', c);
      return r;
    }
    s = b;
  }
  return {};
}

}  // namespace

void UGUITypewriterEffect::Awake() {
  mLabel = gameObject()->GetComponent<Text>();
  if (auto l = mLabel.lock()) l->setText("");
  onFinished.Add([this] { isComplete = true; });
}

void UGUITypewriterEffect::WordByWord(const std::string& text) {
  QuickShow();
  isComplete = false;
  val = text;
  mReset = true;
  mActive = true;
}

void UGUITypewriterEffect::QuickShow() {
  if (doFadeTweener) {
    doFadeTweener->Kill(true);
    return;
  }
  mReset = false;
  Finish();
}

void UGUITypewriterEffect::Finish() {
  if (!mActive) return;
  mActive = false;
  if (!mReset) {
    mCurrentOffset = static_cast<int32_t>(mFullText.size());
    if (auto l = mLabel.lock()) l->setText(val);
  }
  onFinished.Invoke();
}

void UGUITypewriterEffect::BuildFullText() {
  realPosList.clear();
  std::u16string sb;
  Run r = FindRun(mVal, 0);
  if (r.start == npos) {
    mFullText = mVal;
    return;
  }
  size_t pos = 0;
  auto plain = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      realPosList[static_cast<int32_t>(sb.size())] = cont{static_cast<int32_t>(i), false};
      sb.push_back(mVal[i]);
    }
  };
  while (r.start != npos) {
    plain(pos, r.start);
    for (size_t i = r.open + 1; i < r.close; ++i) {
      realPosList[static_cast<int32_t>(sb.size())] = cont{static_cast<int32_t>(i), true};
      sb.push_back(mVal[i]);
    }
    pos = r.end + 1;
    r = FindRun(mVal, pos);
  }
  plain(pos, mVal.size());
  mFullText = std::move(sb);
}

int32_t UGUITypewriterEffect::ColorSymbolAt(int32_t i) const {
  if (i < 0) return 0;
  const size_t k = static_cast<size_t>(i);
  if (mFullText.size() < k + 17) return 0;
  if (mFullText[k] != u'<' || mFullText[k + 16] != u'>' || mFullText[k + 1] == u'/') return 0;
  return mFullText.compare(k, 8, u"<color=#") == 0 ? 17 : 0;
}

void UGUITypewriterEffect::Show(int32_t offset) {
  auto l = mLabel.lock();
  if (!l) return;
  if (offset <= 0) {
    l->setText("");
    return;
  }
  if (!l->supportRichText) {
    l->setText(GameUtils::FromUtf16(std::u16string_view(mFullText).substr(0, static_cast<size_t>(offset))));
    return;
  }
  const int32_t last = offset - 1;
  int32_t realIdx = last;
  bool inside = false;
  std::string endStr;
  if (auto it = realPosList.find(last); it != realPosList.end()) {
    realIdx = it->second.realIdx;
    inside = it->second.bCont;
    endStr = it->second.endStr;
  }
  const size_t n = std::min(mVal.size(), static_cast<size_t>(realIdx) + 1);
  std::string shown = GameUtils::FromUtf16(std::u16string_view(mVal).substr(0, n));
  if (inside) shown += endStr;
  l->setText(shown);
}

void UGUITypewriterEffect::Update() {
  if (!mActive) return;
  auto l = mLabel.lock();
  if (!l) return;
  if (mReset) {
    mNextChar = 0;
    l->setText("");
    mCurrentOffset = 0;
    mReset = false;
    mVal = GameUtils::ToUtf16(val);
    if (l->supportRichText) {
      BuildFullText();
    } else {
      realPosList.clear();
      mFullText = mVal;
    }
  }
  const int32_t len = static_cast<int32_t>(mFullText.size());
  const float now = Time::unscaledTime();
  while (mCurrentOffset < len && mNextChar <= now) {
    const int32_t o = mCurrentOffset;
    charsPerSecond = std::max(1, charsPerSecond);
    while (const int32_t skip = ColorSymbolAt(mCurrentOffset)) mCurrentOffset += skip;
    mCurrentOffset += 1;
    // A colour symbol at the very end would push the offset past the text.
    if (mCurrentOffset > len) mCurrentOffset = len;
    float delay = 1.0f / static_cast<float>(charsPerSecond);
    if (mFullText[static_cast<size_t>(o)] == u' ') delay += delayOnSpace;
    mNextChar = (mNextChar == 0 ? now : mNextChar) + delay;
    Show(mCurrentOffset);
  }
  if (mCurrentOffset >= len) Finish();
}
