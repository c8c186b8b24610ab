/*
 * Follows the publisher SDK layer from the choice of a platform to the requests sent to Java and
 * the callbacks that come back. Requests are checked as the JSON text handed to the SDK object.
 * Callbacks are either sent through fake and delivered on the next frame, or called directly on
 * the platform component; they update its account and flags and post messages that bus collects.
 * The selected platform and its scene object are global, so the fixture removes them after each
 * test.
 */
#include "platform/PlatformManager.h"

#include <span>

#include "core/Global.h"
#include "core/HashUtils.h"
#include "core/MsgCMD.h"
#include "platform/FaqManager.h"
#include "platform/PlatformCommon.h"
#include "platform/tests/PlatformTestSupport.h"

namespace {

using platformtest::PlatformTest;
using SDKProtocol::Pelorinc::Json;

class PlatformManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    UseScript();
    PlatformManager::ResetForTests();
    // Has to be set before a platform is selected, because it decides between the Android
    // transport and the plain one that never reaches Java.
    Global::isUseSdk = true;
    // Fixed because the language is part of the login request, which is compared as exact text.
    LanguageManager::Instance().language = LanguageManager::DE;
    // bus only receives the commands it is registered for, so the message counts in these tests
    // cover these four.
    for (int32_t cmd : {MsgCMD::SdkLoginSucess, MsgCMD::OnSdkPay, MsgCMD::OnSdkRoleLogin, MsgCMD::OnSdkLogout})
      Message::Instance().Add(cmd, bus);
  }
  void TearDown() override {
    // A test that selects no platform has no such object, hence the check. Without this a later
    // test would find the old object and its component.
    if (auto go = engine::GameObject::Find("PlatfromInstance")) engine::Object::DestroyImmediate(go);
    PlatformManager::ResetForTests();
    PlatformTest::TearDown();
  }
  // Initialises the platform and then forgets the Java calls this caused, so a test counts only
  // its own.
  std::shared_ptr<PlatfromBase> Start() {
    PlatformManager::Instance().InitPlatfrom(PlatfromType::Pelorinc);
    fake->ClearCalls();
    return PlatformManager::platfrom;
  }
  // The JSON argument of the only call of `method` on the SDK object.
  Json SentJson(const std::string& method) {
    auto calls = fake->CallsOf(method);
    EXPECT_EQ(calls.size(), 1u) << method;
    // A wrong number of calls is already reported above; returning a null value lets the test go
    // on where indexing or parsing would throw. Tests that send a method twice must clear the
    // calls in between.
    if (calls.size() != 1 || calls[0].args.size() != 1) return Json();
    return Json::parse(calls[0].args.at(0).toString());
  }
  static std::string Md5(const std::string& s) {
    return HashUtils::MD5(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
};

TEST_F(PlatformManagerTest, InitCachesTheActivitySdkAndSelectsPelorinc) {
  auto p = Start();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<PelorinPlatform>(p), nullptr);
  EXPECT_EQ(PlatformManager::OSPlatfrom, "android");
  EXPECT_EQ(AndroidPlatformTool::curCallClass, PlatformSettings::playerClass + ".currentActivity");
  EXPECT_EQ(AndroidPlatformTool::curCallObject, "sdk");
  // The cache key joins the player class, the activity field and the object name with dots, so the
  // handle is found again under the same path.
  EXPECT_EQ(AndroidPlatformTool::Instance().javaObjectDic.count(PlatformSettings::playerClass + ".currentActivity.sdk"), 1u);
  EXPECT_EQ(PlatformManager::Instance().platfromType, PlatfromType::Pelorinc);
  EXPECT_EQ(PlatformManager::Instance().platfromGo, engine::GameObject::Find("PlatfromInstance"));
  EXPECT_NE(dynamic_cast<U3dSdkAndroid*>(p->sdk.get()), nullptr);
}

// Code that uses PlatformManager::platfrom has to expect null even after a selection, since these
// two types create the scene object without a platform component.
TEST_F(PlatformManagerTest, CommonAndNoneGiveTheObjectButNoComponent) {
  for (auto type : {PlatfromType::Common, PlatfromType::None}) {
    PlatformManager::Instance().SelectPlatfrom(type);
    auto go = engine::GameObject::Find("PlatfromInstance");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<PlatfromBase>(), nullptr);
    EXPECT_EQ(PlatformManager::platfrom, nullptr);
  }
}

TEST_F(PlatformManagerTest, PelorincTwiceReusesTheComponentAndInitsOnce) {
  Global::isLog = false;
  // Turning the SDK off selects the plain transport, whose creation is counted through its log
  // line below.
  Global::isUseSdk = false;
  engine::LogCapture log;
  PlatformManager::Instance().SelectPlatfrom(PlatfromType::Pelorinc);
  auto first = PlatformManager::platfrom;
  PlatformManager::Instance().SelectPlatfrom(PlatfromType::Pelorinc);
  EXPECT_EQ(PlatformManager::platfrom, first);
  // The selection ran twice, as the two platfromInit lines show, but the transport was created
  // only once because the component was reused.
  EXPECT_EQ(log.CountContaining("Use U3dSdkBase"), 1u);
  EXPECT_EQ(log.CountContaining("platfromInit"), 2u);
  EXPECT_EQ(engine::GameObject::Find("PlatfromInstance")->GetComponents<PlatfromBase>().size(), 1u);
  // The plain transport: nothing reaches Java, the queries answer false.
  fake->ClearCalls();
  first->SdkLogin(Args::Empty());
  // Java is prepared to answer true, so the false below proves that the query was not forwarded.
  fake->SetResult("GlobalPushNotifyState", Value(true));
  EXPECT_FALSE(first->GlobalPushNotifyState());
  EXPECT_TRUE(fake->calls().empty());
}

TEST_F(PlatformManagerTest, LoginChainFromSdkInitToTheTicket) {
  auto p = Start();
  p->SdkInit();
  EXPECT_EQ(fake->CountOf("SdkInit"), 1u);
  ASSERT_EQ(fake->CountOf("SetSdkLanauge"), 1u);
  EXPECT_EQ(fake->CallsOf("SetSdkLanauge")[0].args.at(0).toString(), LanguageManager::DE);
  // The callback is only queued here; the following frame delivers it to the platform.
  fake->SendPublisherCallback("OnSdkInit", "{}");
  Frame();
  EXPECT_TRUE(p->isSdkInit);
  // The test never asks for a login: a successful init callback starts it, using the current
  // language.
  EXPECT_EQ(SentJson("SdkLogin").dump(), R"({"lanauge":"German","isShowNotice":"1"})");
  fake->SendPublisherCallback("OnSdkLogin", R"({"error":"0","userid":"abc","timestamp":"123","sign":"s1","sex":"1",)"
                                            R"("iconUrl":"i","thirdId":"t","loginTypeStr":"fb"})");
  Frame();
  EXPECT_EQ(p->account.userid, "abc");
  EXPECT_EQ(p->account.sign, "s1");
  EXPECT_EQ(p->account.loginTypeStr, "fb");
  // The ticket is the MD5 of user id and timestamp joined without a separator, here "abc" + "123".
  // The literal below pins the value independently of the project's own hash code.
  EXPECT_EQ(p->account.ticket, Md5("abc123"));
  EXPECT_EQ(p->account.ticket, "e99a18c428cb38d5f260853678922e03");
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{MsgCMD::SdkLoginSucess}));
  EXPECT_EQ(PlatformManager::AccountUserId(), "abc");
  EXPECT_EQ(Global::sdkLoginReport.size(), 1u);
}

TEST_F(PlatformManagerTest, AFailingOrUnreadableLoginChangesNothing) {
  auto p = Start();
  p->account.userid = "old";
  // Covers a reported error, an error code that is not a number, and text that is not JSON. In
  // each case the account keeps its old user id and no message is posted.
  for (const std::string json : {R"({"error":"1","userid":"x"})", R"({"error":"oops","userid":"x"})", "not json"}) {
    p->OnSdkLogin(json);
    EXPECT_EQ(p->account.userid, "old") << json;
  }
  EXPECT_TRUE(bus->got.empty());
}

TEST_F(PlatformManagerTest, ALoginCallbackMissingKeysKeepsTheOldValues) {
  auto p = Start();
  p->OnSdkLogin(R"({"error":"0","userid":"u1","timestamp":"10","sign":"s1","message":"hello"})");
  // The error code is a JSON number this time and is stored as the text "0". Keys that are absent
  // leave the earlier values standing, so the ticket is made from the old "u1" and the new "11",
  // giving "u111".
  p->OnSdkLogin(R"({"error":0,"timestamp":"11"})");
  EXPECT_EQ(p->onLoginProtocol.userid, "u1");
  EXPECT_EQ(p->onLoginProtocol.sign, "s1");
  EXPECT_EQ(p->onLoginProtocol.message, "hello");
  EXPECT_EQ(p->onLoginProtocol.timestamp, "11");
  EXPECT_EQ(p->onLoginProtocol.error, "0");
  EXPECT_EQ(p->account.ticket, Md5("u111"));
}

TEST_F(PlatformManagerTest, PaymentPostsItsResultAndTipsOnlyForOne) {
  auto p = Start();
  // The argument order differs from the JSON order: the third argument is the remark, which is
  // written last. Numbers are sent as strings.
  p->SdkPay(Args{"prod.1", Value(int32_t{12}), "note", "4.99", Value(int32_t{500})});
  EXPECT_EQ(SentJson("SdkPay").dump(),
            R"({"productID":"prod.1","roleLevel":"12","price":"4.99","payStone":"500","remark":"note"})");
  // A result of 0 is still posted to listeners; only 1 also shows a tip.
  p->OnSdkPay(R"({"error":"0","payReslut":"0"})");
  EXPECT_EQ(script->CountOf("LuaHelper.ShowNewTip"), 0u);
  p->OnSdkPay(R"({"error":"0","payReslut":"1"})");
  EXPECT_EQ(script->CountOf("LuaHelper.ShowNewTip"), 1u);
  ASSERT_EQ(bus->got.size(), 2u);
  EXPECT_EQ(bus->got[0].cmd, MsgCMD::OnSdkPay);
  // Listeners get the error code first and the payment result second.
  EXPECT_EQ(bus->got[0].data.at(0).toString(), "0");
  EXPECT_EQ(bus->got[0].data.at(1).toString(), "0");
  EXPECT_EQ(bus->got[1].data.at(1).toString(), "1");
}

TEST_F(PlatformManagerTest, RoleLoginAndLogoutCallbacks) {
  auto p = Start();
  p->SdkRoleLogin(Args{"r1", "Name", "3", "s9", "Server 9", "2"});
  EXPECT_EQ(SentJson("SdkRoleLogin").dump(),
            R"({"roleID":"r1","roleName":"Name","roleLevel":"3","serverCode":"s9","serverName":"Server 9","vipLevel":"2"})");
  EXPECT_FALSE(p->sdkRoleLoginedComplate);
  // A failed role login leaves the flag unset but still posts its message, which is why three
  // messages are expected at the end.
  p->OnSdkRoleLogin(R"({"error":"x"})");
  EXPECT_FALSE(p->sdkRoleLoginedComplate);
  p->OnSdkRoleLogin(R"({"error":"0"})");
  EXPECT_TRUE(p->sdkRoleLoginedComplate);
  p->OnSdkLogout(R"({"error":"0","logoutType":"2"})");
  ASSERT_EQ(bus->got.size(), 3u);
  EXPECT_EQ(bus->got[0].cmd, MsgCMD::OnSdkRoleLogin);
  EXPECT_EQ(bus->got[0].data.at(0).toString(), "x");
  EXPECT_EQ(bus->got[2].cmd, MsgCMD::OnSdkLogout);
  EXPECT_EQ(bus->got[2].data.at(1).toString(), "2");
}

TEST_F(PlatformManagerTest, PelorinRequestsSendTheirRecords) {
  auto p = Start();
  p->TrackCoustomEvent(Args{"level_up"});
  EXPECT_EQ(SentJson("TrackCoustomEvent").dump(), R"({"eventName":"level_up"})");
  fake->ClearCalls();
  // Without an argument the event name is sent empty. TrackRoleEvent below behaves differently.
  p->TrackCoustomEvent(Args::Empty());
  EXPECT_EQ(SentJson("TrackCoustomEvent").dump(), R"({"eventName":""})");
  p->TrackRoleEvent(Args{"role_a"});
  fake->ClearCalls();
  // Here a call without arguments sends the previous name again, so the record is kept between
  // calls.
  p->TrackRoleEvent(Args::Empty());
  EXPECT_EQ(SentJson("TrackRoleEvent").dump(), R"({"eventName":"role_a"})");
  p->TrackPurchaseEvent(Args{"buy", "1.99", "gem"});  // not forwarded by the Android transport
  EXPECT_TRUE(fake->CallsOf("TrackPurchaseEvent").empty());
  // Any number of products can be passed, and a number among them is turned into a string.
  p->QueryStorePrice(Args{"a", "b", Value(int32_t{3})});
  EXPECT_EQ(SentJson("QueryStorePrice").dump(), R"({"productIds":["a","b","3"]})");
  p->OpenUserCenter(Args{"http://img", "png", "7"});
  EXPECT_EQ(SentJson("SdkUserCenter").dump(), R"({"imageUrl":"http://img","imageType":"png","roleLevel":"7"})");
  p->PerfStartTrace(PelorinCosnt::PerfTraceAppStart);
  EXPECT_EQ(fake->CallsOf("PerfStartTrace").at(0).args.at(0).toString(), "App_Start");
  p->SdkFaq("");
  EXPECT_EQ(fake->CallsOf("SdkFaq").at(0).args.size(), 0u);
}

TEST_F(PlatformManagerTest, LocalPushNeedsAPositiveDelay) {
  auto p = Start();
  engine::LogCapture log;
  // "0" and "-5" are not positive, "soon" and the empty text are not numbers. Each is refused with
  // one error line, which makes the four errors counted below.
  for (const std::string delay : {"0", "-5", "soon", ""}) p->LocalPushNotify(Args{"id", "Title", "Body", delay});
  EXPECT_TRUE(fake->CallsOf("LocalPushNotify").empty());
  EXPECT_EQ(log.CountContaining("LocalPushNotify error!title = Title,time =-5"), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 4u);
  // The delay is checked as a number but sent as the text it came in, so the fraction survives.
  p->LocalPushNotify(Args{"id", "Title", "Body", "60.5"});
  EXPECT_EQ(SentJson("LocalPushNotify").dump(), R"({"localID":"id","title":"Title","body":"Body","time":"60.5"})");
}

// The records are filled by position and dumped in key order, so moving a field changes the
// result. Spellings such as payReslut and lanauge are part of the format shared with the Java side
// and must not be corrected on one side only.
TEST_F(PlatformManagerTest, OneGoldenJsonPerRecord) {
  using namespace SDKProtocol::Pelorinc;
  // Each field holds a different value, so two swapped fields would show.
  OnSDKLoginedProtocol login{"0", "c", "u", "i", "s", "g", "t", "th", "lt", "m"};
  SdkIPAPayProtocol ipa{"p", "1", "r"};
  TrackPurchaseEventProtocol purchase{"e", "1", "p"};
  OnQueryStorePriceProtocol prices{"0", {{"p1", "inapp", "$1", "USD", "0.99"}}};
  const std::vector<std::pair<Json, std::string>> cases = {
      {ReturnErrorCode{"0"}.ToJson(), R"({"error":"0"})"},
      {SDKLoginProtocol{"English", "0"}.ToJson(), R"({"lanauge":"English","isShowNotice":"0"})"},
      {login.ToJson(),
       R"({"error":"0","code":"c","userid":"u","iconUrl":"i","sex":"s","sign":"g","timestamp":"t","thirdId":"th","loginTypeStr":"lt","message":"m"})"},
      {OnSdkLogoutProtocol{"0", "1"}.ToJson(), R"({"error":"0","logoutType":"1"})"},
      {SdkUserCenterProtocol{"u", "t", "1"}.ToJson(), R"({"imageUrl":"u","imageType":"t","roleLevel":"1"})"},
      {OnSdkPayProtocol{"0", "1"}.ToJson(), R"({"error":"0","payReslut":"1"})"},
      {ipa.ToJson(), R"({"promotedProductID":"p","roleLevel":"1","remark":"r"})"},
      {TrackRoleEventProtocol{"e"}.ToJson(), R"({"eventName":"e"})"},
      {purchase.ToJson(), R"({"eventName":"e","price":"1","productID":"p"})"},
      {QueryStorePriceProtocol{}.ToJson(), R"({"productIds":[]})"},
      {prices.ToJson(),
       R"({"error":"0","products":[{"productId":"p1","type":"inapp","price":"$1","priceCurCode":"USD","realPrice":"0.99"}]})"},
  };
  for (const auto& [json, golden] : cases) EXPECT_EQ(json.dump(), golden);
}

TEST_F(PlatformManagerTest, JavaFailuresAreLoggedAndTheLayerGoesOn) {
  auto p = Start();
  fake->ThrowOn("SdkLogin");
  engine::LogCapture log;
  // Unlike the PlatformCommon calls, a Java exception in this layer does not reach the caller; it
  // is logged once as an exception.
  EXPECT_NO_THROW(p->SdkLogin(Args::Empty()));
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
  EXPECT_FALSE(p->sdkRoleLoginedComplate);
}

TEST_F(PlatformManagerTest, ClearDropsTheCachedHandles) {
  Start();
  EXPECT_FALSE(AndroidPlatformTool::Instance().javaObjectDic.empty());
  // Clear empties the cached Java handles, so a later call cannot pick up one of the old objects
  // from the cache.
  PlatformManager::Instance().Clear();
  EXPECT_TRUE(AndroidPlatformTool::Instance().javaObjectDic.empty());
}

}  // namespace

namespace {

TEST_F(PlatformManagerTest, ReadersElsewhereSeeTheAccountAndTheLanguage) {
  // No platform: the language change reaches nothing, the FAQ has no user id.
  PlatformService service;
  service.SetLanaguage("French");
  EXPECT_TRUE(fake->calls().empty());
  auto p = Start();
  // The space in the id shows that the FAQ address encodes it: "u 42" becomes u+42.
  p->OnSdkLogin(R"({"error":"0","userid":"u 42","timestamp":"1"})");
  service.SetLanaguage("French");
  ASSERT_EQ(fake->CountOf("SetSdkLanauge"), 1u);
  EXPECT_EQ(fake->CallsOf("SetSdkLanauge")[0].args.at(0).toString(), "French");
  EXPECT_NE(FaqManager::Instance().IndexUrl().find("&userId=u+42&"), std::string::npos);
  // The account still holds the id, but with the SDK switched off the address carries an empty
  // userId.
  Global::isUseSdk = false;
  EXPECT_NE(FaqManager::Instance().IndexUrl().find("&userId=&"), std::string::npos);
}

}  // namespace
