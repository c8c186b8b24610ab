/*
 * Exercises the Java bridge from both ends against the scripted Android side: messages queued for
 * scene objects, and typed calls made through handles. Receivers placed in the scene collect the
 * texts they are sent, and a test runs a frame to have the queue delivered before it looks at
 * them. Failures are compared by the type name of the script error they raise. The Java side, the
 * queue and the device profile are process-wide, so the fixture resets them before and after each
 * test.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/java/FakeAndroid.h"
#include "engine/java/JavaInterop.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;
using namespace engine::java;

namespace {

// A behaviour that records the texts sent to its methods.
class Receiver : public MonoBehaviour {
 public:
  std::vector<std::string> got;
  // SendMessage finds a method by its text name, so both are registered here. "Take" keeps arrival
  // order in got; "Fail" throws, to show what delivery does with a receiver's exception.
  void Awake() override {
    RegisterMethod("Take", [this](const Value& v) { got.push_back(v.asString()); });
    RegisterMethod("Fail", [](const Value&) -> void { throw ScriptError("FormatException", "bad text"); });
  }
};

class JavaTest : public EngineTest {
 protected:
  // The resets come after the engine's own set-up and, in TearDown, before its tear-down. A test
  // therefore starts with no Java side and an empty queue, and must install a fake itself if it
  // needs one.
  void SetUp() override {
    EngineTest::SetUp();
    JavaInterop::ResetForTests();
    DeviceProfile::ResetForTests();
  }
  void TearDown() override {
    JavaInterop::ResetForTests();
    DeviceProfile::ResetForTests();
    EngineTest::TearDown();
  }
  std::shared_ptr<Receiver> MakeReceiver(const std::string& name) {
    return GameObject::Create(name)->AddComponent<Receiver>();
  }
};

// Returns the type name of the ScriptError that f raises, or "none" when it returns normally.
// JavaException derives from ScriptError, so Java class names and engine errors such as
// ObjectDisposedException come out the same way. An exception of another kind is not caught and
// fails the test.
std::string ErrorType(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "none";
}

}  // namespace

using JavaMessageQueueTest = JavaTest;

// The queue tests use an alias of the fixture, which gives them a suite name of their own with the
// same set-up.
TEST_F(JavaMessageQueueTest, DeliversOnTheNextFrameInOrder) {
  auto r = MakeReceiver("GameLooper");
  JavaInterop::SendMessage("GameLooper", "Take", "a");
  JavaInterop::SendMessage("GameLooper", "Take", "b");
  // Sending must not call the receiver directly, even on the main thread: both texts wait until
  // the frame runs.
  EXPECT_TRUE(r->got.empty());
  EXPECT_EQ(JavaInterop::PendingMessages(), 2u);
  Frame();
  EXPECT_EQ(r->got, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JavaInterop::PendingMessages(), 0u);
}

TEST_F(JavaMessageQueueTest, MissingObjectWarnsAndReceiverFailureIsLoggedWithoutStoppingTheQueue) {
  auto r = MakeReceiver("GameLooper");
  LogCapture log;
  // Three messages that cannot succeed go ahead of a good one: no such object, a throwing method,
  // and an unregistered method. If one of them stopped the batch, "after" would not arrive.
  JavaInterop::SendMessage("Nobody", "Take", "x");
  JavaInterop::SendMessage("GameLooper", "Fail", "y");
  JavaInterop::SendMessage("GameLooper", "Missing", "z");
  JavaInterop::SendMessage("GameLooper", "Take", "after");
  Frame();
  EXPECT_EQ(r->got, (std::vector<std::string>{"after"}));
  EXPECT_EQ(log.CountContaining("object Nobody not found"), 1u);
  EXPECT_EQ(log.CountContaining("FormatException: bad text"), 1u);
  EXPECT_EQ(log.CountContaining("SendMessage Missing has no receiver!"), 1u);
}

TEST_F(JavaMessageQueueTest, MessagesFromManyThreadsAllArriveOnTheMainThread) {
  auto r = MakeReceiver("GameLooper");
  constexpr int kThreads = 4, kEach = 200;
  // Holds the threads in a spin until all four exist, so that their sends overlap instead of one
  // thread finishing before the next starts.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &go] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) JavaInterop::SendMessage("GameLooper", "Take", std::to_string(t) + ":" + std::to_string(i));
    });
  }
  go = true;
  // Deliver while the senders are still running (bounded).
  const size_t total = static_cast<size_t>(kThreads * kEach);
  // Frames run while messages are still being queued, so batches are swapped out between
  // concurrent sends. The guard ends the loop if messages get lost, so the test fails on the count
  // below instead of hanging.
  for (int guard = 0; guard < 200000 && r->got.size() < total; ++guard) {
    Frame();
    std::this_thread::yield();
  }
  for (auto& th : threads) th.join();
  // After the joins nothing more can be queued, so one frame takes whatever the loop left behind.
  // The expected total is 4 * 200 = 800.
  Frame();
  ASSERT_EQ(r->got.size(), static_cast<size_t>(kThreads * kEach));
  // Each thread's messages keep their order.
  std::vector<int> next(kThreads, 0);
  for (const auto& s : r->got) {
    int t = std::stoi(s.substr(0, s.find(':')));
    int i = std::stoi(s.substr(s.find(':') + 1));
    // Order between threads is free, but within one thread the numbers must rise by one. The text
    // "2:17" means thread 2, message 17, and passes when next[2] is 17, which then becomes 18; a
    // lost, repeated or swapped message breaks the run.
    EXPECT_EQ(i, next[t]++);
  }
}

TEST_F(JavaTest, NoJavaSideOpensNoClass) {
  // Covers both ways to get a null handle: first no side is installed at all, then a side is
  // present but the class was removed. The last check shows that removing one class leaves the
  // others open.
  EXPECT_EQ(JavaInterop::FindClass("org.Engine.Util.CustomInterface"), nullptr);
  auto fake = FakeAndroid::Install();
  fake->RemoveClass(fake->options().bridgeClass);
  EXPECT_EQ(JavaInterop::FindClass(fake->options().bridgeClass), nullptr);
  EXPECT_NE(JavaInterop::FindClass(FakeAndroid::kSdkUtilClass), nullptr);
}

TEST_F(JavaTest, TypedCallsRecordArgumentsAndCheckSignatures) {
  auto fake = FakeAndroid::Install();
  auto bridge = JavaInterop::FindClass(fake->options().bridgeClass);
  ASSERT_NE(bridge, nullptr);
  // With cpuCores unset the answer comes from the device profile, which the fixture has reset;
  // setting the field overrides it from the next call on.
  EXPECT_EQ(bridge->CallStatic<int32_t>("getNumberOfCPUCores"), 8);
  fake->cpuCores = 4;
  EXPECT_EQ(bridge->CallStatic<int32_t>("getNumberOfCPUCores"), 4);
  EXPECT_TRUE(bridge->CallStatic<bool>("IsSdkPackage"));
  fake->notificationsData = "daily|weekly";
  EXPECT_EQ(bridge->CallStatic<std::string>("GetNotificationsStringData"), "daily|weekly");
  // The integers are spelled int32_t because the width is part of the signature check: the same
  // call with an int64_t delay is refused further down.
  bridge->CallStatic("AddNotification", Args{"Game", "t", "b", int32_t{3600}, "d", int32_t{0}});
  ASSERT_EQ(fake->CountOf("AddNotification"), 1u);
  EXPECT_EQ(fake->CallsOf("AddNotification")[0].args.at(3).kind(), Value::Kind::Int32);
  // A 64-bit delay, a missing argument, a wrong result type or an unknown method: no such method.
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic("AddNotification", Args{"Game", "t", "b", int64_t{3600}, "d", int32_t{0}}); }),
            "java.lang.NoSuchMethodError");
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic("CopyTextToClipboard", Args::Empty()); }), "java.lang.NoSuchMethodError");
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic<bool>("getNumberOfCPUCores"); }), "java.lang.NoSuchMethodError");
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic("NoSuchThing"); }), "java.lang.NoSuchMethodError");
  DeviceProfile p;
  p.systemLanguage = SystemLanguage::German;
  // The profile changes after the fake was installed, so getting "German" shows that the language
  // is read when the call is made.
  DeviceProfile::SetCurrent(p);
  auto util = JavaInterop::FindClass(FakeAndroid::kSdkUtilClass);
  EXPECT_EQ(util->CallStatic<std::string>("getOSLanguage"), "German");
}

TEST_F(JavaTest, InjectedExceptionsReachTheCallerForEveryCallFamily) {
  auto fake = FakeAndroid::Install();
  auto bridge = JavaInterop::FindClass(fake->options().bridgeClass);
  auto player = JavaInterop::FindClass(fake->options().playerClass);
  // The activity is fetched before any exception is armed, since the later checks need a live
  // instance handle to call and read through.
  auto activity = player->GetStatic<JavaHandle>("currentActivity");
  ASSERT_NE(activity, nullptr);
  fake->ThrowOn("CheckNotificationAuthorization", "java.lang.SecurityException");
  fake->ThrowOn("getNumberOfCPUCores");
  fake->ThrowOn("HideSystemUI", "java.lang.IllegalStateException");
  // Exceptions are armed by name, for member reads as well as calls, so "sdk" makes the Get below
  // throw.
  fake->ThrowOn("sdk");
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic("CheckNotificationAuthorization"); }), "java.lang.SecurityException");
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic<int32_t>("getNumberOfCPUCores"); }), "java.lang.RuntimeException");
  EXPECT_EQ(ErrorType([&] { activity->Call("HideSystemUI", Args{true}); }), "java.lang.IllegalStateException");
  EXPECT_EQ(ErrorType([&] { activity->Get<JavaHandle>("sdk"); }), "java.lang.RuntimeException");
  // Disarming restores the normal answer: the same read now gives a handle that can be called.
  fake->ClearThrow("sdk");
  auto sdk = activity->Get<JavaHandle>("sdk");
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(sdk->Call<bool>("GlobalPushNotifyState"), false);
}

TEST_F(JavaTest, DisposedHandlesRefuseCallsAndReleaseTheirReference) {
  auto fake = FakeAndroid::Install();
  auto bridge = JavaInterop::FindClass(fake->options().bridgeClass);
  // liveRefs counts ids handed out and not yet released, so it shows whether a handle gave its
  // reference back.
  EXPECT_EQ(fake->liveRefs(), 1u);
  EXPECT_NE(bridge->describe().find("CustomInterface"), std::string::npos);
  bridge->Dispose();
  EXPECT_EQ(fake->liveRefs(), 0u);
  EXPECT_EQ(ErrorType([&] { bridge->CallStatic("CheckNotificationAuthorization"); }), "ObjectDisposedException");
  {
    // This handle is never disposed explicitly; leaving the scope destroys it, and the destructor
    // must release the reference.
    auto again = JavaInterop::FindClass(fake->options().bridgeClass);
    EXPECT_EQ(fake->liveRefs(), 1u);
  }
  EXPECT_EQ(fake->liveRefs(), 0u);
}

TEST_F(JavaTest, ScriptedSdkAnswersThroughTheRegisteredCallbackOnALaterFrame) {
  auto r = MakeReceiver("GameLooper");
  auto fake = FakeAndroid::Install();
  auto bridge = JavaInterop::FindClass(fake->options().bridgeClass);
  bridge->CallStatic("SendHALCYKCmd", Args{"sdkcmd_login", ""});  // no callback yet: no answer
  Frame();
  EXPECT_TRUE(r->got.empty());
  bridge->CallStatic("SetSDKCallBack", Args{"Take", "GameLooper"});
  bridge->CallStatic("SendHALCYKCmd", Args{"sdkcmd_login", ""});
  bridge->CallStatic("SendHALCYKCmd", Args{"sdkcmd_getdeviceinfo", ""});
  // This command gets no answer, so three commands lead to two texts in the receiver.
  bridge->CallStatic("SendHALCYKCmd", Args{"sdkcmd_customevent_analytics", "{}"});
  EXPECT_TRUE(r->got.empty());
  Frame();
  ASSERT_EQ(r->got.size(), 2u);
  // The ordered parser keeps the keys as they were sent. The default one sorts them, and as cmd,
  // code, data is also alphabetical order, it would hide a wrong order.
  auto login = nlohmann::ordered_json::parse(r->got[0]);
  std::vector<std::string> keys;
  for (auto& [k, v] : login.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "code", "data"}));
  EXPECT_EQ(login["code"], 0);
  ASSERT_TRUE(login["data"].is_string());
  auto inner = nlohmann::json::parse(login["data"].get<std::string>());
  EXPECT_EQ(inner["userId"], fake->sdk.userId);
  // Parsed twice because "data" is itself JSON carried as a text: the outer parse gives the
  // string, the inner one the device fields.
  auto device = nlohmann::json::parse(nlohmann::json::parse(r->got[1])["data"].get<std::string>());
  EXPECT_EQ(device["total_ram"], "4096");
  EXPECT_EQ(device.size(), 12u);

  // Failure code as text, duplicates and an injected malformed answer.
  r->got.clear();
  fake->sdk.loginCode = 5;
  fake->sdk.codeAsText = true;
  fake->sdk.loginAnswers = 2;
  // An injected text replaces one answer and is then used up. With loginAnswers at 2, the single
  // command below yields the malformed text first and the scripted failure second.
  fake->InjectAnswer("sdkcmd_login", "{not json");
  bridge->CallStatic("SendHALCYKCmd", Args{"sdkcmd_login", ""});
  Frame();
  ASSERT_EQ(r->got.size(), 2u);
  EXPECT_EQ(r->got[0], "{not json");
  EXPECT_EQ(r->got[1], R"({"cmd":"sdkcmd_login","code":"5","data":"login cancelled"})");
  // Commands are recorded whether or not they are answered: one before the callback was set, three
  // after it, and one in the failure part make 5.
  EXPECT_EQ(fake->commands().size(), 5u);
}

TEST_F(JavaTest, DeviceAndPublisherCallbacksGoToTheirObjects) {
  auto looper = MakeReceiver("GameLooper");
  auto pub = MakeReceiver("PlatfromInstance");
  // Receiver registers just "Take" and "Fail", so the callback names used here are added by hand.
  // The prefixes show which method a text came through, as both write to the same list.
  looper->RegisterMethod("GetPhoto", [&](const Value& v) { looper->got.push_back("photo:" + v.asString()); });
  looper->RegisterMethod("GetDeviceId", [&](const Value& v) { looper->got.push_back("id:" + v.asString()); });
  pub->RegisterMethod("OnLogin", [&](const Value& v) { pub->got.push_back(v.asString()); });
  auto fake = FakeAndroid::Install();
  LogCapture log;
  fake->SendPhoto("/tmp/p.png");
  fake->SendPublisherCallback("OnLogin", "ok");
  fake->SendDeviceCallbacks();
  // All callbacks were queued before this frame, so they arrive in sending order: the photo first,
  // then the device id. The publisher's text goes to the other object and does not appear in the
  // looper's list.
  Frame();
  EXPECT_EQ(looper->got[0], "photo:/tmp/p.png");
  EXPECT_EQ(looper->got[1], "id:0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  EXPECT_EQ(pub->got, (std::vector<std::string>{"ok"}));
}
