/*
 * Turns single characters into 8-bit coverage bitmaps through FreeType, placed inside a text cell
 * of fixed width. All state sits in one function-local object: the library, up to three faces and
 * a cache of finished glyphs. The first Get or ready call loads the default fonts unless Load has
 * already run, and Get then serves from the cache or renders and stores. Nothing here takes a
 * lock, so calls must not overlap across threads.
 */
#include "engine/raster/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "engine/runtime/Log.h"

namespace engine::raster {

namespace {

constexpr size_t kMaxCached = 8192;

struct Key {
  char32_t c;
  int size;
  bool bold;
  int cell;
  bool operator==(const Key& o) const { return c == o.c && size == o.size && bold == o.bold && cell == o.cell; }
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    return (static_cast<size_t>(k.c) * 1000003u) ^ (static_cast<size_t>(k.size) << 20) ^
           (static_cast<size_t>(k.cell) << 4) ^ (k.bold ? 1u : 0u);
  }
};

// The faces belong to lib, so they are released before it. Close leaves lib running, which lets
// Load swap fonts without restarting FreeType.
struct State {
  FT_Library lib = nullptr;
  FT_Face regular = nullptr, bold = nullptr, cjk = nullptr;
  bool tried = false;
  bool reported = false;
  std::string error;
  std::unordered_map<Key, Glyph, KeyHash> cache;

  void Close() {
    for (FT_Face* f : {&regular, &bold, &cjk}) {
      if (*f) FT_Done_Face(*f);
      *f = nullptr;
    }
    cache.clear();
  }
  ~State() {
    Close();
    if (lib) FT_Done_FreeType(lib);
  }
};
State& S() {
  static State s;
  return s;
}

FT_Face Open(const std::string& path) {
  if (path.empty()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(S().lib, path.c_str(), 0, &face) != 0) return nullptr;
  if (!face->charmap) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return face;
}

void EnsureLoaded() {
  auto& s = S();
  // A failed load also counts as tried, so missing fonts are not reopened for every character.
  if (s.tried) return;
  std::string error;
  Glyphs::Load(FontFiles::Defaults(), &error);
}

}  // namespace

FontFiles FontFiles::Defaults() {
  FontFiles f;
#ifdef GAMECORE_FONT_REGULAR
  f.regular = GAMECORE_FONT_REGULAR;
#endif
#ifdef GAMECORE_FONT_BOLD
  f.bold = GAMECORE_FONT_BOLD;
#endif
#ifdef GAMECORE_FONT_CJK
  f.cjk = GAMECORE_FONT_CJK;
#endif
  return f;
}

bool Glyphs::Load(const FontFiles& files, std::string* error) {
  auto& s = S();
  s.tried = true;
  s.reported = false;
  s.Close();
  if (!s.lib && FT_Init_FreeType(&s.lib) != 0) {
    s.lib = nullptr;
    s.error = "FreeType could not start";
  } else if (!(s.regular = Open(files.regular))) {
    s.error = files.regular.empty() ? "no font file is configured" : "font file '" + files.regular + "' could not be opened";
  } else {
    // Only the regular face is required; a bold or cjk face that does not open stays null and Get
    // falls back.
    s.bold = Open(files.bold);
    s.cjk = Open(files.cjk);
    s.error.clear();
  }
  if (error) *error = s.error;
  return s.error.empty();
}

bool Glyphs::ready() {
  EnsureLoaded();
  return S().regular != nullptr;
}

const std::string& Glyphs::error() { return S().error; }

// The pointer refers into the cache: it survives later insertions, but not a Load, a reset or the
// clear of a full cache, so use it before asking for more glyphs.
const Glyph* Glyphs::Get(char32_t c, int pixelSize, bool bold, int cellWidth) {
  EnsureLoaded();
  auto& s = S();
  if (!s.regular) {
    if (!s.reported) {
      s.reported = true;
      Debug::LogError("Text is not drawn: " + s.error);
    }
    return nullptr;
  }
  if (pixelSize < 1 || pixelSize > 1024 || cellWidth < 1 || cellWidth > 4096) return nullptr;
  const Key key{c, pixelSize, bold, cellWidth};
  if (auto it = s.cache.find(key); it != s.cache.end()) return &it->second;
  if (s.cache.size() >= kMaxCached) s.cache.clear();

  FT_Face main = bold && s.bold ? s.bold : s.regular;
  FT_Face face = main;
  FT_UInt index = FT_Get_Char_Index(main, c);
  // Index 0 means the face lacks the character. If the cjk face lacks it too, index 0 stays and
  // the main face's missing-glyph shape is drawn.
  if (index == 0 && s.cjk) {
    if (FT_UInt i = FT_Get_Char_Index(s.cjk, c)) {
      face = s.cjk;
      index = i;
    }
  }
  Glyph g;
  // The line is pixelSize high; the baseline divides it as the main face's ascender and
  // descender do.
  const double asc = s.regular->ascender, desc = -static_cast<double>(s.regular->descender);
  // With ascender 800 and descender -200, a 20 pixel line has its baseline at 16. The regular face
  // decides for bold and cjk too, so mixed text shares one baseline.
  const int baseline = static_cast<int>(std::lround(pixelSize * (asc + desc > 0 ? asc / (asc + desc) : 0.8)));
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0) {
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
      const double advance = face->glyph->advance.x / 64.0;
      double scale = 1.0;
      if (advance > cellWidth) {
        scale = cellWidth / advance;
        // Only x shrinks: an advance of 20 in a cell of 10 gives 0.5, or 32768 in 16.16 fixed
        // point. The transform applies on loading, hence the second load.
        FT_Matrix m{static_cast<FT_Fixed>(scale * 65536.0), 0, 0, 0x10000};
        FT_Set_Transform(face, &m, nullptr);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) scale = -1;
      }
      if (scale > 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
          g.width = static_cast<int>(bm.width);
          g.height = static_cast<int>(bm.rows);
          g.alpha.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
          for (int y = 0; y < g.height; ++y) {
            // Rows are pitch bytes apart, which can exceed the width, so they are copied one by
            // one.
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            std::copy(row, row + g.width, g.alpha.begin() + static_cast<ptrdiff_t>(y) * g.width);
          }
        }
        const double shown = std::min<double>(advance * scale, cellWidth);
        // Centres the advance in the cell: 10 in a cell of 20 starts at 5, plus the bitmap's own
        // bearing.
        g.left = static_cast<int>(std::lround((cellWidth - shown) / 2.0)) + face->glyph->bitmap_left;
        g.top = baseline - face->glyph->bitmap_top;
      }
      FT_Set_Transform(face, nullptr, nullptr);
    }
  }
  // A glyph that failed to render is stored empty, so it is not attempted again while cached.
  return &s.cache.emplace(key, std::move(g)).first->second;
}

void Glyphs::ResetForTests() {
  auto& s = S();
  s.Close();
  s.tried = false;
  s.reported = false;
  s.error.clear();
}

}  // namespace engine::raster
