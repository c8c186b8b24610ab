/*
 * Checks the two FAQ page addresses and the language code inside them. Host and game code are
 * global settings, so the fixture saves them, sets test values and restores them afterwards. The
 * language is read at each call, so a test may switch it between calls.
 */
#include "platform/FaqManager.h"

#include "platform/PlatformSettings.h"
#include "platform/tests/PlatformTestSupport.h"

namespace {

using platformtest::PlatformTest;

class FaqManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    savedHost = PlatformSettings::faqHost;
    savedCode = PlatformSettings::faqGameCode;
    PlatformSettings::faqHost = "faq.test:8443";
    PlatformSettings::faqGameCode = "g1";
    LanguageManager::Instance().language = LanguageManager::EN;
  }
  void TearDown() override {
    PlatformSettings::faqHost = savedHost;
    PlatformSettings::faqGameCode = savedCode;
    PlatformTest::TearDown();
  }
  std::string savedHost, savedCode;
};

TEST_F(FaqManagerTest, TheFourLanguageCodes) {
  // DE, FR and RE have codes of their own; the other languages listed fall back to en-US.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {LanguageManager::DE, "de-DE"}, {LanguageManager::FR, "fr-FR"}, {LanguageManager::RE, "ru-RU"},
      {LanguageManager::EN, "en-US"}, {LanguageManager::JP, "en-US"}, {LanguageManager::CH, "en-US"}};
  for (const auto& [language, code] : cases) {
    LanguageManager::Instance().language = language;
    EXPECT_EQ(FaqManager::Instance().CurrentLanguage(), code) << language;
    EXPECT_NE(FaqManager::Instance().IndexUrl().find("&language=" + code + "&"), std::string::npos) << language;
  }
}

TEST_F(FaqManagerTest, IndexAddressHasItsQueryKeysInOrder) {
  EXPECT_EQ(FaqManager::Instance().IndexUrl(),
            "https://faq.test:8443/SDKFAQ/index.html?gameCode=g1&language=en-US&userId=&source=sdk");
}

TEST_F(FaqManagerTest, ModuleAddressPutsTheEncodedModuleTypeLast) {
  LanguageManager::Instance().language = LanguageManager::FR;
  PlatformSettings::faqGameCode = "a b&c=d";
  // A space becomes +, & becomes %26, = becomes %3D and é its two UTF-8 bytes, %C3%A9; left as
  // they are, & and = would split a value into more query keys.
  EXPECT_EQ(FaqManager::Instance().ModuleUrl("pay & refund/é"),
            "https://faq.test:8443/SDKFAQ/detail.html?gameCode=a+b%26c%3Dd&language=fr-FR&userId=&source=sdk"
            "&moduleType=pay+%26+refund%2F%C3%A9");
}

}  // namespace
