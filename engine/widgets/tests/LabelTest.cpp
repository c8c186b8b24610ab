/*
 * Pins down the label's text path in stages: markup is stripped or parsed into styled runs, the
 * visible characters are measured and wrapped, and a dynamic font supplies glyphs whose rebuilds
 * must reach the label. The layout tests share a fixture that creates one panel on first use and
 * hangs every label under it. At font size 20 each character advances 10 px, so expected sizes are
 * simple products. The font tests need Frame() calls, because a label reacts to a rebuilt font
 * texture only when the panel is next rendered.
 */
#include "engine/render/Font.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

TEST(UITextTest, StripSymbolsRemovesExactlyTheMarkupSet) {
  // Input first, expected text second. A tag is removed only when it is complete and well formed;
  // anything else stays as literal text. In "[[b]]" the inner [b] goes and the outer brackets
  // remain as "[]".
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"[FF0000]Format error :abc[-]", "Format error :abc"},
      {"[url=MapPos:12,34][u]12,34[/u][/url]", "12,34"},
      {"[b]bold[/b] and [u]under[/u]", "bold and under"},
      {"[ff00aa]x[-][00FF00]y[-]", "xy"},
      {"[i]not ours[/i]", "[i]not ours[/i]"},
      {"[FF00]short[-]", "[FF00]short"},        // five hex digits is text
      {"[GG0000]x", "[GG0000]x"},
      {"[url=]empty[/url]", "empty"},
      {"open [ bracket", "open [ bracket"},
      {"[[b]]", "[]"},
      {"[b", "[b"},
      {"", ""},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(UIText::StripSymbols(in), out) << in;
}

TEST(UITextTest, ParseGivesStyledRuns) {
  // Colours nest like a stack. The first [-] drops green, so "d" is red again; the second drops
  // red, so "e" has no colour at all. Tags with no text between them add no run, which leaves the
  // seven runs a to g.
  auto runs = UIText::Parse("a[FF0000]b[00ff00]c[-]d[-]e[b][u][url=MapPos:1,2]f[/url][/u][/b]g");
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_FALSE(runs[0].color.has_value());
  EXPECT_EQ(runs[1].text, "b");
  EXPECT_EQ(*runs[1].color, Color(1, 0, 0, 1));
  EXPECT_EQ(*runs[2].color, Color(0, 1, 0, 1));
  EXPECT_EQ(runs[3].text, "d");
  EXPECT_EQ(*runs[3].color, Color(1, 0, 0, 1));  // popped back
  EXPECT_EQ(runs[4].text, "e");
  EXPECT_FALSE(runs[4].color.has_value());
  EXPECT_EQ(runs[5].text, "f");
  EXPECT_TRUE(runs[5].bold);
  EXPECT_TRUE(runs[5].underline);
  EXPECT_EQ(runs[5].url, "MapPos:1,2");
  EXPECT_EQ(runs[6].text, "g");
  EXPECT_TRUE(runs[6].url.empty());
  // Taken by value, because the vector returned by Parse is gone at the end of this statement.
  auto last = UIText::Parse("[b]x[/b]g").back();
  EXPECT_EQ(last.text, "g");
  EXPECT_FALSE(last.bold);
}

class LabelTest : public WidgetTest {
 protected:
  std::shared_ptr<UILabel> Label(const std::string& text, int size = 20) {
    if (!panel) panel = Panel("labels", 0);
    auto l = Child(panel->gameObject(), "label")->AddComponent<UILabel>();
    l->setFontSize(size);
    // With ClampContent the widget keeps the width a test sets, so wrapping can be checked against
    // it.
    l->setOverflowMethod(UILabel::Overflow::ClampContent);
    l->setText(text);
    return l;
  }
  std::shared_ptr<UIPanel> panel;
};

TEST_F(LabelTest, PrintedSizeUsesTheFixedAdvance) {
  auto l = Label("[FF0000]Hello[-]");  // 5 visible characters at 10 px
  EXPECT_EQ(l->printedSize(), Vector2(50, 20));
  l->spacingX = 2;
  EXPECT_EQ(l->printedWidth(), 58.0f);  // 4 gaps
  l->spacingX = 0;
  l->setText("ab\ncdef");
  // The width comes from the longest line, "cdef" at 4 x 10 = 40. The height is two lines of 20
  // plus one gap of 4, which makes 44.
  l->spacingY = 4;
  EXPECT_EQ(l->printedSize(), Vector2(40, 44));
  l->setText("");
  EXPECT_EQ(l->printedSize(), Vector2(0, 0));
  l->supportEncoding = false;
  l->setText("[b]x[/b]");
  EXPECT_EQ(l->printedWidth(), 80.0f);  // markup shown as text
  // Multi-byte characters count once each.
  l->supportEncoding = true;
  // Six bytes in UTF-8 but two characters, so 2 x 10 = 20.
  l->setText("\xe4\xbd\xa0\xe5\xa5\xbd");
  EXPECT_EQ(l->printedWidth(), 20.0f);
  // Measures the string passed in, with its markup removed, and not the label's own text: 4 x 10
  // by 20.
  EXPECT_EQ(l->CalculatePrintedSize("[b]abcd[/b]"), Vector2(40, 20));
}

TEST_F(LabelTest, WrapsAtTheWidgetWidthAndLimitsLines) {
  auto l = Label("one two three", 20);  // 10 px per character
  l->setWidth(75);                      // 7 characters fit
  // "one two" is exactly 7 characters. The space at the break is dropped, so it counts in neither
  // line.
  EXPECT_EQ(l->processedText(), "one two\nthree");
  EXPECT_EQ(l->printedSize(), Vector2(70, 40));
  l->setText("abcdefghijkl");  // no space: break between characters
  EXPECT_EQ(l->processedText(), "abcdefg\nhijkl");
  l->maxLineCount = 1;
  EXPECT_EQ(l->processedText(), "abcdefg");
  l->maxLineCount = 0;
  // The width of 75 no longer limits the text; the widget takes the text's size instead, 12 x 10
  // by one line of 20.
  l->setOverflowMethod(UILabel::Overflow::ResizeFreely);
  EXPECT_EQ(l->processedText(), "abcdefghijkl");
  EXPECT_EQ(l->width(), 120);
  EXPECT_EQ(l->height(), 20);
  l->setOverflowMethod(UILabel::Overflow::ResizeHeight);
  l->setWidth(50);
  l->setText("abcdefghijk");  // 5 + 5 + 1
  EXPECT_EQ(l->height(), 60);
  l->setWidth(110);  // a wider label re-flows into one line
  EXPECT_EQ(l->height(), 20);
}

TEST_F(LabelTest, DynamicFontGlyphRequestsAndRebuilds) {
  auto font = std::make_shared<Font>("Arial");
  auto l = Label("", 126);
  l->setTrueTypeFont(font);
  int rebuilt = 0;
  Font::textureRebuilt.Add([&](Font&) { ++rebuilt; });
  l->setText("ABCDE");
  // The glyph is there before any frame has run, so setting the text is enough to request it from
  // the font.
  EXPECT_TRUE(font->GetCharacterInfo(U'C', nullptr, 126));
  EXPECT_EQ(rebuilt, 1);
  const int before = l->changeCount();
  Frame();  // the render notices the rebuild
  EXPECT_GT(l->changeCount(), before);
  ASSERT_NE(l->drawCall(), nullptr);
}

TEST_F(LabelTest, AFontRebuildAfterStillFramesIsSeenAtTheNextFrame) {
  auto font = std::make_shared<Font>("Arial");
  auto l = Label("AB", 126);
  l->setTrueTypeFont(font);
  // Lets the label and panel settle first, so that the counts taken below belong to a still panel.
  Frame();
  Frame();
  const int before = l->changeCount(), builds = panel->rebuildCount();
  Frame();
  EXPECT_EQ(panel->rebuildCount(), builds);  // still: nothing rebuilt
  const int fontBuilds = font->rebuildCount();
  // These glyphs are requested from the font directly, so the rebuild is the label's only sign
  // that anything changed.
  font->RequestCharactersInTexture("CDEFGHIJKLMNOP", 126);
  ASSERT_GT(font->rebuildCount(), fontBuilds);
  Frame();
  EXPECT_GT(l->changeCount(), before);
  EXPECT_EQ(panel->rebuildCount(), builds + 1);
  EXPECT_TRUE(font->GetCharacterInfo(U'A', nullptr, 126));  // the label asked again for its glyphs
}

}  // namespace
}  // namespace engine
