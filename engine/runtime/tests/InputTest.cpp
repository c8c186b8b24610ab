/*
 * Feeds Input with injected events and parsed scripts and checks what game code would read from
 * it: touches, mouse, keys, axes and errors. Inject and Schedule put events in a queue, and a
 * frame takes out those that are due, so the tests inject, run a frame and then query. An event
 * that would undo one from the same frame, such as an up after its down, is held for the next
 * frame. Scripts pass through ParseScript, which turns lines into events with a due frame or game
 * time, or raises a ScriptError.
 */
#include "engine/runtime/Input.h"

#include "engine/runtime/fuzz/RuntimeFuzz.h"
#include "engine/testing/RandomInputs.h"

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

using namespace engine;

namespace {

class InputTest : public EngineTest {
 protected:
  // One frame has already run when a test body starts, which is why the script tests count from
  // the current frame and not from 0.
  void SetUp() override {
    EngineTest::SetUp();
    Debug::ResetForTests();
    Input::ResetForTests();
    Frame();  // the engine is running; input hooks are installed by the first injection
  }
  void TearDown() override {
    Input::ResetForTests();
    EngineTest::TearDown();
  }

  // Lists the phases in index order, so one comparison also catches a missing or an extra touch.
  static std::vector<TouchPhase> Phases() {
    std::vector<TouchPhase> out;
    for (int i = 0; i < Input::touchCount(); ++i) out.push_back(Input::GetTouch(i).phase);
    return out;
  }
};

}  // namespace

TEST_F(InputTest, ATouchGoesThroughItsPhasesOverFrames) {
  Input::Inject(InputEvent::TouchDown(100, 200));
  EXPECT_EQ(Input::touchCount(), 0);  // nothing before the frame it is due in
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_EQ(t.position, Vector2(100, 200));
  EXPECT_EQ(t.deltaPosition, Vector2(0, 0));

  Frame();
  EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Stationary});

  Input::Inject(InputEvent::TouchMove(110, 190));
  Input::Inject(InputEvent::TouchMove(130, 180));  // two moves in one frame add up
  Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.position, Vector2(130, 180));
  // The delta is measured from the previous frame's position, not from the last move: 130 - 100 =
  // 30 and 180 - 200 = -20.
  EXPECT_EQ(t.deltaPosition, Vector2(30, -20));

  Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Stationary);
  EXPECT_EQ(t.deltaPosition, Vector2(0, 0));

  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Ended});
  // The up event gave no position, so the touch keeps its last one. An ended touch is still
  // reported for this one frame and is gone in the next.
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(130, 180));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// Both events are queued before one frame, yet the up must wait for the next. If they took effect
// together, code that polls once a frame would miss the tap.
TEST_F(InputTest, ATapIsDownInOneFrameAndUpInTheNextWithTheMouseFollowing) {
  Input::Inject(InputEvent::TouchDown(540, 960));
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Began});
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(540, 960, 0));
  Frame();
  EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Ended});
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  // The up that was held back has been used and not left in the queue.
  EXPECT_EQ(Input::pendingCount(), 0u);
}

TEST_F(InputTest, TwoFingersAreTrackedUnlessMultiTouchIsOff) {
  Input::Inject(InputEvent::TouchDown(10, 10, 0));
  Input::Inject(InputEvent::TouchDown(20, 20, 1));
  Frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  Input::Inject(InputEvent::TouchUp(0));
  Input::Inject(InputEvent::TouchMove(25, 20, 1));
  Frame();
  // The ended finger keeps its index for this frame. In the next one finger 1 moves from index 1
  // to index 0, so code that follows a finger has to compare fingerId and not the index.
  EXPECT_EQ(Phases(), (std::vector<TouchPhase>{TouchPhase::Ended, TouchPhase::Moved}));
  EXPECT_FALSE(Input::GetMouseButton(0));  // the mouse followed finger 0 only
  Frame();
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);

  // Finger 1 is still down from the first half, so the state is cleared before multi-touch is
  // switched off.
  Input::ResetForTests();
  Input::setMultiTouchEnabled(false);
  LogCapture cap;
  Input::Inject(InputEvent::TouchDown(10, 10, 0));
  Input::Inject(InputEvent::TouchDown(20, 20, 1));
  // A move for a finger that isn't down normally brings a warning. This finger's down was ignored
  // on purpose, so its move must be dropped silently.
  Input::Inject(InputEvent::TouchMove(30, 30, 1));
  Frame();
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(cap.entries().size(), 0u);  // ignored fingers are not errors
}

// Stray events leave the state as it was and log one warning each. A second down for a finger that
// is held is refused too, so the touch count stays at 1.
TEST_F(InputTest, EventsForAFingerThatIsNotDownAreWarnedAndIgnored) {
  LogCapture cap;
  Input::Inject(InputEvent::TouchMove(1, 1, 3));
  Input::Inject(InputEvent::TouchUp(4));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(cap.Count(LogType::Warning), 2u);
  Input::Inject(InputEvent::TouchDown(1, 1));
  Frame();
  Input::Inject(InputEvent::TouchDown(2, 2));
  Frame();
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(cap.CountContaining("already down"), 1u);
}

// The key's down and up are queued together and so spread over two frames, while the mouse press
// in the same batch takes effect at once. Button 1 then stays held until its own up event arrives.
TEST_F(InputTest, KeysAndMouseButtonsAreDownAndUpForExactlyOneFrame) {
  Input::Inject(InputEvent::KeyDown(KeyCode::Escape));
  Input::Inject(InputEvent::KeyUp(KeyCode::Escape));
  Input::Inject(InputEvent::MouseDown(1, 5, 6));
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  // Keys can be asked for by name, and "escape" and "Escape" find the same key.
  EXPECT_TRUE(Input::GetKey("escape"));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  // A mouse button also counts as a key, so key queries and anyKeyDown see it.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Mouse1));
  EXPECT_TRUE(Input::anyKeyDown());
  EXPECT_EQ(Input::mousePosition(), Vector3(5, 6, 0));
  Frame();
  EXPECT_FALSE(Input::GetKeyDown("Escape"));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_TRUE(Input::GetMouseButton(1));
  EXPECT_FALSE(Input::GetMouseButtonDown(1));
  Input::Inject(InputEvent::MouseUp(1));
  Frame();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  EXPECT_FALSE(Input::anyKey());
}

// Scroll amounts within a frame add up, 0.5 + 0.25 = 0.75, and are back to 0 in the next frame.
// Held keys keep their axis value until another key changes it.
TEST_F(InputTest, AxesReadHeldKeysAndTheScrollOfTheFrame) {
  Input::Inject(InputEvent::KeyDown(KeyCode::RightArrow));
  Input::Inject(InputEvent::KeyDown(KeyCode::S));
  Input::Inject(InputEvent::Scroll(0.5f));
  Input::Inject(InputEvent::Scroll(0.25f));
  Frame();
  EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
  EXPECT_EQ(Input::GetAxis("Vertical"), -1.0f);
  EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.75f);
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0.75f));
  Input::Inject(InputEvent::KeyDown(KeyCode::A));
  Frame();
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);  // left and right cancel
  EXPECT_EQ(Input::GetAxisRaw("Mouse ScrollWheel"), 0.0f);
  try {
    // An idle axis reads 0, but an unknown name raises an error, so a misspelt axis doesn't pass
    // for one at rest.
    Input::GetAxis("Jump");
    ADD_FAILURE();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "ArgumentException");
    EXPECT_STREQ(e.what(), "Input Axis Jump is not setup.");
  }
}

TEST_F(InputTest, MouseAxesAreTheMovementOfTheFrame) {
  Input::Inject(InputEvent::MouseMove(100, 200));
  Frame();
  // The mouse starts at the origin, so the first move counts in full.
  EXPECT_EQ(Input::GetAxisRaw("Mouse X"), 100.0f);
  EXPECT_EQ(Input::GetAxisRaw("Mouse Y"), 200.0f);
  Input::Inject(InputEvent::MouseMove(90, 230));
  Input::Inject(InputEvent::MouseMove(80, 260));
  Frame();
  // The frame before ended at (100, 200) and this one ends at (80, 260), which gives -20 and 60.
  EXPECT_EQ(Input::GetAxis("Mouse X"), -20.0f);  // both moves of the frame
  EXPECT_EQ(Input::GetAxis("Mouse Y"), 60.0f);
  Frame();
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(Input::GetAxis("Mouse Y"), 0.0f);
  // The finger goes down exactly where the mouse already is, so the press adds no movement and the
  // next frame shows just the drag: 95 - 80 = 15 and 250 - 260 = -10.
  Input::Inject(InputEvent::TouchDown(80, 260));
  Frame();
  Input::Inject(InputEvent::TouchMove(95, 250));  // the first finger drives the mouse
  Frame();
  EXPECT_EQ(Input::GetAxis("Mouse X"), 15.0f);
  EXPECT_EQ(Input::GetAxis("Mouse Y"), -10.0f);
}

TEST_F(InputTest, BadQueriesRaiseArgumentErrors) {
  // No finger is down, so even index 0 is out of range.
  EXPECT_THROW(Input::GetTouch(0), ScriptError);
  EXPECT_THROW(Input::GetTouch(-1), ScriptError);
  EXPECT_THROW(Input::GetMouseButton(7), ScriptError);
  EXPECT_THROW(Input::GetMouseButtonDown(-1), ScriptError);
  EXPECT_THROW(Input::GetKey("no such key"), ScriptError);
  // Inject checks an event before queueing it, so a bad button or a NaN position fails at the call
  // and not in a later frame. The empty queue at the end confirms that nothing was kept.
  EXPECT_THROW(Input::Inject(InputEvent::MouseDown(9, 0, 0)), ScriptError);
  EXPECT_THROW(Input::Inject(InputEvent::TouchDown(std::numeric_limits<float>::quiet_NaN(), 0)), ScriptError);
  EXPECT_EQ(Input::pendingCount(), 0u);
}

// Enum-style names and spaced lower-case names lead to the same code, while KeyCodeName gives back
// one spelling. An unknown name is nullopt here, whereas GetKey raises an error for it.
TEST_F(InputTest, KeyNamesAcceptBothSpellings) {
  EXPECT_EQ(ParseKeyCode("Escape"), KeyCode::Escape);
  EXPECT_EQ(ParseKeyCode("uparrow"), KeyCode::UpArrow);
  EXPECT_EQ(ParseKeyCode("up"), KeyCode::UpArrow);
  EXPECT_EQ(ParseKeyCode("left shift"), KeyCode::LeftShift);
  EXPECT_EQ(ParseKeyCode("a"), KeyCode::A);
  EXPECT_EQ(ParseKeyCode("7"), KeyCode::Alpha7);
  EXPECT_EQ(ParseKeyCode("F12"), KeyCode::F12);
  EXPECT_EQ(static_cast<int>(KeyCode::Escape), 27);
  EXPECT_EQ(KeyCodeName(KeyCode::Alpha7), "Alpha7");
  EXPECT_EQ(ParseKeyCode("Hyper"), std::nullopt);
}

TEST_F(InputTest, AScriptFeedsEventsAtTheirFrameOrGameTime) {
  // Frame numbers in a script are absolute, so they are built from the current count. The two t=
  // lines are due by game time instead and may share a frame.
  const int f0 = Time::frameCount();
  const std::string script = "# a drag, a tap by time, a key\n"
                             "\n"
                             "frame=" + std::to_string(f0 + 2) + " down 100 200\n"
                             "frame=" + std::to_string(f0 + 3) + " move 150 260\n"
                             "frame=" + std::to_string(f0 + 4) + " up\n"
                             "t=1.0 tap 540 960 2\n"
                             "t=1.0 key left shift\n";
  Input::Schedule(Input::ParseScript(script));
  Frame(0.1);  // f0+1
  EXPECT_EQ(Input::touchCount(), 0);
  Frame(0.1);  // f0+2
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Frame(0.1);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(50, 60));
  Frame(0.1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

  // Game time reaches 1.0 after five more frames of 0.1 s (a small tolerance absorbs the sums).
  int frames = 0;
  // Waits for finger 2, the one the timed tap names. The limit of 20 frames turns an event that
  // never comes into a failure instead of an endless loop.
  while (Input::touchCount() == 0 || Input::GetTouch(0).fingerId != 2) {
    Frame(0.1);
    ASSERT_LT(++frames, 20);
  }
  // The tap must come in the first frame that reaches 1.0 s, so the time is at least 1.0 and less
  // than one step of 0.1 beyond it. Steps of 0.1 are not exact in binary, hence the slack of 1e-6
  // on both sides.
  EXPECT_GE(Time::timeAsDouble() + 1e-6, 1.0);
  EXPECT_LT(Time::timeAsDouble(), 1.0 + 0.1 - 1e-6);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::LeftShift));
  // `tap` and `key` each stand for a down and an up, and the up follows one frame later.
  Frame(0.1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::LeftShift));
  EXPECT_EQ(Input::pendingCount(), 0u);
}

TEST_F(InputTest, ScriptErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  const Case cases[] = {
      {"down 1 2", ":1:"},
      {"# ok\nframe=x down 1 2", ":2:"},
      {"frame=-1 down 1 2", "frame"},
      {"t=abc down 1 2", "time"},
      {"t=inf down 1 2", "time"},
      {"frame=1", "missing action"},
      {"frame=1 jump", "unknown action"},
      {"frame=1 down 1", "X Y"},
      {"frame=1 down 1 nan", "bad number"},
      {"frame=1 down 1 2 -1", "finger"},
      {"frame=1 up 1 2 3 4", "up takes"},
      {"frame=1 key", "needs a key"},
      {"frame=1 key Hyper", "unknown key"},
      {"frame=1 mousedown 8 0 0", "mouse button"},
      {"frame=1 scroll", "scroll takes"},
  };
  for (const auto& c : cases) {
    try {
      Input::ParseScript(c.text, "demo.input");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "FormatException");
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
      // rfind with position 0 matches only at the start, so the message has to begin with the name
      // given to ParseScript.
      EXPECT_EQ(std::string(e.what()).rfind("demo.input:", 0), 0u) << e.what();
    }
  }
  // A file that can't be read is an error, not an empty script.
  EXPECT_THROW(Input::LoadScript("/nonexistent/dir/x.input"), ScriptError);
}

TEST_F(InputTest, ScriptActionsMapToEvents) {
  auto ev = Input::ParseScript(
      "frame=3 up 7\nframe=3 up 5 6\nframe=3 cancel\nframe=3 mousedown 2 1 2\nframe=3 mouseup 2\n"
      "frame=3 mousemove 4 5\nframe=3 scroll -1.5\nframe=3 keydown a\nframe=3 keyup A\n");
  ASSERT_EQ(ev.size(), 9u);
  using K = InputEvent::Kind;
  // `up` tells its forms apart by the count of numbers: one is a finger, so "up 7" sets id 7 and
  // no position, and two are a position, so "up 5 6" gives (5, 6).
  EXPECT_EQ(ev[0].event.kind, K::TouchUp);
  EXPECT_EQ(ev[0].event.id, 7);
  EXPECT_FALSE(ev[0].event.position.has_value());
  EXPECT_EQ(ev[1].event.position, Vector2(5, 6));
  EXPECT_EQ(ev[2].event.kind, K::TouchCancel);
  EXPECT_EQ(ev[3].event.kind, K::MouseDown);
  // The button comes before the coordinates in "mousedown 2 1 2" and is carried in the same id
  // field as a finger.
  EXPECT_EQ(ev[3].event.id, 2);
  EXPECT_EQ(ev[4].event.kind, K::MouseUp);
  EXPECT_EQ(ev[5].event.kind, K::MouseMove);
  EXPECT_EQ(ev[6].event.amount, -1.5f);
  EXPECT_EQ(ev[7].event.key, KeyCode::A);
  EXPECT_EQ(ev[8].event.kind, K::KeyUp);
  for (const auto& e : ev) {
    EXPECT_EQ(e.when, ScheduledInput::When::Frame);
    EXPECT_EQ(e.frame, 3);
  }
  EXPECT_EQ(ev[8].line, 9);
}

namespace {
struct PauseEvents : public MonoBehaviour {
  std::vector<std::string> seen;
  void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
};
}  // namespace

// Both lines name the same frame, but a behaviour must get the pause in one frame and the resume
// in the next. Delivered together, the paused state would not last for even one frame.
TEST_F(InputTest, ScriptedPauseAndResumeReachTheBehavioursOnePerFrame) {
  auto events = GameObject::Create("app")->AddComponent<PauseEvents>();
  const int f0 = Time::frameCount();
  Input::Schedule(Input::ParseScript("frame=" + std::to_string(f0 + 1) + " pause\nframe=" + std::to_string(f0 + 1) +
                                     " resume\n"));
  Frame();
  EXPECT_EQ(events->seen, (std::vector<std::string>{"pause"}));
  Frame();  // the resume of the same frame waits for the next one
  EXPECT_EQ(events->seen, (std::vector<std::string>{"pause", "resume"}));
  // `pause` takes no arguments, and extra words are refused instead of skipped.
  EXPECT_THROW(Input::ParseScript("frame=1 pause now"), ScriptError);
}

// Bounded random-input run of the script reader (the libFuzzer program's entry): a format error
// is a ScriptError, nothing else may escape.
TEST_F(InputTest, RandomScriptsAreReadOrRefusedWithAFormatError) {
  // The seeds are written in the script format and mix frame and time lines with comments, touch,
  // key, mouse, scroll and pause actions.
  const std::vector<std::string> seeds = {
      "# comment\n\nt=3 pause\nt=3.1 resume\n",
      "frame=2 tap 10 20 1\nframe=3 key Escape\nt=1e3 keydown left shift\n",
      "t=0.5 down 1.5 2.5\nframe=9 move 3 4\nframe=10 up\nt=2 mousedown 0 5 5\nt=2 scroll -1.5\n",
  };
  for (const auto& in : enginetest::RandomInputs(seeds, 3000, 11)) {
    // Adds the input text to a failure message, so that a failing script can be run again by
    // itself.
    SCOPED_TRACE(in);
    // InputScript catches ScriptError itself, so this fails only when some other exception gets
    // out.
    EXPECT_NO_THROW(runtimefuzz::InputScript(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
  }
}
