/*
 * Checks that the word filter finds listed words anywhere in a text and takes its list from the
 * resource registry. Most tests pass a list straight to the constructor; the last goes through the
 * shared instance, which needs the registry to be set before its first use.
 */
#include "core/WordFilterManager.h"

#include <gtest/gtest.h>

#include "core/Services.h"

namespace {
// The filter skips the first two lines as headers, so test words have to start on the third.
std::string List(const std::string& words) { return "words\r\ntype\r\n" + words; }

struct FakeRegistry : IResourceRegistry {
  // Can be changed between calls, which reveals whether the list is read again.
  std::optional<std::string> mask;
  std::optional<std::string> GetBuiltinText(const std::string&) override { return std::nullopt; }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  std::string ClientVersion() override { return ""; }
  Value GetResource(const std::string& package, const std::string& id) override {
    if (package == "Config" && id == "MaskWordConfig" && mask) return Value(*mask);
    return Value();
  }
};
}  // namespace

TEST(WordFilterManager, PrefixWordsAreCaught) {
  // One word is the start of the other, so "xabx" is caught only if a walk towards "abc" also
  // recognises the end of "ab".
  WordFilterManager f(List("ab\r\nabc\r\n"));
  EXPECT_FALSE(f.IsLegal("xabx"));
  EXPECT_FALSE(f.IsLegal("xabcx"));
  EXPECT_TRUE(f.IsLegal("xacx"));
}

TEST(WordFilterManager, CasesOfPosition) {
  // Bare line feeds work like CR LF, and the empty line is not counted as a word; otherwise it
  // would match every text.
  WordFilterManager f(List("bad\nword with space\n\n"));
  struct Case {
    const char* text;
    bool legal;
  } cases[] = {
      {"", true},
      {"this is bad", false},      // at the very end
      {"this is ba", true},        // ends mid-word
      {"Bad", true},               // case-sensitive
      {"a word with space!", false},
      {"word with", true},
      {"bbad", false},             // restart after a failed walk
  };
  for (const auto& c : cases) EXPECT_EQ(f.IsLegal(c.text), c.legal) << c.text;
  EXPECT_EQ(f.wordCount(), 2u);
}

TEST(WordFilterManager, HeadersOnlyOrNoListAcceptEverything) {
  EXPECT_TRUE(WordFilterManager(std::string("a\r\nb\r\n")).IsLegal("a b"));
  EXPECT_TRUE(WordFilterManager(std::nullopt).IsLegal("anything"));
}

TEST(WordFilterManager, InstanceReadsTheRegistryOnce) {
  auto reg = std::make_shared<FakeRegistry>();
  reg->mask = List("\xE5\x9D\x8F");  // a Chinese word, matched by its bytes
  Services::SetResources(reg);
  // Drops any instance built earlier, which would still hold another registry's list.
  WordFilterManager::ResetForTests();
  EXPECT_FALSE(WordFilterManager::Instance().IsLegal("x\xE5\x9D\x8Fy"));
  reg->mask = List("other");
  EXPECT_FALSE(WordFilterManager::Instance().IsLegal("\xE5\x9D\x8F"));  // built once
  WordFilterManager::ResetForTests();
  Services::ResetForTests();
}
