#pragma once
// The engine's dynamic font, headless. Glyphs are requested per character, size and style;
// each glyph takes a square cell of (size + 2) pixels in the font texture. When the cells no
// longer fit, the texture doubles (up to 2048 x 2048; past that only the glyphs of the
// current request are kept) and every listener of `textureRebuilt` hears of it once.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "engine/object/Object.h"
#include "engine/render/Multicast.h"

namespace engine {

enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct CharacterInfo {
  int index = 0;   // the code point
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int advance = 0;  // horizontal advance in pixels
  int glyphWidth = 0;
  int glyphHeight = 0;
};

class Font : public Object {
 public:
  static constexpr int kStartSize = 256;
  static constexpr int kMaxSize = 2048;
  explicit Font(std::string name, int defaultSize = 16);
  std::string typeName() const override { return "Font"; }
  bool dynamic() const { return true; }
  int fontSize() const { return defaultSize_; }
  int textureWidth() const { return texW_; }
  int textureHeight() const { return texH_; }

  // Makes the glyphs of `characters` (UTF-8) available at `size` (0: the font's own size).
  // Negative sizes raise ArgumentOutOfRangeException.
  void RequestCharactersInTexture(const std::string& characters, int size = 0, FontStyle style = FontStyle::Normal);
  bool HasCharacter(char32_t c) const;
  // False when the glyph was not requested (or was dropped by a rebuild).
  bool GetCharacterInfo(char32_t c, CharacterInfo* info, int size = 0, FontStyle style = FontStyle::Normal) const;
  int glyphCount() const { return static_cast<int>(glyphs_.size()); }
  int rebuildCount() const { return rebuilds_; }

  // Every font texture rebuild, with the font.
  static inline Multicast<Font&> textureRebuilt;
  static void ResetForTests();

 private:
  int Cell(int size) const { return (size > 0 ? size : defaultSize_) + 2; }
  int64_t UsedArea() const;
  int defaultSize_;
  int texW_ = kStartSize, texH_ = kStartSize;
  std::set<std::tuple<char32_t, int, int>> glyphs_;  // code point, size, style
  int rebuilds_ = 0;
};

// UTF-8 to code points (invalid bytes become U+FFFD). Shared by the text components.
std::u32string DecodeUtf8(const std::string& s);
std::string EncodeUtf8(const std::u32string& s);

}  // namespace engine
