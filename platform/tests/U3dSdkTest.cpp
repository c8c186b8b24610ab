/*
 * Checks the SDK bridge from the C++ call to the recorded Java call, using the fake Android side
 * in place of a device. A single table pairs operations with the Java method and arguments
 * expected of them, and it is run against both U3dSdkAndroid and U3dSdkBase, so the two are held
 * to the same list. The fixture sets the static class and object keys of AndroidPlatformTool that
 * the Android bridge depends on. The remaining tests cover query answers, a change of key between
 * calls, and failures thrown on the Java side.
 */
#include "platform/U3dSdk.h"

#include <functional>

#include "platform/tests/PlatformTestSupport.h"

namespace {

using platformtest::PlatformTest;
using K = Value::Kind;

class U3dSdkTest : public PlatformTest {
 protected:
  // The base fixture has to run first: it resets AndroidPlatformTool and installs the fake, so
  // keys set before it would be lost.
  void SetUp() override {
    PlatformTest::SetUp();
    // The key pair the publisher layer sets at start-up: the running activity and its "sdk".
    auto& tool = AndroidPlatformTool::Instance();
    tool.GetAndroidJavaStaticObject(PlatformSettings::playerClass, "currentActivity");
    // This key is built from the same class and field names as the static object fetched just
    // above, so the two have to change together.
    AndroidPlatformTool::curCallClass = PlatformSettings::playerClass + ".currentActivity";
    AndroidPlatformTool::curCallObject = "sdk";
    // Fetching the activity may itself be recorded, so the list is emptied and a test begins with
    // no calls from the set-up.
    fake->ClearCalls();
  }
  // The calls that reached the SDK object.
  std::vector<engine::java::JavaCall> SdkCalls() const {
    // Static calls and calls on other objects are filtered out, so a test can demand exactly one
    // SDK call without counting the lookups around it.
    std::vector<engine::java::JavaCall> out;
    for (const auto& c : fake->calls())
      if (c.kind == engine::java::JavaCall::Kind::Instance && c.target == "sdk") out.push_back(c);
    return out;
  }
};

// A row of the table: how to invoke the operation through the base class, and what Java should
// then receive. The name is used in failure messages to tell which row broke.
struct Op {
  std::string name;
  std::function<void(U3dSdkBase&)> run;
  std::string javaMethod;  // "" : not forwarded
  std::vector<Value> args;
};

// The Java name often differs from the C++ one, as with SdkLoginOut and "SdkLogout", or SdkAdsWall
// and "OpenAdsWall". The spellings are compared exactly, so an odd one such as "SetSdkLanauge"
// must stay as it is. SdkFaq takes a string but is expected to send no arguments. Four rows have
// an empty Java name and must send nothing.
std::vector<Op> Operations() {
  return {
      {"PerfStartTrace", [](U3dSdkBase& s) { s.PerfStartTrace("App_Start"); }, "PerfStartTrace", {Value("App_Start")}},
      {"PerfStopTrace", [](U3dSdkBase& s) { s.PerfStopTrace("Update"); }, "PerfStopTrace", {Value("Update")}},
      {"SdkInit", [](U3dSdkBase& s) { s.SdkInit(); }, "SdkInit", {}},
      {"SdkLogin", [](U3dSdkBase& s) { s.SdkLogin("{\"a\":1}"); }, "SdkLogin", {Value("{\"a\":1}")}},
      {"SdkLoginOut", [](U3dSdkBase& s) { s.SdkLoginOut(); }, "SdkLogout", {}},
      {"SdkRoleLogin", [](U3dSdkBase& s) { s.SdkRoleLogin("role"); }, "SdkRoleLogin", {Value("role")}},
      {"SdkAdsWall", [](U3dSdkBase& s) { s.SdkAdsWall(true, 0.5f, 1.25f); }, "OpenAdsWall",
       {Value(true), Value(0.5f), Value(1.25f)}},
      {"SdkPay", [](U3dSdkBase& s) { s.SdkPay("pay"); }, "SdkPay", {Value("pay")}},
      {"SdkSetLanguage", [](U3dSdkBase& s) { s.SdkSetLanguage("German"); }, "SetSdkLanauge", {Value("German")}},
      {"SdkShareFacebook", [](U3dSdkBase& s) { s.SdkShareFacebook("share"); }, "", {}},
      {"SdkOpenUserSetting", [](U3dSdkBase& s) { s.SdkOpenUserSetting("uc"); }, "SdkUserCenter", {Value("uc")}},
      {"TrackCoustomEvent", [](U3dSdkBase& s) { s.TrackCoustomEvent("ev"); }, "TrackCoustomEvent", {Value("ev")}},
      {"TrackRoleEvent", [](U3dSdkBase& s) { s.TrackRoleEvent("re"); }, "TrackRoleEvent", {Value("re")}},
      {"TrackPurchaseEvent", [](U3dSdkBase& s) { s.TrackPurchaseEvent("buy"); }, "", {}},
      {"GlobalPushNotifyState", [](U3dSdkBase& s) { s.GlobalPushNotifyState(); }, "GlobalPushNotifyState", {}},
      {"GlobalPushNotifyStateWithIndentifier", [](U3dSdkBase& s) { s.GlobalPushNotifyStateWithIndentifier("g7"); },
       "GlobalPushNotifyStateWithIndentifier", {Value("g7")}},
      {"ChangeGlobalPushState", [](U3dSdkBase& s) { s.ChangeGlobalPushState(false); }, "ChangeGlobalPushNotifyState",
       {Value(false)}},
      {"ChangeIndentifierGlobalPushState", [](U3dSdkBase& s) { s.ChangeIndentifierGlobalPushState(true, "g7"); },
       "ChangeIndentifierGlobalPushState", {Value(true), Value("g7")}},
      {"PushActiveGroupWithName", [](U3dSdkBase& s) { s.PushActiveGroupWithName("act"); }, "PushActiveGroupWithName",
       {Value("act")}},
      {"QuitIndentifierGlobalPushState", [](U3dSdkBase& s) { s.QuitIndentifierGlobalPushState("g8"); },
       "QuitIndentifierGlobalPushState", {Value("g8")}},
      {"LocalPushNotify", [](U3dSdkBase& s) { s.LocalPushNotify("push"); }, "LocalPushNotify", {Value("push")}},
      {"CancleLoclPushNotify", [](U3dSdkBase& s) { s.CancleLoclPushNotify("id1"); }, "CancelLocalPushNotify",
       {Value("id1")}},
      {"FacebookShare", [](U3dSdkBase& s) { s.FacebookShare("x"); }, "", {}},
      {"FacebookInviate", [](U3dSdkBase& s) { s.FacebookInviate("x"); }, "", {}},
      {"OpenAssist", [](U3dSdkBase& s) { s.OpenAssist(); }, "OpenAssit", {}},
      {"QueryStorePrice", [](U3dSdkBase& s) { s.QueryStorePrice("ids"); }, "QueryStorePrice", {Value("ids")}},
      {"SdkFaq", [](U3dSdkBase& s) { s.SdkFaq("{\"any\":\"json\"}"); }, "SdkFaq", {}},
      {"OpenSDKInternalWebView", [](U3dSdkBase& s) { s.OpenSDKInternalWebView("https://x.test/p"); },
       "OpenInternalWebView", {Value("https://x.test/p")}},
  };
}

TEST_F(U3dSdkTest, EachOperationForwardsItsJavaMethodWithTypedArguments) {
  // Pins the size of the table, so a row dropped by accident fails here instead of quietly
  // narrowing the test. Adding an operation means raising this number too.
  ASSERT_EQ(Operations().size(), 28u);
  U3dSdkAndroid sdk;
  for (const auto& op : Operations()) {
    // Calls and log start afresh for each row; otherwise the count of one SDK call would fail from
    // the second forwarded row on.
    fake->ClearCalls();
    engine::LogCapture log;
    op.run(sdk);
    // A failed Java call is logged and not thrown, so the log has to be checked as well as the
    // recorded calls.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u) << op.name;
    auto calls = SdkCalls();
    if (op.javaMethod.empty()) {
      EXPECT_TRUE(calls.empty()) << op.name;
      continue;
    }
    // ASSERT is used for both sizes because the lines after them index into the lists.
    ASSERT_EQ(calls.size(), 1u) << op.name;
    EXPECT_EQ(calls[0].method, op.javaMethod) << op.name;
    ASSERT_EQ(calls[0].args.size(), op.args.size()) << op.name;
    for (size_t i = 0; i < op.args.size(); ++i) {
      // Kind and text are compared separately, since a value sent as the wrong type could still
      // print the same text.
      EXPECT_EQ(calls[0].args.at(i).kind(), op.args[i].kind()) << op.name << " #" << i;
      EXPECT_EQ(calls[0].args.at(i).toString(), op.args[i].toString()) << op.name << " #" << i;
    }
  }
}

TEST_F(U3dSdkTest, TheBaseSendsNothingAndItsQueriesAnswerFalse) {
  U3dSdkBase base;
  engine::LogCapture log;
  for (const auto& op : Operations()) op.run(base);
  // Looks at the whole call list, not just SDK calls, so even a lookup made by the base would
  // fail.
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_FALSE(base.GlobalPushNotifyState());
  EXPECT_FALSE(base.GlobalPushNotifyStateWithIndentifier("g"));
  // The loop runs SdkInit once, and the log must hold exactly one entry that mentions it.
  EXPECT_EQ(log.CountContaining("SdkInit"), 1u);
}

TEST_F(U3dSdkTest, QueriesReturnTheJavaAnswer) {
  U3dSdkAndroid sdk;
  // With no result set on the fake the answer is false, which shows that the true answers below
  // come from Java.
  EXPECT_FALSE(sdk.GlobalPushNotifyState());
  fake->SetResult("GlobalPushNotifyState", Value(true));
  fake->SetResult("GlobalPushNotifyStateWithIndentifier", Value(true));
  EXPECT_TRUE(sdk.GlobalPushNotifyState());
  EXPECT_TRUE(sdk.GlobalPushNotifyStateWithIndentifier("g"));
}

TEST_F(U3dSdkTest, TheKeyPairIsReadAtCallTime) {
  U3dSdkAndroid sdk;
  // Changed after the object is built: the same sdk instance must fail with this key and work
  // again once the key is restored, so it cannot hold on to an earlier target.
  AndroidPlatformTool::curCallObject = "missing";
  engine::LogCapture log;
  sdk.SdkLogin("x");
  EXPECT_EQ(fake->CountOf("SdkLogin"), 0u);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
  AndroidPlatformTool::curCallObject = "sdk";
  sdk.SdkLogin("x");
  EXPECT_EQ(fake->CountOf("SdkLogin"), 1u);
}

TEST_F(U3dSdkTest, JavaFailuresAbandonTheOperationAndAreLogged) {
  U3dSdkAndroid sdk;
  fake->ThrowOn("SdkPay");
  fake->ThrowOn("GlobalPushNotifyState");
  // The result is set to true on purpose. The query still has to return false, which proves that
  // the failure decides the answer and not the stored result.
  fake->SetResult("GlobalPushNotifyState", Value(true));
  engine::LogCapture log;
  EXPECT_NO_THROW(sdk.SdkPay("p"));
  EXPECT_FALSE(sdk.GlobalPushNotifyState());
  EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
  EXPECT_EQ(log.CountContaining("injected failure"), 2u);
}

}  // namespace
