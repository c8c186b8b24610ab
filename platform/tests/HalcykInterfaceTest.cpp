/*
 * Checks the SDK interface against a fake SDK. A command leaves through SendCmd, the fake queues a
 * JSON answer with cmd, code and data, the next Frame hands it to SDKCallBack, and that fills the
 * static login state, sends bus commands and calls on the host. The root, bus and host objects
 * record what reaches them, and the tests compare these records to fix both content and order.
 * Login state and the Global flags are static, so a test that logs in again first clears
 * Global::isHALCYKLogin or calls ResetForTests and sets the host anew.
 */
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/runtime/PlayerPrefs.h"
#include "platform/tests/PlatformTestSupport.h"

using namespace platformtest;
using coretest::ErrorType;
using Json = nlohmann::ordered_json;

namespace {

class HalcykInterfaceTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    MakeLooper();
    // Creating the looper already writes a log step and a report, so the recorders are emptied and
    // a test sees just its own calls.
    root->journal.clear();
    root->gmLogs.clear();
    root->funnelSteps.clear();
    root->reports.clear();
    bus->got.clear();
  }
  // The shell's SDK login step.
  void ShellLogin() {
    // A login answer that arrives while this flag is set restarts the game instead of logging in,
    // so a new attempt clears it.
    Global::isHALCYKLogin = false;
    HalcykInterface::SendCmd("sdkcmd_getdeviceinfo", "");
    HalcykInterface::SendCmd("sdkcmd_login", "");
  }
  // Gives the keys in the order they were added, which ordered_json keeps; a plain nlohmann::json
  // would sort them and hide a change of order.
  std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> out;
    for (auto& [k, v] : j.items()) out.push_back(k);
    return out;
  }
  // Builds an answer as the SDK sends it: data is a text that may itself hold JSON and is then
  // parsed separately. code is taken as JSON so that a test can pass a number, a text, a fraction
  // or null.
  static std::string Answer(const std::string& cmd, const Json& code, const std::string& data) {
    return Json{{"cmd", cmd}, {"code", code}, {"data", data}}.dump();
  }
};

}  // namespace

TEST_F(HalcykInterfaceTest, CreationRegistersTheCallbackAndReportsStartUpdate) {
  ASSERT_EQ(HalcykInterface::instance(), halcyk);
  auto reg = fake->CallsOf("SetSDKCallBack");
  ASSERT_EQ(reg.size(), 1u);
  // The Java side gets the method and the object by name, so both texts must match the real names
  // or no answer arrives.
  EXPECT_EQ(reg[0].args, (Args{"SDKCallBack", "GameLooper"}));
  // Recreate to see the creation calls in order.
  root->journal.clear();
  looper->AddComponent<HalcykInterface>();
  EXPECT_EQ(root->journal, (std::vector<std::string>{"SendGMLog 101002",
                                                     "Report eventName=custom_loss,eventKey=start_update,eventValue=1"}));
}

TEST_F(HalcykInterfaceTest, SendCmdGates) {
  struct Case {
    bool useHalcyk, debug, debugPay;
    std::string cmd;
    bool sent;
  };
  // The first row has the SDK switched off, which stops even a login. Debug and debugPay each hold
  // back the analytics command by themselves, while a login still goes out in debug.
  for (const Case& c : {Case{false, false, false, "sdkcmd_login", false},
                        Case{true, true, false, "sdkcmd_customevent_analytics", false},
                        Case{true, false, true, "sdkcmd_customevent_analytics", false},
                        Case{true, false, false, "sdkcmd_customevent_analytics", true},
                        Case{true, true, false, "sdkcmd_login", true}}) {
    SCOPED_TRACE(c.cmd + (c.debug ? " debug" : "") + (c.debugPay ? " debugPay" : "") + (c.useHalcyk ? "" : " sdk off"));
    Global::isUseHalcyk = c.useHalcyk;
    Global::isDebug = c.debug;
    Global::debugPay = c.debugPay;
    size_t before = fake->commands().size();
    HalcykInterface::SendCmd(c.cmd, "{}");
    EXPECT_EQ(fake->commands().size() - before, c.sent ? 1u : 0u);
  }
}

TEST_F(HalcykInterfaceTest, LoginCommandLogsGmStepAndFunnelBeforeTheJavaCall) {
  engine::LogCapture log;
  // Making the Java call fail proves the order: whatever the journal holds afterwards was written
  // before the call.
  fake->ThrowOn("SendHALCYKCmd");
  EXPECT_EQ(ErrorType([] { HalcykInterface::SendCmd("sdkcmd_login", ""); }), "java.lang.RuntimeException");
  EXPECT_EQ(root->journal, (std::vector<std::string>{"SendGMLog 101011", "SendGameLogToServer 0 "}));
  EXPECT_EQ(log.CountContaining("=================SendCmd:sdkcmd_login info:"), 1u);
  fake->ClearThrow("SendHALCYKCmd");
  HalcykInterface::SendCmd("sdkcmd_call_custom_func", R"({"funcName":"openFAQView","funcParams":""})");
  EXPECT_EQ(fake->commands().back().second, R"({"funcName":"openFAQView","funcParams":""})");
  EXPECT_EQ(root->gmLogs.size(), 1u);
}

TEST_F(HalcykInterfaceTest, FirstLoginWalksTheSdkRoadAndFillsTheLoginState) {
  ShellLogin();
  Frame();  // device info and login answers arrive
  EXPECT_EQ(HalcykInterface::platformId, fake->sdk.userId);
  EXPECT_EQ(Global::sdkAccountId, fake->sdk.userId);
  EXPECT_EQ(HalcykInterface::opType, "guest");
  EXPECT_EQ(HalcykInterface::halcykSign, fake->sdk.sign);
  EXPECT_EQ(HalcykInterface::osVersion, "11");
  EXPECT_EQ(HalcykInterface::halcykLoginTime, "1700000000");
  EXPECT_EQ(host->subAppId, "20001");
  EXPECT_EQ(Global::GetValue("bind_list", "-"), "[]");
  EXPECT_TRUE(Global::isHALCYKLogin);
  ASSERT_TRUE(HalcykInterface::deviceInfo.has_value());
  EXPECT_EQ((*HalcykInterface::deviceInfo)["total_ram"], "6000");
  // 1099 forwards an SDK answer with its command, code and data: first the device info, last the
  // login. 1308 goes out while the login answer is handled, before that answer is forwarded.
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1099, 1308, 1099}));
  EXPECT_EQ(bus->got[0].data.at(0).asString(), "sdkcmd_getdeviceinfo");
  EXPECT_EQ(bus->got[2].data, (Args{"sdkcmd_login", Value(int32_t{0}), fake->LoginData()}));
  // The first two entries are written on sending the command, as the test above shows; the rest
  // follow after the Java call, and the server list request comes last.
  EXPECT_EQ(root->journal,
            (std::vector<std::string>{"SendGMLog 101011", "SendGameLogToServer 0 ", "SendGMLog 101015",
                                      "SendGameLogToServer 1 ", "SendGMLog 101015", "SendGameLogToServer 1 ",
                                      "Report eventName=custom_loss,eventKey=success_sdk,eventValue=1",
                                      "LoginServerListServer 0"}));
  // The test did not send this; a successful login asks for the push token by itself.
  EXPECT_EQ(fake->commands().back().first, "sdkcmd_startpush");

  // The push answer stores the token; it is sent once the game server accepts the login.
  bus->got.clear();
  Frame();
  EXPECT_EQ(HalcykInterface::googlePushToken, fake->sdk.pushToken);
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1099}));
  EXPECT_TRUE(host->tokens.empty());
  HalcykInterface::PlayerLoginEnd();
  EXPECT_EQ(host->tokens, (std::vector<std::string>{fake->sdk.pushToken}));
  // Once logged in, a new push token goes out at once.
  fake->sdk.pushToken = "push-2";
  HalcykInterface::SendCmd("sdkcmd_startpush", "");
  Frame();
  EXPECT_EQ(host->tokens.back(), "push-2");
}

TEST_F(HalcykInterfaceTest, SecondSuccessInOneAttemptOnlyRestartsTheGame) {
  fake->sdk.loginAnswers = 2;
  ShellLogin();
  Frame();
  // The first answer gives the usual three commands; the second adds a lone 1303, with no further
  // 1308 or 1099.
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1099, 1308, 1099, 1303}));
  EXPECT_EQ(bus->got[3].data, (Args{false}));
  EXPECT_EQ(std::count(root->journal.begin(), root->journal.end(), "LoginServerListServer 0"), 1);
  // A new attempt accepts the next answer again.
  Frame();  // the push answer of the first attempt
  bus->got.clear();
  fake->sdk.loginAnswers = 1;
  Global::isHALCYKLogin = false;
  HalcykInterface::SendCmd("sdkcmd_login", "");
  Frame();
  // No leading 1099 this time, since device info was not asked for.
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1308, 1099}));
}

TEST_F(HalcykInterfaceTest, LoginAnswerFieldsTable) {
  struct Case {
    std::string name;
    Json payload;
    std::string opType, sign, bindList;
  };
  // In rows where the old op_type is kept, that is the default text, because the state is reset
  // before each row. An empty op_type and null do not overwrite it, and neither does a missing
  // one.
  const std::vector<Case> cases = {
      {"only a user id and an empty op_type keep the old op_type", Json{{"userId", "u1"}, {"op_type", ""}},
       "facebook注册", "", "\"\""},
      {"a new op_type is stored", Json{{"userId", "u2"}, {"op_type", "google"}, {"halcyk_sign", "s2"}}, "google", "s2",
       "\"\""},
      {"null values read as empty texts", Json{{"userId", nullptr}, {"op_type", nullptr}, {"bind_list", nullptr}},
       "facebook注册", "", "\"\""},
      {"numbers read as digits and bind_list as JSON",
       Json{{"userId", 12345}, {"bind_list", Json::array({"fb", 2})}}, "facebook注册", "", R"(["fb",2])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HalcykInterface::ResetForTests();
    HalcykInterface::SetHost(host);
    Global::isHALCYKLogin = false;
    bus->got.clear();
    halcyk->SDKCallBack(Answer("sdkcmd_login", 0, c.payload.dump()));
    // The expected id is the digits of a number, the text itself, or an empty text for null. A row
    // must have a userId key, because operator[] on a const JSON object may not be given a missing
    // one.
    const std::string userId = c.payload.contains("userId") && c.payload["userId"].is_number()
                                   ? c.payload["userId"].dump()
                                   : (c.payload["userId"].is_string() ? c.payload["userId"].get<std::string>() : "");
    EXPECT_EQ(HalcykInterface::platformId, userId);
    EXPECT_EQ(Global::sdkAccountId, userId);
    EXPECT_EQ(HalcykInterface::opType, c.opType);
    EXPECT_EQ(HalcykInterface::halcykSign, c.sign);
    EXPECT_EQ(HalcykInterface::osName, "");
    EXPECT_EQ(HalcykInterface::halcykLoginTime, "");
    EXPECT_EQ(Global::GetValue("bind_list", "-"), c.bindList);
    EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1308, 1099}));
  }
}

TEST_F(HalcykInterfaceTest, FailuresCustomCallbacksAndUnknownCommands) {
  fake->sdk.loginCode = 5;
  fake->sdk.failData = "[-900410]account banned";
  ShellLogin();
  Frame();
  EXPECT_EQ(root->journal.back(), "OnSDKLoginFail 5 [-900410]account banned");
  EXPECT_EQ(bus->got.back().data, (Args{"sdkcmd_login", Value(int32_t{5}), "[-900410]account banned"}));
  EXPECT_FALSE(Global::isHALCYKLogin);
  // A code other than 0 leads to the failure step and sends no 1308; the answer is still forwarded
  // with 1099, so bus listeners must look at the code.
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1099, 1099}));

  bus->got.clear();
  engine::LogCapture log;
  HalcykInterface::SendCmd("sdkcmd_call_custom_func_callback", R"({"funcName":"f","funcParams":"p","funcType":"t"})");
  Frame();
  ASSERT_EQ(bus->got.size(), 1u);
  // On success the wrapper is taken off: listeners get funcName in place of the SDK command and
  // funcParams in place of the whole data text.
  EXPECT_EQ(bus->got[0].data, (Args{"f", Value(int32_t{0}), "p"}));
  EXPECT_EQ(log.CountContaining("------------------------------f,p"), 1u);

  // A failed custom callback and an unknown command go out unchanged.
  bus->got.clear();
  halcyk->SDKCallBack(Answer("sdkcmd_call_custom_func_callback", 3, "oops"));
  // The code may also come as a text of digits: "7" has to reach the bus as the number 7.
  halcyk->SDKCallBack(Answer("sdkcmd_other", "7", "text"));
  EXPECT_EQ(bus->got[0].data, (Args{"sdkcmd_call_custom_func_callback", Value(int32_t{3}), "oops"}));
  EXPECT_EQ(bus->got[1].data, (Args{"sdkcmd_other", Value(int32_t{7}), "text"}));
}

TEST_F(HalcykInterfaceTest, MalformedAnswersSendNoBusCommand) {
  struct Case {
    std::string answer;
    std::string logged;  // the error line, or the exception type logged by the queue
  };
  // The rows work inwards: answers that are not a JSON object, one without data, codes that are no
  // int32, and payloads that are JSON but not an object. 2147483648 is one above the largest
  // int32, hence the overflow.
  const std::vector<Case> cases = {
      {"{not json", "SDKCallBack  JOSN Parse Wrong Data."},
      {"[1,2]", "SDKCallBack  JOSN Parse Wrong Data."},
      {R"({"cmd":"sdkcmd_login","code":0})", "SDKCallBack  JOSN Parse No Enough Field"},
      {Answer("sdkcmd_login", "x", "{}"), "FormatException"},
      {Answer("sdkcmd_login", "2147483648", "{}"), "OverflowException"},
      {Answer("sdkcmd_login", 1.5, "{}"), "FormatException"},
      {Answer("sdkcmd_login", nullptr, "{}"), "FormatException"},
      {Answer("sdkcmd_login", 0, "[1]"), "InvalidCastException"},
      {Answer("sdkcmd_getdeviceinfo", 0, "\"text\""), "InvalidCastException"},
      {Answer("sdkcmd_startpush", 0, "5"), "InvalidCastException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    bus->got.clear();
    engine::LogCapture log;
    // Sent through the queue, which catches and logs what the callback throws; called directly,
    // the exception would end the test.
    fake->SendSdkAnswer(c.answer);
    Frame();
    EXPECT_TRUE(bus->got.empty());
    EXPECT_EQ(log.CountContaining(c.logged), 1u);
    EXPECT_FALSE(Global::isHALCYKLogin);
  }
  // A payload that is not JSON at all reads as absent: empty login fields, and the road goes on.
  halcyk->SDKCallBack(Answer("sdkcmd_login", 0, "not json"));
  EXPECT_EQ(HalcykInterface::platformId, "");
  EXPECT_EQ(bus->Cmds(), (std::vector<int32_t>{1308, 1099}));
  halcyk->SDKCallBack(Answer("sdkcmd_getdeviceinfo", 0, "not json"));
  EXPECT_FALSE(HalcykInterface::deviceInfo.has_value());
}

TEST_F(HalcykInterfaceTest, NoLogLineHoldsTheSignatureOrPushToken) {
  engine::LogCapture log;
  ShellLogin();
  Frame();
  Frame();  // push answer
  HalcykInterface::GetServerListLoginJSON(0, 0);
  // A truncated answer is masked by pattern.
  fake->SendSdkAnswer(R"({"cmd":"sdkcmd_login","code":0,"data":"{\"halcyk_sign\":\")" + fake->sdk.sign + "\"");
  // The answer breaks off before its closing brace, so it cannot be parsed and no field can be
  // masked by name.
  Frame();
  // Keeps the loop below from passing on an empty log: device info, login, push and the truncated
  // answer make four such lines.
  ASSERT_GT(log.CountContaining("SDKCallBack:"), 3u);
  EXPECT_GT(log.CountContaining("登录信息:"), 0u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find(fake->sdk.sign), std::string::npos) << line;
    EXPECT_EQ(line.find(fake->sdk.pushToken), std::string::npos) << line;
  }
  // The user id is still there to read.
  EXPECT_GT(log.CountContaining(fake->sdk.userId), 0u);
}

TEST_F(HalcykInterfaceTest, GoldenLoginJson) {
  ShellLogin();
  Frame();
  // Compared as one text, so key order and number types count too. ptoken and sessionId both hold
  // the signature, and ram comes from the device info answer.
  const std::string expected =
      R"({"plat":"HALCYK","puid":"test_10001","ptoken":"sig-7f3a9c1e5b2d4680","encode":"","guid":"guid-0001",)"
      R"("params":{"sub_app_id":"20001","op_type":"guest","appVersion":"1.0.0","halcykLoginTime":"1700000000",)"
      R"("sessionId":"sig-7f3a9c1e5b2d4680","language":"en","appId":"com.example.game"},)"
      R"("device":{"device_id":"guid-0001","os":"Android","osVersion":"11","osLanguage":"en","ram":"6000",)"
      R"("platform":"android","model":"Android Phone"},"clientVersion":1,"zoneId":0,"roleId":0})";
  EXPECT_EQ(HalcykInterface::GetServerListLoginJSON(0, 0), expected);
  // Before any login: the placeholder token, the default fields, no device ram.
  HalcykInterface::ResetForTests();
  HalcykInterface::SetHost(host);
  host->subAppId = "";
  // Unlike the two zeros above, 3 and 7 would show a swap of zone and role.
  auto j = Json::parse(HalcykInterface::GetServerListLoginJSON(3, 7));
  EXPECT_EQ(j["ptoken"], "ZB_MARK_VOID");
  EXPECT_EQ(j["params"]["op_type"], "facebook注册");
  EXPECT_EQ(j["device"]["ram"], "");
  EXPECT_EQ(j["zoneId"], 3);
  EXPECT_EQ(j["roleId"], 7);
}

TEST_F(HalcykInterfaceTest, CommonFieldsPlatsAndProducer) {
  struct Case {
    std::string subAppId;
    int bigplat, subplat;
  };
  // A four-digit id leaves bigplat at 0. For 12345 bigplat is 1234000, the first four digits
  // followed by three zeros, and subplat is the whole id. An empty id gives 0 for both and no
  // error.
  for (const Case& c : {Case{"1234", 0, 1234}, Case{"12345", 1234000, 12345}, Case{"", 0, 0}}) {
    SCOPED_TRACE(c.subAppId);
    host->subAppId = c.subAppId;
    Json j;
    HalcykInterface::GetCommonUploadInfo(j, "action");
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"type", "bigplat", "subplat", "time", "date", "pt_producer", "pt_uuid"}));
    EXPECT_EQ(j["bigplat"], c.bigplat);
    EXPECT_EQ(j["subplat"], c.subplat);
    EXPECT_TRUE(std::regex_match(j["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(j["date"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_EQ(j["pt_producer"], ":");
  }
  host->address = "10.0.0.5";
  host->port = 9301;
  Json j;
  HalcykInterface::GetCommonUploadInfo(j, "action");
  EXPECT_EQ(j["pt_producer"], "10.0.0.5:9301");
  // 12345678901 is made of digits but too large for int32, so it overflows. 12ab5 begins with
  // digits and is still refused, so the text has to be a number as a whole.
  for (const auto& [bad, type] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "FormatException"}, {"12345678901", "OverflowException"}, {"12ab5", "FormatException"}}) {
    SCOPED_TRACE(bad);
    host->subAppId = bad;
    Json k;
    EXPECT_EQ(ErrorType([&] { HalcykInterface::GetCommonUploadInfo(k, "action"); }), type);
    EXPECT_EQ(ErrorType([&] { HalcykInterface::GetUploadInfo("action"); }), type);
  }
}

TEST_F(HalcykInterfaceTest, UuidDrawsDifferWithinOneClockTick) {
  std::set<int32_t> seen;
  for (int i = 0; i < 1000; ++i) {
    int32_t v = HalcykInterface::NextUuid();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 99999);
    seen.insert(v);
  }
  // 1000 draws from 100000 values repeat about 5 times by chance, so 900 leaves ample room; a
  // generator seeded anew from the clock on each draw would repeat far more.
  EXPECT_GE(seen.size(), 900u);
  std::set<int32_t> fromJson;
  for (int i = 0; i < 200; ++i) fromJson.insert(Json::parse(HalcykInterface::GetUploadInfo("action"))["pt_uuid"].get<int32_t>());
  EXPECT_GE(fromJson.size(), 180u);
}

TEST_F(HalcykInterfaceTest, AnalyticsAndFunnelJsonKeyOrder) {
  Global::sdkAccountId = "acc";
  // The high half is 7 and the low 32 bits are 0xfffffffe, which read as a signed int32 are -2:
  // user_id below must be the low half alone.
  Global::ssoPlayerId = (int64_t{7} << 32) | 0xfffffffe;
  Global::sessionId = "sess";
  Global::isFirstRun = false;
  auto upload = Json::parse(HalcykInterface::GetUploadInfo("action"));
  EXPECT_EQ(Keys(upload), (std::vector<std::string>{"properties", "type", "bigplat", "subplat", "time", "date",
                                                    "pt_producer", "pt_uuid"}));
  EXPECT_EQ(upload["properties"].dump(),
            R"({"os":"Android","app_id":"com.example.game","app_version":"1.0.0","language":"","device_id":"guid-0001","ip":"","account_id":"acc","ram":""})");

  // Without device info the defaults apply.
  auto funnel = Json::parse(HalcykInterface::GetLoadingUploadInfo(2, "ignored"));
  EXPECT_EQ(Keys(funnel).back(), "properties");
  EXPECT_EQ(funnel["type"], "loading");
  const Json& p = funnel["properties"];
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"os", "app_id", "app_version", "language", "device_id", "ip",
                                               "account_id", "ram", "user_id", "session_id", "event", "module",
                                               "op_type", "is_new_device", "brand", "model", "manufacturer",
                                               "os_version", "mobile_operator", "connection_type", "sdk_version",
                                               "device_serial", "dpi", "screen_resolution", "session_start_time",
                                               "loading_step", "detail"}));
  EXPECT_EQ(p["user_id"], -2);
  EXPECT_EQ(p["module"], "确定热更");
  EXPECT_EQ(p["op_type"], "确定热更");
  EXPECT_EQ(p["is_new_device"], 0);
  EXPECT_EQ(p["brand"], "Generic Android Phone");
  EXPECT_EQ(p["model"], "Generic Android Phone");
  EXPECT_EQ(p["os_version"], "1");
  EXPECT_EQ(p["loading_step"], 2);
  // detail is a JSON text inside the JSON, not a nested object, and the second argument passed
  // above does not appear in it.
  ASSERT_TRUE(p["detail"].is_string());
  EXPECT_EQ(p["detail"].get<std::string>(),
            R"({"update_result":"success","reason":"更新","sever_app_version":"1.0.0","network_speed":"","time_consuming":0,"resource_size":""})");

  // With device info its values are used, a missing key gives "".
  HalcykInterface::SetDeviceInfo(R"({"brand":"Acme","osVersion":"14","total_ram":"8192"})");
  auto withInfo = Json::parse(HalcykInterface::GetLoadingUploadInfo(7, ""))["properties"];
  EXPECT_EQ(withInfo["brand"], "Acme");
  EXPECT_EQ(withInfo["model"], "");
  EXPECT_EQ(withInfo["os_version"], "14");
  EXPECT_EQ(withInfo["ram"], "8192");
  EXPECT_EQ(withInfo["module"], "完成加载场景资源");

  // Step 7 is accepted above, so 8 is the first one past the end.
  for (int step : {-1, 8}) EXPECT_EQ(ErrorType([&] { HalcykInterface::GetLoadingUploadInfo(step, ""); }), "IndexOutOfRangeException");
}

TEST_F(HalcykInterfaceTest, CustomEventsAndLoginEventsOncePerDevice) {
  HalcykInterface::SendCustomEvent("custom_loss", "New_Login_SDK", "1");
  HalcykInterface::SendCustomEvent("other", "x", "1");
  ASSERT_EQ(root->reports.size(), 1u);
  // The key arrives as login_sdk: the New_ in front is dropped and the rest is put in lower case.
  EXPECT_EQ(root->reports[0], (std::vector<std::pair<std::string, std::string>>{
                                  {"eventName", "custom_loss"}, {"eventKey", "login_sdk"}, {"eventValue", "1"}}));
  HalcykInterface::SendLoginAnalyticsEvent("StartEnterCaslteScene");
  HalcykInterface::SendLoginAnalyticsEvent("StartEnterCaslteScene");
  // The event's name is part of the stored key letter for letter; a change in its spelling would
  // make it a new event on devices that already sent it.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("loginEvent_StartEnterCaslteScene"), 1);
  EXPECT_EQ(root->reports.size(), 1u);
  HalcykInterface::SendLoginAnalyticsEvent("custom_loss");
  HalcykInterface::SendLoginAnalyticsEvent("custom_loss");
  // One more than before: the first custom_loss is reported, the second is stopped by its stored
  // mark.
  EXPECT_EQ(root->reports.size(), 2u);

  engine::LogCapture log;
  HalcykInterface::SendCustomEventNew("level_up", "5");
  EXPECT_EQ(fake->commands().back(), (std::pair<std::string, std::string>{"sdkcmd_customevent_analytics",
                                                                          R"({"customeEventName":"level_up","other":"5"})"}));
  EXPECT_EQ(log.CountContaining(R"(=====SendCustomEventNew===={"customeEventName":"level_up","other":"5"})"), 1u);
}

TEST_F(HalcykInterfaceTest, SdkUtilFailuresGiveTheDefault) {
  auto p = engine::DeviceProfile::Current();
  p.systemLanguage = engine::SystemLanguage::French;
  engine::DeviceProfile::SetCurrent(p);
  EXPECT_EQ(HalcykInterface::GetValueFromSdkUtil<std::string>("getOSLanguage"), "French");
  EXPECT_EQ(HalcykInterface::GetOsLanguage(), "fr");
  fake->ThrowOn("getOSLanguage");
  EXPECT_EQ(HalcykInterface::GetValueFromSdkUtil<std::string>("getOSLanguage"), "");
  EXPECT_EQ(HalcykInterface::GetOsLanguage(), "en");
  // Forgets the class handle opened by the calls above; with it still cached, removing the class
  // would go unnoticed.
  AndroidPlatformTool::ResetForTests();
  fake->RemoveClass(PlatformSettings::sdkUtilClass);
  EXPECT_FALSE(HalcykInterface::GetValueFromSdkUtil<bool>("anything"));
}
