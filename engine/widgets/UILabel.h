#pragma once
// Labels with deterministic text metrics, the inline markup of the toolkit, and the bitmap
// font stand-in.
//
// Metrics: every visible character (code point) advances fontSize / 2 pixels plus spacingX
// between characters; a line is fontSize pixels high plus spacingY between lines. Lines break
// at "\n" and, unless the overflow is ResizeFreely, where the text would pass the widget's
// width (at the last space when there is one, else between characters). ShrinkContent is
// measured like ClampContent (the text is not shrunk).
//
// Markup (with supportEncoding): "[rrggbb]" colour (six hex digits), "[-]" back to the
// previous colour, "[b]" "[/b]" bold, "[u]" "[/u]" underline, "[url=target]" "[/url]" a link.
// Anything else in brackets is plain text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Object.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

class Font;
class Material;
class Texture2D;

// The markup parser of the toolkit.
class UIText {
 public:
  struct Run {
    std::string text;
    std::optional<Color> color;  // none: the label's colour
    bool bold = false;
    bool underline = false;
    std::string url;  // "" outside links
  };
  // The length in bytes of a markup symbol starting at `index`, or 0 when none starts there.
  static size_t ParseSymbol(const std::string& text, size_t index);
  // The text without its markup symbols.
  static std::string StripSymbols(const std::string& text);
  // The text split into styled runs (empty runs are left out).
  static std::vector<Run> Parse(const std::string& text);
  // Size of the text (markup not stripped) at the metrics above, without wrapping.
  static Vector2 Measure(const std::string& visibleText, int fontSize, int spacingX, int spacingY);
  // Lines of the text after wrapping at maxWidth (<= 0: no wrapping).
  static std::vector<std::u32string> WrapLines(const std::string& visibleText, int fontSize, int spacingX,
                                               float maxWidth);
  static float LineWidth(size_t chars, int fontSize, int spacingX);
};

// A bitmap font: a texture of glyphs with a size, or a wrapper of a dynamic font.
class UIFont : public Object {
 public:
  explicit UIFont(std::string name) : Object(std::move(name)) {}
  std::string typeName() const override { return "UIFont"; }
  std::shared_ptr<Material> material;
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<Font> dynamicFont;  // set: glyphs come from the dynamic font
  int defaultSize = 16;
  bool isDynamic() const { return dynamicFont != nullptr; }
};

class UILabel : public UIWidget {
 public:
  enum class Alignment : int { Automatic = 0, Left = 1, Center = 2, Right = 3, Justified = 4 };
  enum class Overflow : int { ShrinkContent = 0, ClampContent = 1, ResizeFreely = 2, ResizeHeight = 3 };
  enum class Effect : int { None = 0, Shadow = 1, Outline = 2, Outline8 = 3 };
  enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
  std::string typeName() const override { return "UILabel"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  int fontSize() const { return fontSize_; }
  // Sizes below 1 are stored as 1.
  void setFontSize(int s);
  std::shared_ptr<UIFont> bitmapFont() const { return bitmapFont_; }
  void setBitmapFont(const std::shared_ptr<UIFont>& f);
  std::shared_ptr<Font> trueTypeFont() const { return trueTypeFont_; }
  void setTrueTypeFont(const std::shared_ptr<Font>& f);
  Alignment alignment = Alignment::Automatic;
  Overflow overflowMethod() const { return overflow_; }
  void setOverflowMethod(Overflow o);
  int spacingX = 0;
  int spacingY = 0;
  bool supportEncoding = true;
  // 0: no limit.
  int maxLineCount = 0;

  // Drawing styles (state only: nothing is drawn). Setting one marks the label changed.
  Effect effectStyle() const { return effectStyle_; }
  void setEffectStyle(Effect e);
  // The outline or shadow colour.
  Color effectColor() const { return effectColor_; }
  void setEffectColor(const Color& c);
  bool applyGradient() const { return applyGradient_; }
  void setApplyGradient(bool g);
  Color gradientTop() const { return gradientTop_; }
  void setGradientTop(const Color& c);
  Color gradientBottom() const { return gradientBottom_; }
  void setGradientBottom(const Color& c);
  FontStyle fontStyle() const { return fontStyle_; }
  void setFontStyle(FontStyle f);
  bool isBold() const { return fontStyle_ == FontStyle::Bold || fontStyle_ == FontStyle::BoldAndItalic; }

  // The visible text (markup stripped when encoded) after wrapping and line limits.
  std::string processedText() const;
  Vector2 printedSize() const;
  float printedWidth() const { return printedSize().x; }
  float printedHeight() const { return printedSize().y; }
  // Size of some other text at this label's settings, without wrapping.
  Vector2 CalculatePrintedSize(const std::string& text) const;
  std::vector<UIText::Run> runs() const { return supportEncoding ? UIText::Parse(text_) : std::vector<UIText::Run>{{text_, {}, false, false, {}}}; }

  std::shared_ptr<Material> material() const override;
  std::shared_ptr<Texture> mainTexture() const override;
  // Null for an empty text (it draws nothing).
  const void* materialKey() const override;
  const void* textureKey() const override;
  // Size := the printed size (rounded up).
  void MakePixelPerfect() override;
  // A rebuild of the dynamic font's texture since the last look marks the label changed.
  void CheckFontRebuild();
  // The dynamic font whose texture rebuilds CheckFontRebuild watches (null for none).
  std::shared_ptr<Font> watchedFont() const;

 protected:
  void OnSizeChanged() override;

 private:
  std::string Visible() const { return supportEncoding ? UIText::StripSymbols(text_) : text_; }
  // Whether Visible() is not empty, found without building it (the per-frame rebuild asks).
  bool HasVisibleText() const;
  std::vector<std::u32string> Lines() const;
  void Reflow();
  std::string text_;
  int fontSize_ = 16;
  std::shared_ptr<UIFont> bitmapFont_;
  std::shared_ptr<Font> trueTypeFont_;
  Overflow overflow_ = Overflow::ShrinkContent;
  int seenRebuilds_ = 0;
  Effect effectStyle_ = Effect::None;
  Color effectColor_ = Color::black();
  bool applyGradient_ = false;
  Color gradientTop_ = Color::white();
  Color gradientBottom_{0.7f, 0.7f, 0.7f, 1};
  FontStyle fontStyle_ = FontStyle::Normal;
  bool reflowing_ = false;
};

}  // namespace engine
