/*
 * Answers whether a text contains a listed word by walking a tree keyed by bytes. InitWordFromText
 * grows the tree with a separate edge list per node, then Compact flattens it into the arrays
 * IsLegal reads. Each build replaces the previous tree.
 */
#include "core/WordFilterManager.h"

#include <algorithm>

#include "core/ResourceText.h"

namespace {
std::unique_ptr<WordFilterManager>& Slot() {
  static std::unique_ptr<WordFilterManager> instance;
  return instance;
}
}  // namespace

WordFilterManager& WordFilterManager::Instance() {
  auto& slot = Slot();
  if (!slot) {
    slot = std::make_unique<WordFilterManager>();
    slot->InitWord();
  }
  return *slot;
}

// References taken from Instance() dangle afterwards; the next call builds the filter anew.
void WordFilterManager::ResetForTests() { Slot().reset(); }

WordFilterManager::WordFilterManager(const std::optional<std::string>& listText) {
  if (listText) InitWordFromText(*listText);
}

void WordFilterManager::InitWord() {
  // The text is read for the build only and not kept afterwards.
  std::optional<std::string> text = CoreResources::GetTextObject("Config", "MaskWordConfig");
  if (text) InitWordFromText(*text);
}

void WordFilterManager::InitWordFromText(std::string_view text) {
  std::vector<std::vector<Edge>> build(1);
  std::vector<bool> ends(1, false);
  size_t line = 0;
  size_t words = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // Also skips the gap between CR and LF, so only lines with content count towards the two
    // headers.
    if (j > i) {
      if (line >= 2) {
        uint32_t cur = 0;
        for (size_t k = i; k < j; ++k) {
          const auto ch = static_cast<uint8_t>(text[k]);
          auto& edges = build[cur];
          auto it = std::find_if(edges.begin(), edges.end(), [ch](const Edge& e) { return e.ch == ch; });
          if (it == edges.end()) {
            uint32_t next = static_cast<uint32_t>(build.size());
            // Must precede emplace_back: growing build may move its elements and invalidate edges.
            edges.push_back({ch, next});
            build.emplace_back();
            ends.push_back(false);
            cur = next;
          } else {
            cur = it->node;
          }
        }
        // A repeated word ends at the same node but still raises the count.
        ends[cur] = true;
        ++words;
      }
      ++line;
    }
    i = j + 1;
  }
  words_ = words;
  Compact(build, ends);
}

void WordFilterManager::Compact(const std::vector<std::vector<Edge>>& build, const std::vector<bool>& ends) {
  nodes_.assign(build.size(), Node{});
  edges_.clear();
  for (size_t n = 0; n < build.size(); ++n) {
    std::vector<Edge> sorted = build[n];
    std::sort(sorted.begin(), sorted.end(), [](const Edge& a, const Edge& b) { return a.ch < b.ch; });
    nodes_[n].firstEdge = static_cast<uint32_t>(edges_.size());
    // Up to 256 distinct bytes can leave a node, one more than uint8_t could count.
    nodes_[n].edgeCount = static_cast<uint16_t>(sorted.size());
    nodes_[n].end = ends[n];
    edges_.insert(edges_.end(), sorted.begin(), sorted.end());
  }
  // 0 can stand for no child because the root is never the child of a node.
  rootTable_.assign(256, 0);
  for (const Edge& e : build[0]) rootTable_[e.ch] = e.node;
}

bool WordFilterManager::IsLegal(std::string_view str) const {
  // Also keeps a filter that was never built from reading its empty rootTable_.
  if (nodes_.empty() || edges_.empty()) return true;
  const size_t n = str.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cur = rootTable_[static_cast<uint8_t>(str[i])];
    size_t j = i + 1;
    while (cur != 0) {
      const Node& node = nodes_[cur];
      // Tested before the length check, so a word ending with the text is found. With the words
      // "ab" and "ac", the text "xac" is refused on the walk that starts at its second byte.
      if (node.end) return false;
      if (j >= n || node.edgeCount == 0) break;
      const auto ch = static_cast<uint8_t>(str[j]);
      const Edge* first = edges_.data() + node.firstEdge;
      const Edge* last = first + node.edgeCount;
      // Needs the byte order set up by Compact.
      const Edge* it = std::lower_bound(first, last, ch, [](const Edge& e, uint8_t c) { return e.ch < c; });
      cur = (it != last && it->ch == ch) ? it->node : 0;
      ++j;
    }
  }
  return true;
}
