/*
 * Checks a text slice that is narrowed by moving its start and count over shared text instead of
 * copying it. The cases cover shifting, searching, saving and restoring the position, and
 * rejecting bad positions, followed by the ASCII case helpers and character classes. Positions
 * passed to and returned from searches count from the start of the slice, not of the text behind
 * it. A start or count of -1 stands for the default, which is the whole remaining text.
 */
#include "core/StrPart.h"

#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"

TEST(StrPart, WholeTextAndCharAtOutside) {
  StrPart s(std::string("abc"), -1, -1);
  EXPECT_EQ(s.startIdx(), 0);
  EXPECT_EQ(s.count(), 3);
  // CharAt is tolerant: a position outside the slice gives a zero character, whereas the search
  // and shift calls throw.
  EXPECT_EQ(s.CharAt(-1), '\0');
  EXPECT_EQ(s.CharAt(3), '\0');
  EXPECT_EQ(s.CharAt(2), 'c');
  EXPECT_EQ(*s.ToString(), "abc");
  EXPECT_FALSE(StrPart().ToString().has_value());
}

TEST(StrPart, ShiftsOnKeyValue) {
  StrPart a(std::string("key=value"), -1, -1);
  // Returns the number of characters skipped and stops on the separator, which stays in the slice.
  EXPECT_EQ(a.TryShiftStartUtil('='), 3);
  EXPECT_EQ(*a.ToString(), "=value");
  EXPECT_EQ(a.TryShiftStartUtil('='), 0);  // already on '='

  StrPart b(std::string("key=value"), -1, -1);
  // Skips the separator too: 3 characters for "key" plus 1 for "=".
  EXPECT_EQ(b.TryShiftStartBySkipStr("="), 4);
  EXPECT_EQ(*b.ToString(), "value");
  EXPECT_EQ(b.TryShiftStartBySkipStr("="), -1);

  StrPart c(std::string("keyvalue"), -1, -1);
  // Not found also returns 0, the same as already standing on the character. The count below shows
  // that the slice did not move.
  EXPECT_EQ(c.TryShiftStartUtil('='), 0);
  EXPECT_EQ(c.count(), 8);
}

TEST(StrPart, ShiftStartIndexSkipsAndKeepsAllSkipped) {
  StrPart s(std::string("  \tab"), -1, -1);
  // The cast keeps bytes above 127 from turning negative where char is signed.
  auto white = [](char c) { return StrPartCharEx::IsWhite(static_cast<unsigned char>(c)); };
  EXPECT_EQ(s.ShiftStartIndex(white, true), 3);
  EXPECT_EQ(*s.ToString(), "ab");
  StrPart all(std::string("   "), -1, -1);
  // With true, a slice made up entirely of skippable characters is left alone. With false, further
  // down, it is consumed to the end.
  EXPECT_EQ(all.ShiftStartIndex(white, true), 0);
  EXPECT_EQ(all.count(), 3);
  EXPECT_EQ(all.ShiftStartIndex(white, false), 3);
  EXPECT_EQ(all.count(), 0);
}

TEST(StrPart, LastIndexOfAtCountMinusOne) {
  StrPart s(std::string("abcx"), -1, -1);
  EXPECT_EQ(s.LastIndexOf('x', s.count() - 1), -1);
  EXPECT_EQ(s.LastIndexOf('x', -1), 3);
  // The search runs backwards from position 1, so 'a' at 0 is found while 'c' at 2 is out of
  // reach.
  EXPECT_EQ(s.LastIndexOf('a', 1), 0);
  EXPECT_EQ(s.LastIndexOf('c', 1), -1);
}

TEST(StrPart, SearchesStayInsideTheSlice) {
  auto text = std::make_shared<const std::string>("xxabcabxx");
  StrPart s(text, 2, 5);  // "abcab"
  // The text has 'x' on both sides of the slice, and none of them may be found.
  EXPECT_EQ(s.IndexOf('x', 0), -1);
  EXPECT_EQ(s.IndexOf('b', 2), 4);
  EXPECT_EQ(s.IndexOf(std::string_view("ab"), 1), 3);
  EXPECT_EQ(s.IndexOfPred([](char c) { return c == 'c'; }, 0), 2);
  EXPECT_EQ(s.Substring(1, -1), "bcab");
  EXPECT_EQ(s.Split({'c'}), (std::vector<std::string>{"ab", "ab"}));
  EXPECT_TRUE(s.StartsWith("abc"));
  EXPECT_TRUE(s.Equals(std::string_view("abcab")));
  StrPart other(std::string("abcab"), -1, -1);
  EXPECT_TRUE(s.Equals(&other));
  EXPECT_FALSE(s.Equals(static_cast<const StrPart*>(nullptr)));
}

TEST(StrPart, PushShiftPopRestores) {
  StrPart s(std::string("a=b=c=d"), -1, -1);
  s.PushState();
  s.TryShiftStartBySkipStr("=");
  s.TryShiftStartBySkipStr("=");
  s.TryShiftStartBySkipStr("=");
  EXPECT_EQ(*s.ToString(), "d");
  // There is one saved state, not a stack, so a second push before the pop is refused.
  EXPECT_THROW(s.PushState(), ScriptError);
  s.PopState();
  EXPECT_EQ(*s.ToString(), "a=b=c=d");
  try {
    // The pop above used up the saved state, so another one has nothing to restore.
    s.PopState();
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "StrPart: pushState == null");
  }
}

TEST(StrPart, BadPositionsRaiseOutOfRange) {
  StrPart s(std::string("abc"), -1, -1);
  // True only for this exact error type. A call that does not throw gives false and fails the
  // expectation.
  auto outOfRange = [](auto&& f) {
    try {
      f();
    } catch (const ScriptError& e) {
      return e.typeName() == "ArgumentOutOfRangeException";
    }
    return false;
  };
  // A shift must move at least one character and may not go beyond the 3 available.
  EXPECT_TRUE(outOfRange([&] { s.ShiftStartIndexDirect(0); }));
  EXPECT_TRUE(outOfRange([&] { s.ShiftStartIndexDirect(4); }));
  EXPECT_TRUE(outOfRange([&] { (void)s.IndexOf('a', 4); }));
  EXPECT_TRUE(outOfRange([&] { (void)s.Substring(2, 5); }));
  EXPECT_TRUE(outOfRange([&] { s.SetCountByEndIndex(0); }));
  EXPECT_TRUE(outOfRange([&] { s.SetCountByEndIndex(3); }));
  EXPECT_TRUE(outOfRange([] { StrPart(std::string("abc"), 4, -1); }));
  EXPECT_TRUE(outOfRange([] { StrPart(std::string("abc"), 1, 3); }));
  // The end index is inclusive: 1 keeps positions 0 and 1, which is "ab".
  s.SetCountByEndIndex(1);
  EXPECT_EQ(*s.ToString(), "ab");
}

TEST(StrPart, ShiftToOtherSlice) {
  auto text = std::make_shared<const std::string>("abcdef");
  StrPart a(text, 0, 2);
  StrPart dest(text, 1, 2);
  // With false the start lands just behind the destination slice: 1 + 2 = 3.
  a.ShiftStartIndexDirect(&dest, false);
  EXPECT_EQ(a.startIdx(), 3);
  EXPECT_EQ(a.count(), 2);
  StrPart foreign(std::string("zzz"), -1, -1);
  // Positions in a different text have no meaning here, so such a slice is refused, and so is
  // null.
  EXPECT_THROW(a.ShiftStartIndexDirect(&foreign, true), ScriptError);
  EXPECT_THROW(a.ShiftStartIndexDirect(nullptr, true), ScriptError);
}

TEST(StringEx, AsciiOnlyCase) {
  // U+00C4 and U+0130 stay as they are; only ASCII letters change.
  EXPECT_EQ(StringEx::ToLower2("Path/\xC3\x84/\xC4\xB0X.AB"), "path/\xC3\x84/\xC4\xB0x.ab");
  EXPECT_EQ(StringEx::ToUpper2("a\xC3\xA4z"), "A\xC3\xA4Z");
  EXPECT_EQ(StringEx::Replace2("a b\\c", '\\', '/'), "a b/c");
}

TEST(StrPartCharEx, Classes) {
  EXPECT_TRUE(StrPartCharEx::IsLetter(U'a'));
  // Letters are not limited to ASCII: an accented Latin letter and a Chinese character count as
  // well.
  EXPECT_TRUE(StrPartCharEx::IsLetter(U'\u00C4'));
  EXPECT_TRUE(StrPartCharEx::IsLetter(U'\u4E2D'));
  EXPECT_FALSE(StrPartCharEx::IsLetter(U'1'));
  EXPECT_TRUE(StrPartCharEx::IsLnFd(U'\r'));
  EXPECT_FALSE(StrPartCharEx::IsSpaceTab(U'\n'));
}
