#pragma once
// Glyph pictures through FreeType, for the text layout the widgets already use: every
// character takes a cell of a fixed advance (half the font size, see UILabel.h), so a glyph
// wider than its cell is narrowed to fit and centred in it. Characters the main face lacks
// come from the CJK face. Glyphs are cached per character, pixel size, weight and cell.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::raster {

struct FontFiles {
  std::string regular;
  std::string bold;  // "": the regular face is used
  std::string cjk;   // "": characters the main face lacks draw as its missing-glyph box
  // The Debian font files found when the project was configured.
  static FontFiles Defaults();
};

struct Glyph {
  std::vector<uint8_t> alpha;  // width x height coverage, top row first
  int width = 0;
  int height = 0;
  int left = 0;  // from the cell's left edge to the picture's left column
  int top = 0;   // from the line's top down to the picture's top row
};

class Glyphs {
 public:
  // Opens the font files (closing earlier ones). False with *error when the regular face
  // cannot be opened: text then draws nothing and the first draw logs the error once.
  static bool Load(const FontFiles& files, std::string* error);
  // Whether a regular face is open (the defaults are tried on first use).
  static bool ready();
  // The last load error ("" after a good load).
  static const std::string& error();
  // The glyph of c at pixelSize (1..1024) in a cell of cellWidth pixels (>= 1); null when no
  // face is open or the sizes are out of range.
  static const Glyph* Get(char32_t c, int pixelSize, bool bold, int cellWidth);
  // Closes the faces and forgets the cache (the defaults load again on next use).
  static void ResetForTests();
};

}  // namespace engine::raster
