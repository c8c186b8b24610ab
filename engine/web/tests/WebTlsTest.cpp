/*
 * Checks certificate verification with two TLS servers, one with a valid certificate and one whose
 * certificate names another host. Each test chooses which extra CA file is trusted and then
 * fetches the same path through the driver; the failure cases repeat the fetch with the blocking
 * client. Request counts on the servers show whether anything got past the handshake.
 */
#include "engine/web/BlockingHttp.h"
#include "engine/web/tests/WebTestSupport.h"

namespace engine::webtest {
namespace {

class WebTlsTest : public WebFixture {
 protected:
  testing::TestHttpServer good{testing::TestHttpServer::Tls::Good};
  testing::TestHttpServer wrongHost{testing::TestHttpServer::Tls::WrongHost};

  void SetUp() override {
    WebFixture::SetUp();
    good.ServeBody("/secure", "secret content");
    wrongHost.ServeBody("/secure", "secret content");
  }
};

TEST_F(WebTlsTest, TrustedChainAndMatchingHostSucceed) {
  WebConfig::SetExtraCaFile(testing::TestCerts::CaFile());
  // The certificate must match both the name and the IP address, since callers may use either
  // form.
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    HttpResponse r = Run(Req(good.UrlWithHost(host, "/secure")));
    ASSERT_EQ(r.result, WebResult::Success) << r.error;
    EXPECT_EQ(r.body, "secret content");
  }
}

// Verification failures fail like any network error, for the async and the blocking client.
TEST_F(WebTlsTest, UnknownCaAndWrongHostFailLikeNetworkErrors) {
  struct Case {
    const char* name;
    std::string extraCa;
    testing::TestHttpServer* server;
  };
  std::vector<Case> cases = {
      {"unknown CA: system store only", "", &good},
      {"unknown CA: another CA trusted", testing::TestCerts::OtherCaFile(), &good},
      {"wrong host name", testing::TestCerts::CaFile(), &wrongHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebDriver::ResetForTests();
    // The reset driver needs the manual clock again, just as in the fixture's own SetUp.
    driver().SetClock(clock);
    WebConfig::SetExtraCaFile(c.extraCa);
    HttpResponse r = Run(Req(c.server->Url("/secure")));
    EXPECT_EQ(r.result, WebResult::ConnectionError);
    EXPECT_TRUE(r.isNetworkError());
    // The result is the same as for any lost connection, so only the error text tells that SSL was
    // the cause.
    EXPECT_NE(r.error.find("SSL"), std::string::npos) << r.error;
    EXPECT_TRUE(r.body.empty());

    BlockingHttpClient blocking;
    HttpResponse b = blocking.Fetch(Req(c.server->Url("/secure")));
    EXPECT_EQ(b.result, WebResult::ConnectionError);
    EXPECT_NE(b.error.find("SSL"), std::string::npos) << b.error;
  }
  // Verification fails during the handshake, before a request line is sent, so neither client's
  // attempts are counted by the servers.
  EXPECT_EQ(good.requestCount("/secure"), 0u);
  EXPECT_EQ(wrongHost.requestCount("/secure"), 0u);
}

TEST_F(WebTlsTest, SecureRequestIsNeverRedirectedToPlainHttp) {
  WebConfig::SetExtraCaFile(testing::TestCerts::CaFile());
  http.ServeBody("/plain", "downgraded");
  good.Redirect("/down", http.Url("/plain"));
  good.Redirect("/same", "/secure");
  // The first hop succeeds over TLS, but its target is plain http. The redirect is refused before
  // a connection is made, which the zero count on the plain server confirms.
  HttpResponse r = Run(Req(good.Url("/down")));
  EXPECT_EQ(r.result, WebResult::ConnectionError);
  EXPECT_NE(r.error.find("Redirect to a refused scheme"), std::string::npos) << r.error;
  EXPECT_EQ(http.requestCount("/plain"), 0u);
  // A relative target keeps the https scheme of the first request and is followed normally.
  HttpResponse ok = Run(Req(good.Url("/same")));
  EXPECT_EQ(ok.body, "secret content");
}

}  // namespace
}  // namespace engine::webtest
