#pragma once
// The masked-word filter: tells whether a player text contains one of the masked words of the
// configuration text "MaskWordConfig" (resource "Config"). The words sit in a character tree;
// a check walks the tree from every position of the text. Every inserted word marks its end,
// so a listed word that is a prefix of another listed word is found too.
//
// Characters are compared exactly (bytes of UTF-8; case-sensitive, no normalisation).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WordFilterManager {
 public:
  // Built on first use from the resource registry; a missing list leaves the filter empty.
  static WordFilterManager& Instance();
  static void ResetForTests();

  WordFilterManager() = default;
  // A filter over the given list text (null: no list).
  explicit WordFilterManager(const std::optional<std::string>& listText);

  // False when `str` contains a masked word; an empty text is legal.
  bool IsLegal(std::string_view str) const;
  // Builds the tree from the registry's "MaskWordConfig" (called once by Instance()).
  void InitWord();
  // Builds the tree from a list text: lines split at CR/LF, empty lines dropped, two header
  // lines skipped, every further line one word (taken whole).
  void InitWordFromText(std::string_view text);

  size_t wordCount() const { return words_; }

 private:
  struct Edge {
    uint8_t ch;
    uint32_t node;
  };
  struct Node {
    uint32_t firstEdge = 0;
    uint16_t edgeCount = 0;
    bool end = false;
  };
  void Compact(const std::vector<std::vector<Edge>>& build, const std::vector<bool>& ends);

  std::vector<Node> nodes_;               // node 0 is the root
  std::vector<Edge> edges_;               // sorted by character within a node
  std::vector<uint32_t> rootTable_;       // root child per byte (0 = none)
  size_t words_ = 0;
};
