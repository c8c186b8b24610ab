/*
 * Parses inline markup, measures and wraps text with fixed character widths, and keeps a label's
 * size and glyph requests in step with its settings. Setters store the value, call Reflow when it
 * can alter layout or glyphs, and mark the widget changed. Layout works on the visible text, from
 * which markup is stripped when encoding is on. Reflow may resize the widget, which can lead back
 * into it through OnSizeChanged, so a flag stops the recursion.
 */
#include "engine/widgets/UILabel.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Needs six hex digits, which ParseSymbol has checked before Parse gets here. "ff8000" gives 1,
// 128/255 (about 0.502) and 0, with alpha 1.
Color ParseColor(const std::string& hex) {
  auto byte = [&](size_t i) { return (HexValue(hex[i]) * 16 + HexValue(hex[i + 1])) / 255.0f; };
  return {byte(0), byte(2), byte(4), 1.0f};
}
}  // namespace

size_t UIText::ParseSymbol(const std::string& text, size_t index) {
  if (index >= text.size() || text[index] != '[') return 0;
  const size_t close = text.find(']', index + 1);
  if (close == std::string::npos) return 0;
  const std::string inner = text.substr(index + 1, close - index - 1);
  // An inner bracket makes the outer one plain text: in "[a[b]" the scan fails at 0, moves on, and
  // finds "[b]" at 2.
  if (inner.find('[') != std::string::npos) return 0;
  const size_t len = close - index + 1;
  if (inner == "-" || inner == "b" || inner == "/b" || inner == "u" || inner == "/u" || inner == "/url") return len;
  if (inner.rfind("url=", 0) == 0) return len;
  // The length test is needed besides the digit test, since all_of is true for the empty "[]".
  if (inner.size() == 6 && std::all_of(inner.begin(), inner.end(), IsHex)) return len;
  return 0;
}

// One pass, and the output isn't scanned again: "[[b]b]" becomes "[b]", which is then visible
// text. Stripping a result a second time could remove characters that should show.
std::string UIText::StripSymbols(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (size_t n = ParseSymbol(text, i)) {
      i += n;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::vector<UIText::Run> UIText::Parse(const std::string& text) {
  std::vector<Run> runs;
  // Open colours form a stack: in "[ff0000]a[00ff00]b[-]c" the letters are red, green and red.
  // Bold, underline and link are single values, so one "[/b]" ends bold however many "[b]" came
  // before.
  std::vector<Color> colors;
  Run cur;
  auto flush = [&] {
    if (!cur.text.empty()) runs.push_back(cur);
    cur.text.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const size_t n = ParseSymbol(text, i);
    if (n == 0) {
      cur.text.push_back(text[i++]);
      continue;
    }
    const std::string inner = text.substr(i + 1, n - 2);
    i += n;
    // Closes the run before the symbol takes effect, so the text so far keeps its old style. flush
    // clears just the text; the style carries on into the next run.
    flush();
    if (inner == "-") {
      // A "[-]" with no open colour is dropped without effect.
      if (!colors.empty()) colors.pop_back();
    } else if (inner == "b") {
      cur.bold = true;
    } else if (inner == "/b") {
      cur.bold = false;
    } else if (inner == "u") {
      cur.underline = true;
    } else if (inner == "/u") {
      cur.underline = false;
    } else if (inner == "/url") {
      cur.url.clear();
    } else if (inner.rfind("url=", 0) == 0) {
      cur.url = inner.substr(4);
    } else {
      colors.push_back(ParseColor(inner));
    }
    cur.color = colors.empty() ? std::nullopt : std::optional<Color>(colors.back());
  }
  flush();
  return runs;
}

float UIText::LineWidth(size_t chars, int fontSize, int spacingX) {
  // Besides giving 0 for an empty line, this keeps the unsigned chars - 1 below from wrapping
  // round. Ten characters at size 16 with spacing 2 are 10 * 8 + 9 * 2 = 98 wide.
  if (chars == 0) return 0.0f;
  return static_cast<float>(chars) * (fontSize * 0.5f) + static_cast<float>(chars - 1) * spacingX;
}

std::vector<std::u32string> UIText::WrapLines(const std::string& visibleText, int fontSize, int spacingX, float maxWidth) {
  std::vector<std::u32string> lines;
  std::u32string line;
  for (char32_t c : DecodeUtf8(visibleText)) {
    if (c == U'\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    // Tests the width with c added. At size 16, spacing 0 and maxWidth 40 five characters fit, so
    // "ab cdefg" breaks at "e" into "ab" and "cdefg". An empty line takes any character, so text
    // wider than maxWidth still gets one per line.
    if (maxWidth > 0 && !line.empty() && LineWidth(line.size() + 1, fontSize, spacingX) > maxWidth) {
      if (c == U' ') {  // the break eats the space
        lines.push_back(line);
        line.clear();
        continue;
      }
      const size_t sp = line.rfind(U' ');
      // A space at index 0 is no break point, as it would give an empty line; such a line is cut
      // between characters instead.
      if (sp != std::u32string::npos && sp > 0) {
        lines.push_back(line.substr(0, sp));
        line = line.substr(sp + 1);
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    line.push_back(c);
  }
  // Pushed even when empty: a final "\n" adds an empty line and an empty text gives one line,
  // which is why Measure and Lines handle empty text before calling this.
  lines.push_back(line);
  return lines;
}

Vector2 UIText::Measure(const std::string& visibleText, int fontSize, int spacingX, int spacingY) {
  if (visibleText.empty()) return {0, 0};
  auto lines = WrapLines(visibleText, fontSize, spacingX, 0);
  float w = 0;
  for (auto& l : lines) w = std::max(w, LineWidth(l.size(), fontSize, spacingX));
  const float n = static_cast<float>(lines.size());
  // Spacing counts between lines only: two lines at size 16 with spacingY 4 are 36 high.
  return {w, n * fontSize + (n - 1) * spacingY};
}

// ---- UILabel --------------------------------------------------------------------------------

void UILabel::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  Reflow();
  MarkAsChanged();
}

void UILabel::setEffectStyle(Effect e) {
  const int i = static_cast<int>(e);
  // A cast can put any number into an enum class, so the range is checked before the value is
  // stored.
  if (i < 0 || i > 3) errors::ArgumentOutOfRange("effectStyle");
  effectStyle_ = e;
  MarkAsChanged();
}
void UILabel::setEffectColor(const Color& c) {
  effectColor_ = c;
  MarkAsChanged();
}
void UILabel::setApplyGradient(bool g) {
  applyGradient_ = g;
  MarkAsChanged();
}
void UILabel::setGradientTop(const Color& c) {
  gradientTop_ = c;
  MarkAsChanged();
}
void UILabel::setGradientBottom(const Color& c) {
  gradientBottom_ = c;
  MarkAsChanged();
}
void UILabel::setFontStyle(FontStyle f) {
  const int i = static_cast<int>(f);
  if (i < 0 || i > 3) errors::ArgumentOutOfRange("fontStyle");
  // No Reflow: the metrics don't depend on the style, and bold text measures the same as normal
  // text.
  fontStyle_ = f;
  MarkAsChanged();
}

void UILabel::setFontSize(int s) {
  fontSize_ = std::max(1, s);
  Reflow();
  MarkAsChanged();
}

void UILabel::setBitmapFont(const std::shared_ptr<UIFont>& f) {
  bitmapFont_ = f;
  Reflow();
  MarkAsChanged();
}

void UILabel::setTrueTypeFont(const std::shared_ptr<Font>& f) {
  trueTypeFont_ = f;
  // Takes the font's present count as seen, so rebuilds from before the assignment don't mark the
  // label changed later.
  if (f) seenRebuilds_ = f->rebuildCount();
  Reflow();
  MarkAsChanged();
}

void UILabel::setOverflowMethod(Overflow o) {
  overflow_ = o;
  Reflow();
  MarkAsChanged();
}

std::vector<std::u32string> UILabel::Lines() const {
  const std::string vis = Visible();
  if (vis.empty()) return {};
  // With ResizeFreely the width follows from the text, so it can't limit the lines as well.
  const float maxW = overflow_ == Overflow::ResizeFreely ? 0.0f : static_cast<float>(width());
  auto lines = UIText::WrapLines(vis, fontSize_, spacingX, maxW);
  if (maxLineCount > 0 && lines.size() > static_cast<size_t>(maxLineCount)) lines.resize(static_cast<size_t>(maxLineCount));
  return lines;
}

std::string UILabel::processedText() const {
  std::u32string joined;
  auto lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined.push_back(U'\n');
    joined += lines[i];
  }
  return EncodeUtf8(joined);
}

Vector2 UILabel::printedSize() const {
  auto lines = Lines();
  if (lines.empty()) return {0, 0};
  float w = 0;
  for (auto& l : lines) w = std::max(w, UIText::LineWidth(l.size(), fontSize_, spacingX));
  const float n = static_cast<float>(lines.size());
  return {w, n * fontSize_ + (n - 1) * spacingY};
}

Vector2 UILabel::CalculatePrintedSize(const std::string& text) const {
  return UIText::Measure(supportEncoding ? UIText::StripSymbols(text) : text, fontSize_, spacingX, spacingY);
}

void UILabel::OnSizeChanged() {
  // Just this mode derives the height from the width: a new width moves the line breaks. The same
  // call comes when Reflow sets the height, and returns at the flag.
  if (overflow_ == Overflow::ResizeHeight) Reflow();
}

void UILabel::Reflow() {
  if (reflowing_) return;  // the size changes below come back here
  reflowing_ = true;
  // Clears the flag on every way out, including an exception; left set, it would turn each later
  // Reflow into a no-op.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{reflowing_};
  // A TrueType font set on the label wins over the dynamic font inside a bitmap font, the same
  // choice as in watchedFont.
  std::shared_ptr<Font> dyn = trueTypeFont_ ? trueTypeFont_ : (bitmapFont_ ? bitmapFont_->dynamicFont : nullptr);
  if (dyn && !text_.empty()) dyn->RequestCharactersInTexture(Visible(), fontSize_);
  if (overflow_ == Overflow::ResizeFreely) {
    Vector2 s = UIText::Measure(Visible(), fontSize_, spacingX, spacingY);
    SetDimensions(checked::ToInt32(std::ceil(s.x)), checked::ToInt32(std::ceil(s.y)));
  } else if (overflow_ == Overflow::ResizeHeight) {
    setHeight(checked::ToInt32(std::ceil(printedSize().y)));
  }
}

void UILabel::MakePixelPerfect() {
  Vector2 s = printedSize();
  // Rounding down could cause a new break: three characters at size 15 are 22.5 wide, so a width
  // of 22 would wrap the third, while 23 holds them.
  SetDimensions(checked::ToInt32(std::ceil(s.x)), checked::ToInt32(std::ceil(s.y)));
}

std::shared_ptr<Font> UILabel::watchedFont() const {
  return trueTypeFont_ ? trueTypeFont_ : (bitmapFont_ ? bitmapFont_->dynamicFont : nullptr);
}

void UILabel::CheckFontRebuild() {
  std::shared_ptr<Font> dyn = watchedFont();
  if (!dyn || dyn->rebuildCount() == seenRebuilds_) return;
  // Noted before the request, so if asking for the glyphs rebuilds the texture again, the next
  // check sees a new count and redraws once more.
  seenRebuilds_ = dyn->rebuildCount();
  // The glyphs may have been dropped: ask again and redraw.
  if (!text_.empty()) dyn->RequestCharactersInTexture(Visible(), fontSize_);
  MarkAsChanged();
}

std::shared_ptr<Material> UILabel::material() const { return bitmapFont_ ? bitmapFont_->material : nullptr; }

std::shared_ptr<Texture> UILabel::mainTexture() const { return bitmapFont_ ? bitmapFont_->texture : nullptr; }

bool UILabel::HasVisibleText() const {
  if (!supportEncoding) return !text_.empty();
  for (size_t i = 0; i < text_.size();) {
    const size_t n = UIText::ParseSymbol(text_, i);
    // The first byte outside a symbol settles it; "[b][/b]" runs to the end and counts as empty,
    // as it does for Visible().
    if (n == 0) return true;
    i += n;
  }
  return false;
}

const void* UILabel::materialKey() const {
  if (!HasVisibleText()) return nullptr;  // no glyphs, no geometry
  // Falls back to the font's own address when it has no material, so labels sharing that font
  // still get equal keys.
  if (bitmapFont_) return bitmapFont_->material ? static_cast<const void*>(bitmapFont_->material.get()) : bitmapFont_.get();
  return trueTypeFont_.get();
}

const void* UILabel::textureKey() const { return HasVisibleText() ? mainTexture().get() : nullptr; }

}  // namespace engine
