// The native login messages through the encoding conventions: byte fixtures for what is
// written, presence operations, enumeration membership, and rejection of malformed bodies.
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "net/Packet.h"
#include "net/ProtoConventions.h"

namespace {

using namespace quorvanes::protocol;
using coretest::ErrorType;

// Pins the wire form of the login messages by running protobuf messages through Packet::Serialize
// and Packet::Deserialize and comparing with literal bytes. W shortens the write direction.
// Failures are compared by the name that ErrorType returns, with "none" for a call that throws
// nothing. No test needs a socket or a running client.
Bytes W(const google::protobuf::Message& m) { return Packet::Serialize(m); }

TEST(LoginMessagesTest, SsoAuthRequestCarriesFieldsOneAndFourOnly) {
  AuthRequest req;
  req.set_mode(SSO);
  req.mutable_sso()->set_playerid(5);
  req.mutable_sso()->set_serverid(2);
  req.mutable_sso()->set_token("t");
  // 0x08 is field 1 as a varint (SSO is 3); 0x22 is field 4, length-delimited, with 7 bytes
  // inside: 2 for the player id, 2 for the server id and 3 for the token.
  EXPECT_EQ(W(req), (Bytes{0x08, 0x03, 0x22, 0x07, 0x08, 0x05, 0x10, 0x02, 0x1A, 0x01, 't'}));
}

TEST(LoginMessagesTest, RequiredScalarsAreAlwaysWrittenAndStringsOnlyWhenSet) {
  EXPECT_EQ(W(HeartBeatRequest()), (Bytes{0x08, 0x00}));
  EXPECT_EQ(W(ReconnectResponse()), (Bytes{0x08, 0x00, 0x10, 0x00}));  // CONTINUE is 0, a member
  ReconnectRequest r;
  r.set_seq(-1);  // int32 sign-extended to ten bytes
  // The leading 0x08 0x00 is field 1, written as zero though never set; 0x18 is field 3 (3 << 3),
  // and nothing stands in for field 2.
  EXPECT_EQ(W(r), (Bytes{0x08, 0x00, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  // The sender's own message is not changed by the write.
  EXPECT_FALSE(r.has_playerid());
}

TEST(LoginMessagesTest, AnUnsetModeCannotBeWritten) {
  AuthRequest req;
  req.mutable_test()->set_name("n");
  // Unlike the unset result of ReconnectResponse above, an unset mode is refused instead of being
  // written as a default.
  EXPECT_EQ(ErrorType([&] { W(req); }), "ProtoException");
  // Through the frame writer too: no frame is made.
  Packet p(1001, std::make_shared<const AuthRequest>(req));
  EXPECT_EQ(ErrorType([&] { Packet::GetBuffer(p, false); }), "ProtoException");
}

TEST(LoginMessagesTest, OptionalFieldsHavePresenceOperations) {
  AuthResponse a = Packet::Deserialize<AuthResponse>(Bytes{0x0A, 0x01, 'k', 0x10, 0x07, 0x18, 0x09});
  EXPECT_EQ(a.sessionkey(), "k");
  EXPECT_EQ(a.createdat(), 0);
  EXPECT_FALSE(createdAtSpecified(a));
  EXPECT_FALSE(ShouldSerializenewbie(a));
  a.set_createdat(12);
  EXPECT_TRUE(createdAtSpecified(a));
  // Reset removes presence as well as the value, so the field counts as unspecified again.
  ResetcreatedAt(a);
  EXPECT_FALSE(createdAtSpecified(a));

  EXPECT_EQ(Packet::Deserialize<ErrorMessage>(Bytes{0x0A, 0x01, 'x'}).flag(), 0);

  HalcykAccount h;
  h.set_userid("u");
  h.set_halcyksign("s");
  h.set_halcyklogintime("1");
  // Specifying without a value makes the field present but empty: it is written as 0x22 0x00, and
  // withdrawing it takes the 11 bytes back to 9.
  deviceTokenSpecified(h, true);
  EXPECT_EQ(h.devicetoken(), "");
  EXPECT_EQ(W(h), (Bytes{0x0A, 0x01, 'u', 0x12, 0x01, 's', 0x1A, 0x01, '1', 0x22, 0x00}));
  deviceTokenSpecified(h, false);
  EXPECT_EQ(W(h).size(), 9u);
}

TEST(LoginMessagesTest, EmptyBodyDecodesWithDefaults) {
  EXPECT_EQ(Packet::Deserialize<PlayerSetDeviceTokenResponse>(Bytes{}).ByteSizeLong(), 0u);
  // A missing required field keeps its constructor value.
  auto hb = Packet::Deserialize<HeartBeatResponse>(Bytes{});
  EXPECT_EQ(hb.timestamp(), 0);
  EXPECT_EQ(Packet::Deserialize<ReconnectResponse>(Bytes{0x10, 0x05}).result(), CONTINUE);
}

TEST(LoginMessagesTest, UnknownFieldsAreKeptAndWrittenBack) {
  const Bytes in{0x0A, 0x01, 'k', 0x10, 0x01, 0x18, 0x02, 0x48, 0x2A};  // field 9 = 42
  AuthResponse a = Packet::Deserialize<AuthResponse>(in);
  ASSERT_NE(ProtoConventions::GetExtensionObject(a, false), nullptr);
  // Field 9 was last in the input, so the copy matches byte for byte.
  EXPECT_EQ(W(a), in);
  AuthResponse plain;
  EXPECT_EQ(ProtoConventions::GetExtensionObject(plain, false), nullptr);
  EXPECT_NE(ProtoConventions::GetExtensionObject(plain, true), nullptr);
}

TEST(LoginMessagesTest, MalformedOrNonMemberBodiesFailTheRead) {
  const Bytes full{0x0A, 0x03, 'k', 'e', 'y', 0x10, 0x07, 0x18, 0x09, 0x20, 0x01};
  struct Case {
    const char* what;
    Bytes body;
  };
  // Tags pack field << 3 with the wire type: 0x4B opens a group for field 9, 0x4C closes one, and
  // 0x12 marks field 2 as length-delimited where a varint is declared. The length 0x80 0x80 0x40
  // decodes to 64 << 14 = 1048576.
  const Case cases[] = {
      {"truncated", Bytes(full.begin(), full.begin() + 4)},
      {"truncated varint", Bytes{0x0A, 0x01, 'k', 0x10, 0xFF}},
      {"length of 1 MB in a 10-byte body", Bytes{0x0A, 0x80, 0x80, 0x40, 1, 2, 3, 4, 5, 6}},
      {"unterminated group", Bytes{0x4B, 0x08, 0x01}},
      {"stray end of group", Bytes{0x4C}},
      {"wire type 7", Bytes{0x0F, 0x00}},
      {"declared field with the wrong wire type", Bytes{0x12, 0x01, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorType([&] { Packet::Deserialize<AuthResponse>(c.body); }), "ProtoException") << c.what;
  // The uncut body reads cleanly, so the truncated case fails because of its cut alone.
  EXPECT_EQ(ErrorType([&] { Packet::Deserialize<AuthResponse>(full); }), "none");
  // Enumerations: only members travel.
  EXPECT_EQ(ErrorType([] { Packet::Deserialize<ReconnectResponse>(Bytes{0x08, 0x08, 0x10, 0x01}); }), "ProtoException");
  EXPECT_EQ(ErrorType([] { Packet::Deserialize<AuthRequest>(Bytes{0x08, 0x08}); }), "ProtoException");
  EXPECT_EQ(Packet::Deserialize<ReconnectResponse>(Bytes{0x08, 0x01, 0x10, 0x01}).result(), RE_LOGIN);
}

}  // namespace
