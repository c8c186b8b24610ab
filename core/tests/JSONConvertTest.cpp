/*
 * Fixes the behaviour of a lenient JSON reader and its writer, including where they differ from
 * strict JSON. The reader keeps scalars as raw text, accepts either quote and unquoted words, and
 * reports broken input as ScriptError or a null result. The writer treats integers differently in
 * objects and arrays, so a round trip does not keep value types.
 */
#include "core/JSONConvert.h"

#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"

namespace {
// Returns a reference into the value, so it is good only while the parsed tree is alive.
const std::string& Str(const JSONValue& v) { return v.asString(); }
}  // namespace

TEST(JSONConvert, NestedArrayWithEitherQuote) {
  for (const char* text : {"[[['Hallo','Hello',null]],null,'en']", "[[[\"Hallo\",\"Hello\",null]],null,\"en\"]"}) {
    SCOPED_TRACE(text);
    auto a = JSONConvert::DeserializeArray(text);
    // ASSERT ends the test here on null, because the next lines dereference the pointer.
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 3u);
    auto inner = a->at(0).asArray();
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->size(), 1u);
    auto texts = inner->at(0).asArray();
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 3u);
    EXPECT_EQ(Str(texts->at(0)), "Hallo");
    EXPECT_EQ(Str(texts->at(1)), "Hello");
    // A bare null is read as the four-letter text, not as an empty value.
    EXPECT_EQ(Str(texts->at(2)), "null");
    EXPECT_EQ(Str(a->at(1)), "null");
    EXPECT_EQ(Str(a->at(2)), "en");
  }
}

TEST(JSONConvert, ValuesStayRaw) {
  // The text opens with a UTF-8 byte order mark, which must not hide the first brace.
  auto o = JSONConvert::DeserializeObject("\xEF\xBB\xBF{\"a\":\"x\\\"y\", b : 12 , 'c':true,\"d\":{\"e\":[1, 2 ]}}");
  ASSERT_TRUE(o);
  EXPECT_EQ(Str(o->at("a")), "x\\\"y");  // backslash and quote kept
  EXPECT_EQ(Str(o->at("b ")), "12");      // unquoted key untrimmed at its end, value trimmed
  EXPECT_EQ(Str(o->at("c")), "true");
  auto e = o->at("d").asObject()->at("e").asArray();
  EXPECT_EQ(Str(e->at(1)), "2");
  // Entries keep the order of the text, so the first key read is the first one listed.
  EXPECT_EQ(o->entries()[0].first, "a");
}

TEST(JSONConvert, EmptyBracketsReadAsNullButSpacedAsEmpty) {
  EXPECT_EQ(JSONConvert::DeserializeObject("{}"), nullptr);
  EXPECT_EQ(JSONConvert::DeserializeArray("[]"), nullptr);
  EXPECT_EQ(JSONConvert::DeserializeObject(""), nullptr);
  EXPECT_EQ(JSONConvert::DeserializeObject("no brackets"), nullptr);
  // One space between the brackets is enough to get an empty container instead of null, so callers
  // have to handle both results.
  auto o = JSONConvert::DeserializeObject("{ }");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->size(), 0u);
  auto a = JSONConvert::DeserializeArray("[ ]");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 0u);
}

TEST(JSONConvert, IntegersWrittenInObjectsButEmptyInArrays) {
  auto o = std::make_shared<JSONObject>();
  o->put("s", "t");
  o->put("n", 5);                      // stored as text
  o->set("i", JSONValue(int32_t{7}));  // a boxed integer
  o->set("l", JSONValue(int64_t{-8}));
  o->set("z", JSONValue());
  auto a = std::make_shared<JSONArray>();
  a->push_back(JSONValue(int32_t{7}));
  a->push_back(JSONValue("q"));
  a->push_back(JSONValue(std::make_shared<JSONArray>()));
  o->set("a", JSONValue(a));
  // The boxed 7 is written unquoted under a key, but the same boxed 7 as an array element becomes
  // "". An empty value under a key is also written as "".
  EXPECT_EQ(JSONConvert::SerializeObject(o), "{\"s\":\"t\",\"n\":\"5\",\"i\":7,\"l\":-8,\"z\":\"\",\"a\":[\"\",\"q\",[]]}");
  EXPECT_EQ(JSONConvert::SerializeObject(std::make_shared<JSONObject>()), "{}");
  // Read back: the number from the reader is a quoted string afterwards.
  auto back = JSONConvert::DeserializeObject(JSONConvert::SerializeObject(o));
  EXPECT_EQ(Str(back->at("i")), "7");
  EXPECT_THROW(JSONConvert::SerializeObject(nullptr), ScriptError);
}

TEST(JSONConvert, EveryTruncationRaisesOrStopsCleanly) {
  const std::string doc = "{\"k\":'v',\"arr\":[\"a\",{\"x\":\"y\"}],u:w}";
  // The bound is inclusive, so the cuts range from the empty text to the whole document.
  for (size_t n = 0; n <= doc.size(); ++n) {
    std::string cut = doc.substr(0, n);
    try {
      (void)JSONConvert::DeserializeObject(cut);
    } catch (const ScriptError& e) {
      // A cut may return normally or raise this one type; an exception of another class would
      // escape the catch and fail the test.
      EXPECT_EQ(e.typeName(), "IndexOutOfRangeException") << cut;
    }
  }
  // Cases that must raise: an unterminated quote, a key without ':'.
  for (const char* bad : {"{\"a\":\"never closed}", "{\"key never closed}", "{novalue}", "{\"a\" :\"b\"}"}) {
    try {
      (void)JSONConvert::DeserializeObject(bad);
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "IndexOutOfRangeException") << bad;
    }
  }
}

TEST(JSONConvert, DeepNestingIsRefused) {
  // Recursion without a depth limit could exhaust the stack on 100000 open brackets; the reader
  // has to raise ScriptError before that.
  std::string deep(100000, '[');
  deep += ']';
  EXPECT_THROW((void)JSONConvert::DeserializeArray(deep), ScriptError);
}
