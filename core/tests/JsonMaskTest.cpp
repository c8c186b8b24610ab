/*
 * Checks that the values of given keys are hidden in JSON text before it is shown elsewhere. Text
 * that parses is masked member by member, including objects stored as escaped strings inside other
 * values. Text that does not parse is masked by pattern, so a truncated answer must not reveal a
 * value either.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/JsonMask.h"

namespace {

const std::vector<std::string> kKeys = {"halcyk_sign", "sessionId"};

}  // namespace

TEST(JsonMaskTest, MasksTopLevelNestedAndDoubleEncodedValues) {
  const std::string answer =
      R"({"cmd":"sdkcmd_login","code":0,"data":"{\"userId\":\"u1\",\"halcyk_sign\":\"SIG-123\",\"op_type\":\"x\"}"})";
  std::string masked = JsonMask::Mask(answer, kKeys);
  EXPECT_EQ(masked.find("SIG-123"), std::string::npos);
  EXPECT_NE(masked.find("u1"), std::string::npos);
  // Comparing the whole text shows that the inner object is escaped again correctly and that the
  // other members keep their order and values.
  EXPECT_EQ(masked,
            R"({"cmd":"sdkcmd_login","code":0,"data":"{\"userId\":\"u1\",\"halcyk_sign\":\"***\",\"op_type\":\"x\"}"})");

  // The number 5 is replaced by a quoted string, so masking can change a value's type.
  EXPECT_EQ(JsonMask::Mask(R"({"a":{"sessionId":"S1","k":[{"halcyk_sign":5}]}})", kKeys),
            R"({"a":{"sessionId":"***","k":[{"halcyk_sign":"***"}]}})");
  // Nothing to mask: the text is kept (apart from its whitespace).
  EXPECT_EQ(JsonMask::Mask(R"({"cmd": "x", "data": "plain text"})", kKeys), R"({"cmd":"x","data":"plain text"})");
}

TEST(JsonMaskTest, TextsThatDoNotParseAreMaskedByPatternInPlainAndEscapedForm) {
  struct Case {
    std::string in, secret;
  };
  // The third case puts an escaped quote inside the value: a pattern that stopped there would
  // leave IG-7 visible. Other cases have unquoted digits, spaces around the colon and deeper
  // escaping.
  const std::vector<Case> cases = {
      {R"({"cmd":"sdkcmd_login","data":"{\"halcyk_sign\":\"SIG-9\",\"userId\":\"u\"}")", "SIG-9"},  // truncated
      {R"({"halcyk_sign":"SIG-8","userId":)", "SIG-8"},
      {R"({"halcyk_sign" : "S\"IG-7", broken)", "IG-7"},
      {R"({"sessionId":12345678,)", "12345678"},
      {R"(garbage \\\"halcyk_sign\\\":\\\"SIG-6\\\" more)", "SIG-6"},
      {R"({"data":"{\"halcyk_sign\":\"SIG-5\"")", "SIG-5"},
      {R"({"cmd":"sdkcmd_login","data":"{\"halcyk_sign\":\"SIG-3)", "SIG-3"},  // cut inside the value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string masked = JsonMask::Mask(c.in, kKeys);
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
    // The mask must be present too, so simply dropping the text would not pass.
    EXPECT_NE(masked.find(JsonMask::kMask), std::string::npos) << masked;
  }
  // A string value that looks like JSON but is not is masked by pattern too.
  std::string masked = JsonMask::Mask(R"({"data":"{\"halcyk_sign\":\"SIG-4\", oops"})", kKeys);
  EXPECT_EQ(masked.find("SIG-4"), std::string::npos) << masked;
}
