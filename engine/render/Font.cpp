/*
 * Converts text between UTF-8 and code points, and keeps account of the glyphs a font holds and
 * the texture size they need, without drawing them. A request decodes its text, adds the new keys
 * to glyphs_ and enlarges the texture until UsedArea fits. The lookups read the same set, so a
 * glyph must be requested before its metrics can be had.
 */
#include "engine/render/Font.h"

namespace engine {

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length; 0 marks a byte that cannot start a sequence. For C3 A9 the
    // length is 2 and the result (3 << 6) | 0x29 = 0xE9.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips the lead byte alone, so the byte that broke the sequence is decoded afresh: C3 41
      // gives U+FFFD and then A.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

Font::Font(std::string name, int defaultSize) : Object(std::move(name)), defaultSize_(defaultSize) {
  if (defaultSize < 1) errors::ArgumentOutOfRange("defaultSize");
}

void Font::ResetForTests() { textureRebuilt.Clear(); }

int64_t Font::UsedArea() const {
  int64_t a = 0;
  for (auto& [c, size, style] : glyphs_) a += static_cast<int64_t>(Cell(size)) * Cell(size);
  return a;
}

void Font::RequestCharactersInTexture(const std::string& characters, int size, FontStyle style) {
  if (size < 0) errors::ArgumentOutOfRange("size");
  const int s = size > 0 ? size : defaultSize_;
  std::set<std::tuple<char32_t, int, int>> request;
  for (char32_t c : DecodeUtf8(characters)) request.insert({c, s, static_cast<int>(style)});
  bool added = false;
  for (auto& g : request) added |= glyphs_.insert(g).second;
  if (!added) return;
  bool rebuilt = false;
  while (UsedArea() > static_cast<int64_t>(texW_) * texH_) {
    rebuilt = true;
    if (texW_ < kMaxSize || texH_ < kMaxSize) {
      // Width goes first, then the sides take turns: 256x256, 512x256, 512x512. At size 16 a cell
      // is 18 x 18 = 324 pixels, so 202 glyphs fit 256x256 and the 203rd doubles it.
      if (texW_ <= texH_) texW_ *= 2; else texH_ *= 2;
      continue;
    }
    // Full at the largest size: start over with what is asked for now.
    glyphs_ = request;
    // Without this exit the loop would not end, as neither side can grow any more.
    if (UsedArea() > static_cast<int64_t>(texW_) * texH_) break;  // the request alone does not fit
  }
  if (rebuilt) {
    ++rebuilds_;
    textureRebuilt.Invoke(*this);
  }
}

bool Font::HasCharacter(char32_t c) const {
  for (auto& [cp, size, style] : glyphs_)
    if (cp == c) return true;
  return false;
}

bool Font::GetCharacterInfo(char32_t c, CharacterInfo* info, int size, FontStyle style) const {
  // Sizes below 1 resolve to the font's own, the key that a request with size 0 stored.
  const int s = size > 0 ? size : defaultSize_;
  if (!glyphs_.count({c, s, static_cast<int>(style)})) return false;
  if (info) {
    info->index = static_cast<int>(c);
    info->size = s;
    info->style = style;
    info->advance = (s + 1) / 2;
    info->glyphWidth = (s + 1) / 2;
    info->glyphHeight = s;
  }
  return true;
}

}  // namespace engine
