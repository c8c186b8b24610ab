/*
 * Exercises CustomVerifier::IsValid, which judges a list of certificates against the host in a
 * URL. The tests vary one condition at a time: the host, the certificates, the moment of checking
 * and the trusted CA. The fixture trusts the test CA before each test, and clears the check time
 * afterwards because it is static and would otherwise carry over.
 */
#include "resources/CustomVerifier.h"

#include "engine/web/testing/TestHttpServer.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using Assets::Script::Framework::Core::Downloader::CustomVerifier;
using engine::testing::TestCerts;

class CustomVerifierTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    // The accepted cases depend on this CA; the last test shows the same leaf being refused
    // without it.
    engine::WebConfig::SetExtraCaFile(TestCerts::CaFile());
  }
  void TearDown() override {
    CustomVerifier::SetCheckTime(std::nullopt);
    ResTest::TearDown();
  }
};

TEST_F(CustomVerifierTest, ChainTrustDatesAndHostName) {
  const std::string good = Read(TestCerts::ServerCert());
  const std::string wrongHost = Read(TestCerts::WrongHostCert());
  const std::string otherCa = Read(TestCerts::OtherCaFile());
  CustomVerifier v;
  struct Row {
    const char* what;
    std::string address;
    std::vector<std::string> chain;
    bool valid;
  } rows[] = {
      {"leaf for localhost", "https://localhost:8443/and/filelist.xml", {good}, true},
      {"leaf for its IP", "https://127.0.0.1:8443/x", {good}, true},
      {"user info and no path", "https://user@localhost", {good}, true},
      {"another host name", "https://example.com/x", {good}, false},
      {"another IP", "https://127.0.0.2/x", {good}, false},
      {"leaf issued for another name", "https://localhost/x", {wrongHost}, false},
      {"a CA that is not trusted", "https://localhost/x", {otherCa}, false},
      {"no certificate", "https://localhost/x", {}, false},
      {"not a certificate", "https://localhost/x", {"garbage"}, false},
      {"no host", "https:///x", {good}, false},
  };
  for (const auto& r : rows) EXPECT_EQ(v.IsValid(r.address, r.chain), r.valid) << r.what;
}

TEST_F(CustomVerifierTest, ACertificateOutsideItsValidityPeriodFails) {
  const std::string good = Read(TestCerts::ServerCert());
  CustomVerifier v;
  // The verifier already exists when the time changes, so the time has to be read on each IsValid
  // call rather than at construction. Certificate and URL stay the same throughout, which leaves
  // the date as the only cause of the two failures.
  CustomVerifier::SetCheckTime(int64_t{4102444800});  // 2100-01-01, after the test certificates expire
  EXPECT_FALSE(v.IsValid("https://localhost/x", {good}));
  CustomVerifier::SetCheckTime(int64_t{946684800});  // 2000-01-01, before they were made
  EXPECT_FALSE(v.IsValid("https://localhost/x", {good}));
  CustomVerifier::SetCheckTime(std::nullopt);
  EXPECT_TRUE(v.IsValid("https://localhost/x", {good}));
}

TEST_F(CustomVerifierTest, WithoutTheTestCaTheChainDoesNotBuild) {
  // Replaces the CA file chosen in SetUp, which sets it again for the next test.
  engine::WebConfig::SetExtraCaFile("");
  EXPECT_FALSE(CustomVerifier().IsValid("https://localhost/x", {Read(TestCerts::ServerCert())}));
}

}  // namespace
}  // namespace restest
