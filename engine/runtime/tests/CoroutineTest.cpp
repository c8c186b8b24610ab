// Frame-stepped routines driven by the manual clock.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

using namespace engine;
using enginetest::AddRecorder;
using enginetest::Log;
using V = std::vector<std::string>;

namespace {

// Every mark carries the frame number, so a test can tell in which frame a wait ended. The pointer
// is copied into the coroutine frame; the vector behind it must outlive the routine.
Routine Steps(std::vector<std::string>* out) {
  out->push_back("begin@" + std::to_string(Time::frameCount()));
  co_await WaitForFrame{};
  out->push_back("frame@" + std::to_string(Time::frameCount()));
  co_await WaitForEndOfFrame{};
  out->push_back("eof@" + std::to_string(Time::frameCount()));
  co_await WaitForSeconds{1.0f};
  out->push_back("sec@" + std::to_string(Time::frameCount()));
}

// The failure comes after a wait, so it is raised while a frame runs and not inside the
// StartCoroutine call.
Routine Child(std::vector<std::string>* out, bool fail) {
  out->push_back("child.begin");
  co_await WaitForFrame{};
  if (fail) errors::InvalidOperation("child failed");
  out->push_back("child.end");
}

Routine Parent(std::vector<std::string>* out, bool fail) {
  out->push_back("parent.begin");
  try {
    // The child is awaited directly, without StartCoroutine, so its exception comes out of this
    // co_await and an ordinary catch handles it.
    co_await Child(out, fail);
  } catch (const ScriptError& e) {
    out->push_back(std::string("caught:") + e.what());
  }
  out->push_back("parent.end");
}

// Counts its own frame's destruction.
struct Sentinel {
  // Shared by several routines: it goes up when a body starts and down when its frame is
  // destroyed, so it equals the number of live frames.
  int* alive;
  explicit Sentinel(int* a) : alive(a) { ++*alive; }
  ~Sentinel() { --*alive; }
};

// Has no end of its own. It stops only when its frame is destroyed while suspended, which runs the
// Sentinel's destructor. ticks rises once at the start and once per resumption.
Routine Forever(int* alive, int* ticks) {
  Sentinel s(alive);
  while (true) {
    ++*ticks;
    co_await WaitForFrame{};
  }
}

// One started routine with two sentinels, its own and the inner one's, so `alive` rises by 2.
Routine NestedForever(int* alive, int* ticks) {
  Sentinel s(alive);
  co_await Forever(alive, ticks);
}

}  // namespace

// The members are public because the case table further down reaches them through a CoroutineTest
// reference, which a derived test class could not do with protected ones.
class CoroutineTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    go = GameObject::Create("host");
    host = AddRecorder(go, "H");
  }
  std::shared_ptr<GameObject> go;
  std::shared_ptr<enginetest::Recorder> host;
  std::vector<std::string> out;
};

// The one-second wait starts in frame 1 at time 0.25, so it ends at 1.25, in frame 5. Steps of
// 0.25 add up exactly in binary and stay below the cap of 1/3 s on a frame's game time; a longer
// step would be cut and shift the result.
TEST_F(CoroutineTest, WaitsResumeInTheirFrameSteps) {
  auto c = host->StartCoroutine(Steps(&out));
  EXPECT_EQ(out, (V{"begin@0"}));  // runs at once up to the first wait
  EXPECT_TRUE(c.running());
  Frame(0.25);  // frame 1: frame wait over; end-of-frame wait in the same frame
  EXPECT_EQ(out, (V{"begin@0", "frame@1", "eof@1"}));
  Frame(0.25);  // time 0.5
  Frame(0.25);  // 0.75
  Frame(0.25);  // 1.0 (waiting since 0.25): not yet, 1.0 < 1.25
  EXPECT_EQ(out.size(), 3u);
  Frame(0.25);  // 1.25
  EXPECT_EQ(out.back(), "sec@5");
  EXPECT_FALSE(c.running());
  EXPECT_EQ(Routines::Count(), 0u);
}

// At scale 0.5 a frame of 0.25 s adds 0.125 s of game time. Two frames make 0.5 s real but 0.25 s
// game time; the game wait needs four.
TEST_F(CoroutineTest, SecondsUseScaledTimeRealtimeDoesNot) {
  Time::setTimeScale(0.5f);
  bool game = false, real = false;
  // The flag is passed as a parameter because parameters are copied into the coroutine frame. A
  // capture would live in the lambda object, a temporary that is gone after this statement while
  // the routine is still waiting.
  host->StartCoroutine([](bool* flag) -> Routine {
    co_await WaitForSeconds{0.5f};
    *flag = true;
  }(&game));
  host->StartCoroutine([](bool* flag) -> Routine {
    co_await WaitForSecondsRealtime{0.5f};
    *flag = true;
  }(&real));
  Frame(0.25);
  Frame(0.25);
  EXPECT_TRUE(real);
  EXPECT_FALSE(game);  // only 0.25 s of game time
  Frame(0.25);
  Frame(0.25);
  EXPECT_TRUE(game);
}

TEST_F(CoroutineTest, WaitUntilAndWhileCheckOncePerFrameFromTheNextFrame) {
  int checks = 0;
  bool open = true;
  bool untilDone = false, whileDone = false;
  host->StartCoroutine([](int* checks, bool* open, bool* done) -> Routine {
    co_await WaitUntil{[=] { ++*checks; return *open; }};
    *done = true;
  }(&checks, &open, &untilDone));
  // The condition holds from the start, yet it is not tested until the next frame.
  EXPECT_EQ(checks, 0);
  EXPECT_FALSE(untilDone);
  Frame();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(untilDone);

  host->StartCoroutine([](bool* open, bool* done) -> Routine {
    co_await WaitWhile{[=] { return *open; }};
    *done = true;
  }(&open, &whileDone));
  Frames(3);
  EXPECT_FALSE(whileDone);
  open = false;
  Frame();
  EXPECT_TRUE(whileDone);
}

TEST_F(CoroutineTest, NestedRoutineRunsInlineAndPropagatesItsException) {
  host->StartCoroutine(Parent(&out, false));
  // Starting the parent runs straight through into the child up to its wait. One frame later the
  // child ends and the parent goes on in that same frame, so nesting costs no extra frame.
  EXPECT_EQ(out, (V{"parent.begin", "child.begin"}));
  Frame();
  EXPECT_EQ(out, (V{"parent.begin", "child.begin", "child.end", "parent.end"}));
  out.clear();
  host->StartCoroutine(Parent(&out, true));
  Frame();
  EXPECT_EQ(out, (V{"parent.begin", "child.begin", "caught:child failed", "parent.end"}));
}

TEST_F(CoroutineTest, UncaughtExceptionEndsRoutineAndIsLogged) {
  LogCapture capture;
  auto c = host->StartCoroutine(Child(&out, true));
  // Frame returns normally: the exception ends the routine and goes to the log, not to the caller
  // of the frame.
  Frame();
  EXPECT_FALSE(c.running());
  EXPECT_EQ(capture.CountContaining("child failed"), 1u);
}

// The second routine waits on the handle of one that is already running, and continues in the same
// frame in which that one ends.
TEST_F(CoroutineTest, AwaitingAStartedRoutineWaitsForItsEnd) {
  auto first = host->StartCoroutine(Child(&out, false));
  host->StartCoroutine([](Coroutine c, std::vector<std::string>* out) -> Routine {
    co_await c;
    out->push_back("after");
  }(first, &out));
  Frame();
  EXPECT_EQ(out, (V{"child.begin", "child.end", "after"}));
}

TEST_F(CoroutineTest, StopFreesFramesIncludingNested) {
  int alive = 0, ticks = 0;
  auto a = host->StartCoroutine(NestedForever(&alive, &ticks));
  auto b = host->StartCoroutine(Forever(&alive, &ticks));
  // Three live frames: the nested routine's outer and inner ones, and the plain one.
  EXPECT_EQ(alive, 3);
  Frame();
  // Two loops have ticked, once at the start and once in the frame, which makes 4. The count must
  // still be 4 after the last frame of the test.
  EXPECT_EQ(ticks, 4);
  host->StopCoroutine(a);
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(b.running());
  host->StopAllCoroutines();
  EXPECT_EQ(alive, 0);
  Frame();
  EXPECT_EQ(ticks, 4);
}

TEST_F(CoroutineTest, StopCoroutineOnlyStopsTheCallersOwnRoutine) {
  int alive = 0, ticks = 0;
  auto other = AddRecorder(GameObject::Create("other"), "O");
  auto c = host->StartCoroutine(Forever(&alive, &ticks));
  other->StopCoroutine(c);  // not started by `other`: keeps running
  EXPECT_TRUE(c.running());
  Frame();
  EXPECT_EQ(ticks, 2);
  host->StopCoroutine(c);
  EXPECT_FALSE(c.running());
  EXPECT_EQ(alive, 0);
}

// Each case must end the routine inside `act` itself: `alive` is read before another frame runs.
// The frame after that shows that ticks stays at 2, one from the start and one from the first
// frame.
TEST_F(CoroutineTest, RoutinesEndWhenHostDisabledDeactivatedOrDestroyed) {
  struct Case {
    const char* what;
    std::function<void(CoroutineTest&)> act;
  };
  const std::vector<Case> cases = {
      {"disabled", [](CoroutineTest& t) { t.host->setEnabled(false); }},
      {"deactivated", [](CoroutineTest& t) { t.go->SetActive(false); }},
      {"parent deactivated",
       [](CoroutineTest& t) {
         // The host's own active flag is not touched here; the routine has to end because an
         // ancestor became inactive.
         auto p = GameObject::Create("p");
         t.go->transform()->SetParent(p->transform(), false);
         p->SetActive(false);
       }},
      {"destroyed", [](CoroutineTest& t) { Object::DestroyImmediate(t.go); }},
      {"component destroyed", [](CoroutineTest& t) { Object::DestroyImmediate(t.host); }},
  };
  for (const auto& c : cases) {
    // The previous case left its host disabled, inactive or destroyed, so each one starts on a new
    // engine. clock_ is replaced together with it, or Frame would advance a clock that the engine
    // no longer reads.
    Engine::ResetForTests(clock_ = std::make_shared<ManualClock>());
    go = GameObject::Create("host");
    host = AddRecorder(go, "H");
    int alive = 0, ticks = 0;
    auto r = host->StartCoroutine(Forever(&alive, &ticks));
    Frame();
    c.act(*this);
    EXPECT_EQ(alive, 0) << c.what;
    EXPECT_FALSE(r.running()) << c.what;
    Frame();
    EXPECT_EQ(ticks, 2) << c.what;
  }
}

TEST_F(CoroutineTest, StartOnInactiveHostFailsWithLogAndStopInsideItselfIsSafe) {
  LogCapture capture;
  go->SetActive(false);
  int alive = 0, ticks = 0;
  // A refused start still returns a handle, one that isn't running, and leaves no frame alive.
  auto r = host->StartCoroutine(Forever(&alive, &ticks));
  EXPECT_FALSE(r.running());
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(capture.CountContaining("inactive"), 1u);

  go->SetActive(true);
  // A routine that deactivates its own host while running ends when it suspends.
  auto self = host->StartCoroutine([](std::shared_ptr<GameObject> g, int* alive) -> Routine {
    Sentinel s(alive);
    co_await WaitForFrame{};
    g->SetActive(false);
    co_await WaitForFrame{};
    ADD_FAILURE() << "resumed after its host was deactivated";
  }(go, &alive));
  EXPECT_EQ(alive, 1);
  Frame();
  // The frame is already gone when Frame returns; it doesn't linger until the next one.
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(self.running());
}

TEST_F(CoroutineTest, RoutineStartedDuringUpdateWaitingAFrameResumesNextFrame) {
  std::vector<int> frames;
  bool started = false;
  // The hook holds references to this test's locals, so no frame may run after the test returns.
  // `started` keeps later updates from starting a second routine.
  host->onUpdate = [&](enginetest::Recorder& r) {
    if (started) return;
    started = true;
    r.StartCoroutine([](std::vector<int>* f) -> Routine {
      co_await WaitForFrame{};
      f->push_back(Time::frameCount());
      co_await WaitForEndOfFrame{};
      f->push_back(Time::frameCount());
    }(&frames));
  };
  Frame();
  EXPECT_TRUE(frames.empty());
  Frame();
  // The frame wait begins during frame 1 and is not met by that same frame. It ends in frame 2,
  // and the end-of-frame wait after it ends in frame 2 as well.
  EXPECT_EQ(frames, (std::vector<int>{2, 2}));
}
