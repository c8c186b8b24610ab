#pragma once
// A symbol of a bitmap font: the character sequence that stands for it in text and the sprite
// drawn in its place (emoji and icons).
#include <string>

namespace engine {

struct BMSymbol {
  std::string sequence;
  std::string spriteName;
};

}  // namespace engine
