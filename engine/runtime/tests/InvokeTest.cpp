// Delayed and repeating calls of behaviour methods by name.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Invoke.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

namespace {
class Locker : public MonoBehaviour {
 public:
  std::vector<std::string> calls;
  // The time is stored with the name, so a test can check the game time of the call as well as the
  // fact that it ran.
  void ShowLocker() { calls.push_back("ShowLocker@" + std::to_string(Time::time())); }
  void Awake() override {
    RegisterMethod("UnLockByTime", [this] { calls.push_back("UnLockByTime"); });
  }
};
}  // namespace

class InvokeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // ShowLocker is bound on the registered type here, while UnLockByTime is bound per instance in
    // Awake, so the tests cover both ways of finding a method by name.
    TypeRegistry::Instance().Register<Locker>("InvokeTestLocker", "MonoBehaviour").Method("ShowLocker", &Locker::ShowLocker);
    go = GameObject::Create("lock");
    locker = go->AddComponent<Locker>();
  }
  std::shared_ptr<GameObject> go;
  std::shared_ptr<Locker> locker;
};

TEST_F(InvokeTest, InvokeFiresOnceWhenGameTimeReachesTheDelay) {
  locker->Invoke("ShowLocker", 0.5f);
  EXPECT_TRUE(locker->IsInvoking("ShowLocker"));
  EXPECT_TRUE(locker->IsInvoking());
  Frame(0.25);
  EXPECT_TRUE(locker->calls.empty());
  Frame(0.25);
  // 0.25 + 0.25 is exactly 0.5 in binary floating point, so the call is due on the second frame
  // without any tolerance.
  EXPECT_EQ(locker->calls, (std::vector<std::string>{"ShowLocker@" + std::to_string(0.5f)}));
  EXPECT_FALSE(locker->IsInvoking("ShowLocker"));
  Frames(4, 0.25);
  EXPECT_EQ(locker->calls.size(), 1u);
}

TEST_F(InvokeTest, RepeatingFiresAtRateUntilCancelledByName) {
  // Due times count from the previous due time, not from the frame that ran the call: the first
  // call runs at 0.25, yet the second comes at 0.5 and not at 0.75.
  locker->InvokeRepeating("UnLockByTime", 0.0f, 0.5f);
  // Due long after the test ends, this one shows that cancelling by name leaves other pending
  // calls alone.
  locker->Invoke("ShowLocker", 10.0f);
  Frame(0.25);  // t=0.25 >= 0: first call
  Frame(0.25);  // 0.5: second
  Frame(0.25);  // 0.75: not due (1.0)
  Frame(0.25);  // 1.0: third
  EXPECT_EQ(locker->calls.size(), 3u);
  locker->CancelInvoke("UnLockByTime");
  EXPECT_FALSE(locker->IsInvoking("UnLockByTime"));
  EXPECT_TRUE(locker->IsInvoking("ShowLocker"));
  Frames(4, 0.25);
  EXPECT_EQ(locker->calls.size(), 3u);
  locker->CancelInvoke();
  EXPECT_FALSE(locker->IsInvoking());
}

TEST_F(InvokeTest, MissingMethodLogsAndBadRateRaises) {
  LogCapture capture;
  locker->Invoke("NoSuchMethod", 0.1f);
  // An unknown name is logged at once and nothing is scheduled; it does not throw, unlike the zero
  // and negative rates below.
  EXPECT_FALSE(locker->IsInvoking());
  EXPECT_EQ(capture.CountContaining("NoSuchMethod"), 1u);
  EXPECT_THROW(locker->InvokeRepeating("ShowLocker", 0.0f, 0.0f), ScriptError);
  EXPECT_THROW(locker->InvokeRepeating("ShowLocker", 0.0f, -1.0f), ScriptError);
}

TEST_F(InvokeTest, InvokesStopWithTheHostAndIgnoreTimeScaleZero) {
  locker->InvokeRepeating("UnLockByTime", 0.1f, 0.1f);
  Time::setTimeScale(0.0f);
  // Game time stands still at scale 0, so it never reaches the first due time of 0.1.
  Frames(5, 0.25);
  EXPECT_TRUE(locker->calls.empty());
  Time::setTimeScale(1.0f);
  Frame(0.25);
  // Time jumps from 0 to 0.25, past the due times 0.1 and 0.2, yet only one call is made: a
  // repeating call runs at most once per frame.
  EXPECT_EQ(locker->calls.size(), 1u);
  Object::DestroyImmediate(go);
  // The shared_ptr still keeps the C++ object alive here, so the throw comes from the engine's
  // destroyed state and not from a dangling pointer.
  EXPECT_THROW(locker->IsInvoking(), ScriptError);  // destroyed host
  Frames(3, 0.25);
  EXPECT_EQ(locker->calls.size(), 1u);
  EXPECT_EQ(Invokes::Count(), 0u);
}
